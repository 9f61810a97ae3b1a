#pragma once
// One complete save of an edited document, prepared: the finalised objects,
// the security handler when encrypting, and what the trailer names. It is
// written whole into memory or handed to a sink piece by piece.

#include <cstdint>
#include <optional>

#include "cos/bytes.hpp"
#include "cos/header_version.hpp"
#include "pdf/edit/finalized.hpp"
#include "pdf/encrypt/prepared.hpp"
#include "writer/layout.hpp"

namespace folivant::pdf::edit {

class SavePlan {
public:
    SavePlan(Finalized objects, std::optional<encrypt::Prepared> handler, writer::Trailer trailer,
             HeaderVersion version, bool object_streams);

    cos::Bytes bytes() const;
    // False when the sink refused a piece.
    bool write(const writer::Sink& sink) const;

private:
    class Body;

    Finalized objects_;
    std::optional<encrypt::Prepared> handler_;
    std::optional<std::uint32_t> encrypt_num_;  // the /Encrypt dictionary, added after the rest
    writer::Trailer trailer_;
    HeaderVersion version_;
    bool object_streams_;
};

}  // namespace folivant::pdf::edit
