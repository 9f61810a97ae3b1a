#pragma once
// What the text interpreters know of a font's codes: how its CMap splits
// shown strings into codes and the text of each code, from the font's
// ToUnicode map and, for simple fonts, their encoding; with caches that
// build each font, and read each ToUnicode map and predefined CMap, once
// per document.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cos/object.hpp"
#include "parser/reader/reader.hpp"
#include "parser/reader/stream_reads.hpp"
#include "pdf/extract/cid_codes.hpp"
#include "pdf/extract/cmap.hpp"
#include "pdf/extract/font_cmap.hpp"

namespace folivant::pdf::extract {

// True when the font dictionary's own /Subtype is the name Type0 (two-byte
// codes).
bool is_type0(const cos::object::Dict& font);

// Fonts' ToUnicode maps by the stream they are read from, so that fonts
// sharing one decode and read it once. The maps held stay bounded by their
// entries: past that the cache starts afresh, and a map read again costs
// its bytes and its entries (StreamReads).
class ToUnicodeMaps {
public:
    static constexpr std::size_t max_weight = std::size_t{1} << 22;
    // What building one entry of a map costs, in bytes of content read.
    static constexpr std::size_t entry_cost = 32;

    explicit ToUnicodeMaps(parser::reader::StreamReads& reads) : reads_(reads) {}

    // The map of the font's /ToUnicode entry; empty when it is missing, not
    // a stream, does not decode or is refused (reads.refusal() tells).
    std::shared_ptr<const CodeTexts> get(const cos::object::Dict& font);

    // The codes of a composite font's CMap (font_cmap.hpp). One that cannot
    // be read (or is refused: reads.refusal() tells) reads as Identity-H,
    // the reading of the codes most composite fonts use.
    std::shared_ptr<const CidCodes> cid_codes(const cos::object::Dict& font);

private:
    parser::reader::StreamReads& reads_;
    FontCMaps cmaps_;
    std::unordered_map<std::uint32_t, std::shared_ptr<const CodeTexts>> by_number_;
    std::size_t weight_ = 0;
};

// The text of a font's codes.
class FontCodes {
public:
    FontCodes() = default;
    FontCodes(const parser::reader::PdfReader& reader, const cos::object::Dict& font, ToUnicodeMaps& maps);

    // The codes of text shown without a usable font (none selected yet, or
    // a name the resources do not hold as a dictionary): one byte each, its
    // Windows-1252 character.
    static FontCodes windows_1252();

    // The codes of a Type0 font's CMap; null for a simple font, whose
    // codes are one byte each.
    const CidCodes* cid_codes() const { return cid_codes_.get(); }

    // Calls `each(code, length)` for the codes of a shown string in order.
    template <typename Each>
    void each_code(std::string_view bytes, Each&& each) const {
        extract::each_code(cid_codes_.get(), bytes, each);
    }

    // The ToUnicode map's text of a code. Without an entry, a simple font's
    // code takes the characters of its encoding (the ligatures ff, fi, fl,
    // ffi and ffl spelled out in letters), else its Windows-1252 character;
    // a Type0 font's code gives empty text.
    std::string_view text(std::uint32_t code) const {
        // Inline: it is asked once for every code shown.
        if (cid_codes_ != nullptr) return composite_text(code);
        return code < simple_.size() ? std::string_view(simple_[code]) : std::string_view{};
    }

    std::size_t weight() const {
        return (to_unicode_ != nullptr ? to_unicode_->size() : 0) + simple_.size() + simple_bytes_ / 16 +
               (cid_codes_ != nullptr ? cid_codes_->weight() : 0);
    }

private:
    std::string_view composite_text(std::uint32_t code) const;

    std::shared_ptr<const CodeTexts> to_unicode_;  // Type0 fonts: never null
    std::vector<std::string> simple_;  // simple fonts: the text of each of the 256 codes
    std::size_t simple_bytes_ = 0;
    std::shared_ptr<const CidCodes> cid_codes_;  // Type0 fonts: never null
};

// Font records by the font resource they were built from. Fonts reached
// through a reference are kept for the whole document; direct font
// dictionaries only until forget_direct(). The records held stay bounded by
// their weight (entries of their tables): past it the cache starts afresh,
// and records still in use stay alive through their shared pointers.
template <typename Record>
class FontCache {
public:
    static constexpr std::size_t max_weight = std::size_t{1} << 22;

    // The record of a /Font entry (as stored), made by `make(font dict)` on
    // first use; null when the entry does not resolve to a dictionary.
    template <typename Make>
    std::shared_ptr<const Record> get(const parser::reader::PdfReader& reader, const cos::object::Object& entry,
                                      Make&& make) {
        const auto* font = reader.resolve(entry).as_dict();
        if (font == nullptr) return nullptr;
        const auto reference = entry.as_reference();
        const Key key = reference ? Key{reference->num, nullptr} : Key{0, font};
        if (const auto it = records_.find(key); it != records_.end()) return it->second;
        auto record = std::make_shared<const Record>(make(*font));
        const std::size_t weight = record->weight() + 1;
        if (weight_ + weight > max_weight) {
            records_.clear();
            weight_ = 0;
        }
        weight_ += weight;
        records_.emplace(key, record);
        return record;
    }

    // Drops the records of direct dictionaries, whose addresses may be
    // reused once their page is gone.
    void forget_direct() { std::erase_if(records_, [](const auto& item) { return item.first.direct != nullptr; }); }

private:
    struct Key {
        std::uint32_t number;
        const cos::object::Dict* direct;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<std::uint32_t>{}(k.number) ^ std::hash<const void*>{}(k.direct);
        }
    };
    std::unordered_map<Key, std::shared_ptr<const Record>, KeyHash> records_;
    std::size_t weight_ = 0;
};

}  // namespace folivant::pdf::extract
