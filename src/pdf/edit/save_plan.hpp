#pragma once
// One complete save of an edited document, prepared: the finalised objects,
// the security handler when encrypting, and what the trailer names. It is
// written whole into memory or handed to a sink piece by piece.

#include <cstdint>
#include <optional>
#include <vector>

#include "cos/bytes.hpp"
#include "cos/header_version.hpp"
#include "pdf/edit/finalized.hpp"
#include "pdf/encrypt/prepared.hpp"
#include "writer/layout.hpp"

namespace folivant::pdf::edit {

class SavePlan {
public:
    // `first_free`: the first number above every number the document uses
    // or refers to; the file's own objects (encryption dictionary, object
    // and cross-reference streams) take numbers from there, or, where those
    // would pass the highest number readers take, the lowest numbers that
    // no object holds or names.
    SavePlan(Finalized objects, std::optional<encrypt::Prepared> handler, writer::Trailer trailer,
             HeaderVersion version, bool object_streams, std::uint32_t first_free);

    cos::Bytes bytes() const;
    // False when the sink refused a piece.
    bool write(const writer::Sink& sink) const;

private:
    class Body;

    // `count` numbers for the file's own objects, none of them in `taken`.
    std::vector<std::uint32_t> spare_numbers(std::size_t count, const std::vector<std::uint32_t>& taken) const;

    Finalized objects_;
    std::optional<encrypt::Prepared> handler_;
    writer::Trailer trailer_;
    HeaderVersion version_;
    bool object_streams_;
    std::uint32_t first_free_;                  // for the layout's own objects
    std::optional<std::uint32_t> encrypt_num_;  // the /Encrypt dictionary, added after the rest
};

}  // namespace folivant::pdf::edit
