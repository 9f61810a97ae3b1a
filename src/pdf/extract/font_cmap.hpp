#pragma once
// The CMap of a composite font, read from its /Encoding: Identity-H and
// Identity-V, a predefined CMap by name, or an embedded CMap stream, with
// the CMaps each uses in turn. Text extraction, search, redaction and the
// renderer split and measure codes through it alike.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "pdf/extract/cid_codes.hpp"
#include "pdf/resolve.hpp"

namespace folivant::pdf::extract {

// The decoded data of an embedded CMap stream (`entry` is the value that
// led to it, as stored); none when they cannot be read.
using DecodeCMap = std::function<std::optional<cos::Bytes>(const cos::object::Stream&, const cos::object::Object& entry)>;

// Reads fonts' CMaps, each predefined CMap once.
class FontCMaps {
public:
    // A CMap may use another, which may use another: this many uses are
    // followed from the font's own CMap, as deep as readers follow them.
    static constexpr int max_uses = 16;

    // The codes of a composite font as its /Encoding gives them; a font
    // without one reads as Identity-H. A use that cannot be followed (null,
    // a reference to nothing, a name this library does not hold, an
    // embedded CMap that does not decode, a CMap met again, or one past
    // max_uses) is skipped, and the CMaps read up to it are kept, as
    // readers keep them. Fails only when the font's own CMap cannot be
    // read, with a clause that names it and says why, read after "whose"
    // ("CMap /UniXYZ-H is unknown", "embedded CMap (object 12) does not
    // decode", "embedded CMap (object 12) has no code space range",
    // "/Encoding (object 12) is neither a CMap name nor a CMap stream").
    std::expected<std::shared_ptr<const CidCodes>, std::string> codes(const cos::object::Dict& font,
                                                                      const Resolve& resolve,
                                                                      const DecodeCMap& decode);

private:
    const CidProgram* predefined(std::string_view name);
    std::expected<std::shared_ptr<const CidCodes>, std::string> read(const cos::object::Object& encoding,
                                                                     const Resolve& resolve, const DecodeCMap& decode);

    std::map<std::string, std::unique_ptr<const CidProgram>, std::less<>> predefined_;
    // The codes of the fonts that name a predefined CMap, by its name.
    std::map<std::string, std::shared_ptr<const CidCodes>, std::less<>> named_;
};

}  // namespace folivant::pdf::extract
