/*
 * Fills a PdfOverview from a file's bytes in two passes. inspect_encryption reads only the
 * cross-reference data and trailer, so an encrypted file is still described, and header_version
 * takes the version from the %PDF- header. A reader opened with the empty password then supplies
 * the catalog's Version, the page count and any PDF/A claim. If that reader cannot open the file,
 * those later fields keep their defaults.
 */
#include "pdf/inspect/overview.hpp"

#include <cmath>

#include "cos/utf8.hpp"
#include "parser/crypt/cipher.hpp"
#include "parser/crypt/decryptor.hpp"
#include "parser/inspect/trailer.hpp"
#include "parser/reader/reader.hpp"
#include "parser/xref/xref.hpp"
#include "pdf/inspect/detect_pdfa.hpp"

namespace folivant::pdf::inspect {

namespace {

using cos::object::Dict;
using cos::object::Object;

// An integer, or a real truncated toward zero (saturating, NaN as 0), else 0.
std::int64_t integer_of(const Dict& dict, std::string_view key) {
    const Object* value = dict.get(key);
    if (value == nullptr) return 0;
    if (const auto i = value->as_int()) return *i;
    if (const auto* d = std::get_if<double>(&value->value())) {
        if (std::isnan(*d)) return 0;
        // The bounds are checked before the cast, because converting a double outside int64's
        // range is undefined; 1e30 gives INT64_MAX.
        if (*d >= 9223372036854775807.0) return INT64_MAX;
        if (*d <= -9223372036854775808.0) return INT64_MIN;
        return static_cast<std::int64_t>(*d);
    }
    return 0;
}

// The encryption facts, from the cross-reference data alone, so that files
// the empty password does not open are named too.
void inspect_encryption(cos::ByteView data, PdfOverview& out) {
    const auto xref = parser::xref::Xref::read(data);
    if (!xref) return;
    const Object* entry = xref->trailer.get("Encrypt");
    if (entry == nullptr) return;
    out.encrypted = true;

    std::optional<Dict> dict;
    // The Encrypt dictionary may be direct or a reference. A reference is parsed only when its
    // entry gives a file location; anything else leaves no dictionary.
    if (const Dict* direct = entry->as_dict()) {
        dict = *direct;
    } else if (const auto ref = entry->as_reference()) {
        const auto it = xref->entries.find(ref->num);
        if (const auto* loc = it != xref->entries.end() ? it->second.file() : nullptr) {
            auto parsed = parser::xref::parse_indirect_at(data, loc->offset);
            if (parsed && parsed->object.as_dict() != nullptr) dict = std::move(*parsed->object.as_dict());
        }
    }
    // Encrypt is present but its dictionary cannot be read, so the cipher is reported as Unknown
    // and a password is assumed to be needed.
    if (!dict) {
        out.encryption = "Unknown";
        out.requires_password = true;
        return;
    }
    const std::int64_t v = integer_of(*dict, "V");
    const std::int64_t r = integer_of(*dict, "R");
    // V or R above 4 is reported as AES-256 directly; otherwise the cipher is named by
    // detect_cipher from the dictionary and V.
    out.encryption = v <= 4 && r <= 4 ? std::string(parser::crypt::cipher_name(parser::crypt::detect_cipher(*dict, v)))
                                      : "AES-256";
    const cos::Bytes id0 = parser::inspect::trailer_id0(xref->trailer);
    // A password is required exactly when no decryptor can be created with the empty password and
    // the first file ID.
    out.requires_password = !parser::crypt::Decryptor::create(*dict, id0, {}).has_value();
}

// The run of digits and dots after the first %PDF-, when it holds a dot.
std::optional<std::string> header_version(cos::ByteView data) {
    const auto at = parser::inspect::find(data, "%PDF-");
    if (!at) return std::nullopt;
    std::string run;
    // For example, "%PDF-1.7" gives "1.7", while "%PDF-2" has no dot and gives none.
    for (std::size_t i = *at + 5; i < data.size() && ((data[i] >= '0' && data[i] <= '9') || data[i] == '.'); ++i) {
        run.push_back(static_cast<char>(data[i]));
    }
    if (run.find('.') == std::string::npos) return std::nullopt;
    return run;
}

}  // namespace

PdfOverview inspect_file(cos::ByteView data) {
    PdfOverview out;
    inspect_encryption(data, out);
    // The header sets the version first; a catalog Version name containing a dot replaces it
    // below.
    if (auto version = header_version(data)) out.version = std::move(*version);

    // Opened with the empty password, so a file that needs a real password stops here with only
    // the encryption and header facts filled in.
    const auto reader = parser::reader::PdfReader::parse_with_password(data, {});
    if (!reader) return out;
    if (const auto catalog = reader->root()) {
        if (const Object* version = (*catalog)->get("Version")) {
            const auto* name = reader->resolve(*version).as_name();
            // Names hold raw bytes; the report is UTF-8.
            if (name != nullptr && name->text.find('.') != std::string::npos) out.version = cos::utf8::lossy(name->text);
        }
    }
    out.page_count = reader->page_dicts().size();
    out.pdfa_level = detect_pdfa(*reader);
    return out;
}

}  // namespace folivant::pdf::inspect
