/*
 * Builds the objects that embed a subset of a font as a Type0 font with Identity-H. build_font
 * subsets the glyphs of a FontUsage, then adds to an ObjectSink the font program, an optional
 * CIDSet, the descriptor, the CIDFont, the ToUnicode CMap and the Type0 dictionary, each before
 * any dictionary that refers to it. CidKeys chooses whether CIDs are subset glyph ids or full-font
 * glyph ids, and the widths, ToUnicode entries, CIDSet, CIDToGIDMap and CFF charset all follow
 * that choice. EmbedOptions decide whether a CFF program keeps its OpenType wrapper, is made
 * CID-keyed, or goes as a bare CFF table. The writer::Document overload reaches the sink overload
 * through a small adapter.
 */
#include "pdf/font.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "fonts/cff.hpp"
#include "fonts/saturate.hpp"
#include "fonts/sfnt.hpp"
#include "pdf/to_unicode.hpp"

namespace folivant::pdf::font {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::PdfString;
using cos::object::Reference;
using cos::object::Stream;
using fonts::font::Font;
using fonts::font::Subset;

// Each FontBBox number is a font-unit value turned into thousandths by to_text_space, kept in the
// order the font stores them.
Array font_bbox(const Font& font) {
    Array box;
    for (std::int16_t v : font.bbox) box.emplace_back(to_text_space(v, font.units_per_em));
    return box;
}

Array widths(const Font& font, const Subset& subset, CidKeys keys) {
    // FullFont mode writes one `cid [w]` pair per used full-font glyph id and skips glyph 0, so DW
    // measures it. For example, glyph 36 with an advance of 1229 at 2048 units per em gives 36
    // [600].
    if (keys == CidKeys::FullFont) {
        Array w;
        for (const auto& [old_id, new_id] : subset.old_to_new) {
            if (old_id == 0) continue;
            w.emplace_back(old_id);
            w.emplace_back(Array{to_text_space(font.advance(old_id), font.units_per_em)});
        }
        return w;
    }
    // Subset mode writes a single run starting at CID 0, whose i-th width is that of the i-th
    // glyph in new-id order.
    Array run;
    for (const auto& [new_id, old_id] : subset.new_to_old) {
        run.emplace_back(to_text_space(font.advance(old_id), font.units_per_em));
    }
    return Array{0, std::move(run)};
}

// Two bytes per full-font glyph id up to the highest used: its subset id.
cos::Bytes cid_to_gid_map(const Subset& subset) {
    // The zero bytes send every unlisted CID to glyph 0. Each used id writes its subset id
    // big-endian at twice its value, so old 68 mapped to new 2 puts 0x00 0x02 at bytes 136 and
    // 137. The size comes from the highest key, so the map needs at least one entry.
    cos::Bytes map(2 * (std::size_t{subset.old_to_new.rbegin()->first} + 1), 0);
    for (const auto& [old_id, new_id] : subset.old_to_new) {
        map[2 * std::size_t{old_id}] = static_cast<std::uint8_t>(new_id >> 8);
        map[2 * std::size_t{old_id} + 1] = static_cast<std::uint8_t>(new_id);
    }
    return map;
}

// Lets the writer::Document overload of build_font run through the sink overload by forwarding
// each add to the document.
class WriterSink final : public ObjectSink {
public:
    explicit WriterSink(writer::Document& writer) : writer_(writer) {}
    Reference add(Object object) override { return writer_.add(std::move(object)); }

private:
    writer::Document& writer_;
};

std::size_t program_glyph_count(const Subset& subset) {
    // The program can hold more glyphs than were requested, so they are counted in the program
    // itself. When the program cannot be parsed, the subset's own count is used.
    const auto program = Font::from_bytes(subset.data);
    return program ? program->num_glyphs : subset.glyph_count;
}

// Builds ToUnicode pairs keyed by the CID the text uses: the full-font id in FullFont mode and the
// subset id otherwise. The text is looked up by the full-font id in both modes. Code 0, and glyphs
// with no text or empty text, get no entry, and entries come in ascending code order.
std::vector<std::pair<std::uint16_t, std::string>> unicode_entries(const Subset& subset,
                                                                   const FontUsage& usage, CidKeys keys) {
    std::vector<std::pair<std::uint16_t, std::string>> entries;
    const auto& by_code = keys == CidKeys::FullFont ? subset.old_to_new : subset.new_to_old;
    for (const auto& [code, other] : by_code) {
        if (code == 0) continue;
        const auto text = usage.text.find(keys == CidKeys::FullFont ? code : other);
        if (text == usage.text.end() || text->second.empty()) continue;
        entries.emplace_back(code, text->second);
    }
    return entries;
}

// The CID of each glyph of a CFF subset program keyed by full-font glyph
// ids: glyph j stands for full-font glyph new_to_old[j]; glyphs the program
// needs beyond the requested ones follow the highest of those.
std::vector<std::uint16_t> full_font_cids(const Subset& subset) {
    std::vector<std::uint16_t> cids;
    cids.reserve(subset.new_to_old.size());
    for (const auto& [new_id, old_id] : subset.new_to_old) cids.push_back(old_id);
    return cids;
}

// The CIDs a program holds, for its CIDSet.
std::vector<std::uint16_t> program_cids(const Subset& subset, bool cff, CidKeys keys) {
    const std::size_t glyphs = program_glyph_count(subset);
    std::vector<std::uint16_t> cids;
    // Pushes CIDs 0 to count - 1 and stops at 0xFFFF, since CIDs are two bytes.
    const auto up_to = [&](std::size_t count) {
        for (std::size_t c = 0; c < count && c <= 0xFFFF; ++c) cids.push_back(static_cast<std::uint16_t>(c));
    };
    // The highest requested full-font id; the extra glyphs of a CFF program are numbered from the
    // id after it.
    const std::size_t highest = subset.new_to_old.empty() ? 0 : std::size_t{subset.old_to_new.rbegin()->first};
    if (keys == CidKeys::Subset) {
        up_to(glyphs);
    } else if (!cff) {
        // Every CID the CIDToGIDMap covers leads to a glyph of the program,
        // most of them to .notdef.
        up_to(highest + 1);
    } else {
        // The charset names the requested glyphs by their full-font ids and
        // the glyphs the program needs beyond them by the ids that follow.
        cids = full_font_cids(subset);
        // For example, requested ids 0, 36 and 68 in a program of five glyphs give CIDs 0, 36, 68,
        // 69, 70. Numbering stops at 0xFFFF.
        for (std::size_t g = cids.size(), next = highest + 1; g < glyphs && next <= 0xFFFF; ++g, ++next) {
            cids.push_back(static_cast<std::uint16_t>(next));
        }
    }
    return cids;
}

// The FontFile2 or FontFile3 stream.
std::expected<Stream, fonts::font::FontError> font_program(const Subset& subset, bool cff,
                                                           EmbedOptions options, CidKeys keys) {
    // A TrueType program goes whole as FontFile2, with Length1 set to the byte length of the
    // program itself.
    if (!cff) {
        return Stream{Dict().with("Length1", static_cast<std::int64_t>(subset.data.size())),
                      subset.data};
    }
    // Text written with full-font glyph ids needs a CID-keyed program whose
    // CIDs are those ids (a CIDFontType0 has no CIDToGIDMap). It goes bare:
    // in an OpenType wrapper, where CIDs differ from glyph ids, poppler
    // maps a CID to its glyph and FreeType maps the result once more.
    const bool full_font = keys == CidKeys::FullFont;
    // With no CIDSet, no bare CFF and subset keys, the OpenType subset is embedded unchanged.
    if (!options.cidset && !options.bare_cff && !full_font) {
        return Stream{Dict().with("Subtype", Name("OpenType")), subset.data};
    }
    // Every failure on the rest of this path, whether a missing table or a failed conversion,
    // reports this same error.
    const auto failed = [] {
        return std::unexpected(fonts::font::FontError::subset("processing CFF table failed"));
    };
    // The subsetter checked that the program holds its CFF table.
    const auto dir = fonts::sfnt::Directory::parse(subset.data, 0);
    const auto table = dir ? dir->table(fonts::sfnt::tag("CFF ")) : std::nullopt;
    if (!table) return failed();
    // Full-font keys give the CFF table the requested full-font ids as its CIDs. A CIDSet alone
    // makes it CID-keyed with its default numbering. bare_cff alone copies the table as it is.
    auto cff_table = full_font        ? fonts::cff::to_cid_keyed(*table, full_font_cids(subset))
                     : options.cidset ? fonts::cff::to_cid_keyed(*table)
                                      : cos::Bytes(table->begin(), table->end());
    if (!cff_table) return failed();
    if (options.bare_cff || full_font) {
        return Stream{Dict().with("Subtype", Name("CIDFontType0C")), std::move(*cff_table)};
    }
    // Only the CIDSet case with a wrapper reaches this point. The sfnt is rebuilt in record order,
    // with the converted CFF table in place of the old one and every other table copied.
    std::vector<fonts::sfnt::Table> tables;
    for (const fonts::sfnt::TableRecord& record : dir->records()) {
        if (record.tag == fonts::sfnt::tag("CFF ")) {
            tables.push_back({record.tag, std::move(*cff_table)});
            continue;
        }
        const auto data = dir->table(record.tag);
        if (!data) return failed();
        tables.push_back({record.tag, cos::Bytes(data->begin(), data->end())});
    }
    return Stream{Dict().with("Subtype", Name("OpenType")),
                  fonts::sfnt::build(dir->sfnt_version(), std::move(tables))};
}

}  // namespace

