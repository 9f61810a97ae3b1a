/*
 * Builds what text extraction knows of one font's codes. A Type0 font gets its CMap's codes and
 * its ToUnicode map; a simple font gets a 256-entry text table filled from the ToUnicode map, else
 * its encoding, else Windows-1252. ToUnicodeMaps caches maps by the object number of a referenced
 * /ToUnicode and reads streams through StreamReads, which weighs each decode.
 */
#include "pdf/extract/font_info.hpp"

#include "cos/utf8.hpp"
#include "fonts/base_encodings.hpp"
#include "pdf/font_encoding.hpp"

namespace folivant::pdf::extract {

using cos::object::Dict;
using cos::object::Object;

bool is_type0(const Dict& font) {
    const Object* subtype = font.get("Subtype");
    return subtype != nullptr && subtype->is_name("Type0");
}

namespace {

// A character of a font's encoding as text: the ligatures of f are taken
// apart, as readers of the text expect letters.
void append_letters(std::string& out, char32_t c) {
    static constexpr std::string_view ligatures[] = {"ff", "fi", "fl", "ffi", "ffl"};
    // U+FB00 to U+FB04 index the table: U+FB03 gives "ffi".
    if (c >= 0xFB00 && c <= 0xFB04) out += ligatures[c - 0xFB00];
    else cos::utf8::append_utf8(out, c);
}

}  // namespace

std::shared_ptr<const CodeTexts> ToUnicodeMaps::get(const Dict& font) {
    const Object* entry = font.get("ToUnicode");
    if (entry == nullptr) return nullptr;
    const auto reference = entry->as_reference();
    if (reference) {
        // A cached null is returned too, so a map that failed to read is not read again.
        if (const auto it = by_number_.find(reference->num); it != by_number_.end()) return it->second;
    }
    std::shared_ptr<const CodeTexts> map;
    if (const auto* stream = reads_.reader().resolve(*entry).as_stream()) {
        if (const auto data = reads_.decode(*stream, {"ToUnicode map", {}, entry})) {
            map = std::make_shared<const CodeTexts>(cmap_texts(*data));
            // Charged as its decoded bytes plus 32 per entry: 100 entries from 2000 bytes weigh
            // 5200.
            reads_.weigh(*stream, data->size() + map->size() * entry_cost);
        }
    }
    if (reference) {
        // Each cached entry weighs at least 1, a failed read included; passing max_weight clears
        // the whole cache rather than evicting, and direct maps are never cached.
        const std::size_t weight = (map != nullptr ? map->size() : 0) + 1;
        if (weight_ + weight > max_weight) {
            by_number_.clear();
            weight_ = 0;
        }
        weight_ += weight;
        by_number_.emplace(reference->num, map);
    }
    return map;
}

std::shared_ptr<const CidCodes> ToUnicodeMaps::cid_codes(const Dict& font) {
    auto codes = cmaps_.codes(
        font, resolver(reads_.reader()), [this](const cos::object::Stream& stream, const Object& entry) {
            return reads_.decode(stream, {"CMap", {}, &entry});
        });
    // A failed CMap read drops its reason and gives a default CidCodes.
    return codes ? std::move(*codes) : std::make_shared<const CidCodes>();
}

FontCodes::FontCodes(const parser::reader::PdfReader& reader, const Dict& font, ToUnicodeMaps& maps) {
    std::shared_ptr<const CodeTexts> map = maps.get(font);
    if (is_type0(font)) {
        cid_codes_ = maps.cid_codes(font);
        // A Type0 font without a map still gets an empty one, so composite_text never meets null.
        to_unicode_ = map != nullptr ? std::move(map) : std::make_shared<const CodeTexts>();
        return;
    }
    const SimpleEncoding encoding = simple_encoding(reader, font);
    simple_.resize(256);
    for (std::size_t c = 0; c < 256; ++c) {
        std::string& text = simple_[c];
        // ToUnicode text wins; without it the encoding's characters, and a code whose encoding
        // gives none takes its Windows-1252 character.
        if (const std::string* mapped = map != nullptr ? map->find(static_cast<std::uint32_t>(c)) : nullptr) {
            text = *mapped;
        } else {
            const auto code = static_cast<std::uint8_t>(c);
            const std::u32string chars = encoding.chars(code);
            for (const char32_t ch : chars) append_letters(text, ch);
            if (chars.empty()) cos::utf8::append_utf8(text, fonts::win1252_char(code));
        }
        // Summed for weight(), which counts these bytes in sixteenths.
        simple_bytes_ += text.size();
    }
}

FontCodes FontCodes::windows_1252() {
    FontCodes codes;
    codes.simple_.resize(256);
    for (std::size_t c = 0; c < 256; ++c) {
        cos::utf8::append_utf8(codes.simple_[c], fonts::win1252_char(static_cast<std::uint8_t>(c)));
        codes.simple_bytes_ += codes.simple_[c].size();
    }
    return codes;
}

std::string_view FontCodes::composite_text(std::uint32_t code) const {
    const std::string* found = to_unicode_->find(code);
    return found != nullptr ? std::string_view(*found) : std::string_view{};
}

}  // namespace folivant::pdf::extract