// Fills the tag from the last letter back, one base-26 digit per letter, so 26 gives AAAABA. Ids
// from 26^6 upward lose their higher digits, so their tags repeat.
std::string subset_tag(FontId font_id) {
    std::string tag(6, 'A');
    for (int i = 5; i >= 0; --i) {
        tag[static_cast<std::size_t>(i)] = static_cast<char>('A' + font_id % 26);
        font_id /= 26;
    }
    return tag;
}

std::string embedded_font_name(FontId font_id, std::string_view postscript_name) {
    std::string name = subset_tag(font_id) + "+";
    // Characters outside the kept set are dropped rather than replaced, so an empty name yields
    // only the tag and '+'.
    for (char c : postscript_name) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '_';
        if (keep) name.push_back(c);
    }
    return name;
}

std::int64_t to_text_space(double value, std::uint16_t units_per_em) {
    // For example, 1229 units at 2048 per em gives 1229 * 1000 / 2048 = 600.1, which rounds to
    // 600.
    return fonts::saturate_round<std::int64_t>(value * 1000.0 / units_per_em);
}

std::int64_t descriptor_flags(const Font& font) {
    // The values are the standard descriptor flag bits: 32 Nonsymbolic, 1 FixedPitch, 2 Serif and
    // 64 Italic. Each is added at most once, so the sum equals their OR. A nonzero italic angle
    // marks the font italic even when the italic property is false.
    std::int64_t flags = 32;  // nonsymbolic
    if (font.monospaced) flags += 1;
    if (font.serif) flags += 2;
    if (font.italic || font.italic_angle != 0.0f) flags += 64;
    return flags;
}

cos::Bytes cidset_bytes(std::size_t glyphs) {
    cos::Bytes bits((glyphs + 7) / 8, 0xFF);
    // The last byte keeps only its top glyphs % 8 bits, so 10 glyphs give 0xFF 0xC0. Zero glyphs
    // give no bytes, and a multiple of eight leaves every byte full.
    if (glyphs % 8 != 0) bits.back() = static_cast<std::uint8_t>(0xFF << (8 - glyphs % 8));
    return bits;
}

cos::Bytes cidset_bytes(std::span<const std::uint16_t> cids) {
    std::size_t highest = 0;
    for (const std::uint16_t cid : cids) highest = std::max<std::size_t>(highest, cid);
    // The vector reaches one byte past the highest CID's byte, so an empty span still gives one
    // zero byte. CID 9 sets 0x40 in byte 1, and repeated CIDs set the same bit again.
    cos::Bytes bits(highest / 8 + 1, 0);
    for (const std::uint16_t cid : cids) bits[cid / 8] |= static_cast<std::uint8_t>(0x80 >> (cid % 8));
    return bits;
}

std::expected<BuiltFont, fonts::font::FontError> build_font(writer::Document& writer,
                                                            const Font& font,
                                                            const FontUsage& usage,
                                                            FontId font_id, EmbedOptions options) {
    WriterSink sink(writer);
    // Documents built through the writer always number CIDs by subset glyph ids.
    return build_font(sink, font, usage, font_id, options, CidKeys::Subset);
}

std::expected<BuiltFont, fonts::font::FontError> build_font(ObjectSink& writer, const Font& font,
                                                            const FontUsage& usage, FontId font_id,
                                                            EmbedOptions options, CidKeys keys) {
    // The usage set is ordered, so the glyph list is ascending and has no repeats.
    const std::vector<std::uint16_t> glyphs(usage.glyphs.begin(), usage.glyphs.end());
    auto subset = font.subset(glyphs);
    // Nothing has been added to the sink yet, so a failure here or in font_program below leaves
    // the sink untouched.
    if (!subset) return std::unexpected(subset.error());

    const std::string name = embedded_font_name(font_id, font.postscript_name);
    // CFF outlines go as the program of a CIDFontType0, TrueType outlines as
    // the program of a CIDFontType2.
    const bool cff = subset->has_cff_outlines();

    auto program_stream = font_program(*subset, cff, options, keys);
    if (!program_stream) return std::unexpected(program_stream.error());
    // Each object is added before any dictionary that refers to it, because add is what returns
    // its reference.
    const Reference program = writer.add(std::move(*program_stream));

    std::optional<Reference> cidset_ref;
    // The CIDSet lists CIDs as the chosen keys number them, which can differ from a plain count of
    // glyphs.
    if (options.cidset) cidset_ref = writer.add(Stream{Dict(), cidset_bytes(program_cids(*subset, cff, keys))});

    // StemV is derived from the weight, so a weight of 400 gives 50 + 48 = 98. The metrics are
    // font units turned into thousandths.
    Dict descriptor = Dict()
                          .with("Type", Name("FontDescriptor"))
                          .with("FontName", Name(name))
                          .with("Flags", descriptor_flags(font))
                          .with("FontBBox", font_bbox(font))
                          .with("ItalicAngle", static_cast<double>(font.italic_angle))
                          .with("Ascent", to_text_space(font.ascender, font.units_per_em))
                          .with("Descent", to_text_space(font.descender, font.units_per_em))
                          .with("CapHeight", to_text_space(font.cap_height, font.units_per_em))
                          .with("StemV", 50.0 + 0.12 * font.weight)
                          .with(cff ? "FontFile3" : "FontFile2", program);
    if (cidset_ref) descriptor.set("CIDSet", *cidset_ref);
    const Reference descriptor_ref = writer.add(std::move(descriptor));

    Dict cid_font = Dict()
                        .with("Type", Name("Font"))
                        .with("Subtype", Name(cff ? "CIDFontType0" : "CIDFontType2"))
                        .with("BaseFont", Name(name))
                        .with("CIDSystemInfo", Dict()
                                                   .with("Registry", PdfString("Adobe"))
                                                   .with("Ordering", PdfString("Identity"))
                                                   .with("Supplement", 0))
                        .with("FontDescriptor", descriptor_ref);
    // A CFF program maps CIDs itself, through its charset.
    if (!cff) {
        // For TrueType, full-font keys need a stream that sends each full-font id to its subset
        // glyph. Subset keys already equal the glyph ids, so Identity serves.
        cid_font.set("CIDToGIDMap", keys == CidKeys::FullFont
                                        ? Object(writer.add(Stream{Dict(), cid_to_gid_map(*subset)}))
                                        : Object(Name("Identity")));
    }
    // DW 1000 covers every CID absent from W, such as CID 0 in FullFont mode.
    cid_font.set("DW", 1000);
    cid_font.set("W", widths(font, *subset, keys));
    const Reference cid_font_ref = writer.add(std::move(cid_font));

    const Reference to_unicode =
        writer.add(Stream{Dict(), to_unicode_cmap(unicode_entries(*subset, usage, keys))});

    // Identity-H makes each two-byte code its CID, so text objects write CIDs directly.
    const Reference type0 = writer.add(Dict()
                                           .with("Type", Name("Font"))
                                           .with("Subtype", Name("Type0"))
                                           .with("BaseFont", Name(name))
                                           .with("Encoding", Name("Identity-H"))
                                           .with("DescendantFonts", Array{cid_font_ref})
                                           .with("ToUnicode", to_unicode));
    return BuiltFont{std::move(*subset), type0};
}

}  // namespace folivant::pdf::font
