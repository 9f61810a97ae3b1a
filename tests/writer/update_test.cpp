// Updates that every reader opens: each kind of original (classic table,
// cross-reference stream with object streams, hybrid, generation-1
// objects, damaged, bytes before the header, an information dictionary
// that is also the page tree, numbers up to the readers' limit, a /Size
// past it, a form dictionary that is also another part) appended to by
// each road that appends (an edited document saved as an update, a
// signature, a document timestamp, a security store), then read by
// ghostscript, qpdf, mutool, pdfinfo, pdftotext and pdfsig and compared
// with what they say of the original.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "parser/reader/reader.hpp"
#include "pdf/edit/editable_doc.hpp"
#include "pdf/sign/cms.hpp"
#include "pdf/sign/dss.hpp"
#include "pdf/sign/signer.hpp"
#include "pdf/sign/timestamp.hpp"
#include "support/raw_pdf.hpp"
#include "support/signing.hpp"
#include "support/tools.hpp"

namespace {

using namespace folivant;
using fvtest::RawPdf;

constexpr const char* new_title = "Updated title";

const char* const page_text = "BT /F1 24 Tf 72 700 Td (Potato salad) Tj ET";

std::string content_stream() {
    return "<< /Length " + std::to_string(std::string(page_text).size()) + " >>\nstream\n" + page_text +
           "\nendstream";
}

std::string page_dict(const std::string& contents, const std::string& font) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + contents +
           " /Resources << /Font << /F1 " + font + " >> >> >>";
}

constexpr const char* helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// Catalog (with `catalog_entries` added), tree, page, content and font as
// objects 1 to 5, an information dictionary 6, a reference that names
// nothing (40) and one to a number no reader takes as an object number.
RawPdf classic_objects(const std::string& catalog_entries = "") {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /Missing 40 0 R /Far 9000000 0 R" + catalog_entries + " >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, page_dict("4 0 R", "5 0 R"));
    pdf.obj(4, content_stream());
    pdf.obj(5, helvetica);
    pdf.obj(6, "<< /Producer (by hand) >>");
    return pdf;
}

constexpr const char* classic_trailer = "<< /Size 7 /Root 1 0 R /Info 6 0 R /ID [<0102> <0304>] >>";

std::string classic() {
    RawPdf pdf = classic_objects();
    pdf.table(classic_trailer);
    return pdf.bytes;
}

// A file saved completely with an object stream and a cross-reference
// stream.
std::string compact_of(const std::string& file) {
    auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(file), {});
    auto doc = pdf::edit::EditableDoc::load(std::move(*reader));
    EXPECT_TRUE(doc.has_value());
    doc->compact = true;
    const auto bytes = doc->to_bytes();
    EXPECT_TRUE(bytes.has_value());
    return bytes ? fvtest::text(*bytes) : std::string();
}

std::string compact() { return compact_of(classic()); }

// A classic table for what an old reader needs and, through /XRefStm, a
// cross-reference stream for the font and the information dictionary in
// an object stream; the numbers 7 and 8 appear only in that stream.
std::string hybrid() {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, page_dict("4 0 R", "7 0 R"));
    pdf.obj(4, content_stream());
    const std::string members = std::string(helvetica) + "\n<< /Producer (by hand) >>\n";
    const std::string font_length = std::to_string(std::string(helvetica).size() + 1);
    std::string header = "7 0 8 " + font_length + "\n";
    pdf.obj(5, "<< /Type /ObjStm /N 2 /First " + std::to_string(header.size()) + " /Length " +
                   std::to_string(header.size() + members.size()) + " >>\nstream\n" + header + members +
                   "\nendstream");
    const std::size_t stream_at = pdf.bytes.size();
    const std::string rows = RawPdf::row(2, 5, 0) + RawPdf::row(2, 5, 1) + RawPdf::row(1, stream_at, 0);
    pdf.xref_stream(9, rows, "/Size 10 /Index [7 3] /W [1 4 2]", false);
    pdf.table("<< /Size 10 /Root 1 0 R /Info 8 0 R /XRefStm " + std::to_string(stream_at) + " >>", {1, 2, 3, 4, 5});
    return pdf.bytes;
}

// The page and its content are objects of generation 1.
std::string generation_one() {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 1 R] /Count 1 >>");
    pdf.obj(3, page_dict("4 1 R", "5 0 R"), 1);
    pdf.obj(4, content_stream(), 1);
    pdf.obj(5, helvetica);
    pdf.obj(6, "<< /Producer (by hand) >>");
    pdf.table("<< /Size 7 /Root 1 0 R /Info 6 0 R >>");
    return pdf.bytes;
}

// Every offset of the table 3 bytes off: readers must rebuild it.
std::string wrong_offsets() {
    RawPdf pdf = classic_objects();
    for (auto& [num, offset] : pdf.offsets) offset += 3;
    pdf.table(classic_trailer);
    return pdf.bytes;
}

// A startxref that leads to no table at all.
std::string lost_table() {
    RawPdf pdf = classic_objects();
    pdf.bytes += "trailer\n" + std::string(classic_trailer) + "\nstartxref\n9\n%%EOF\n";
    return pdf.bytes;
}

// Bytes in front of the header, offsets counted from the header.
std::string behind_junk() { return "Mail header junk in front of the file\r\n" + classic(); }

// The trailer's /Info is the page tree.
std::string info_is_page_tree() {
    RawPdf pdf = classic_objects();
    pdf.table("<< /Size 7 /Root 1 0 R /Info 2 0 R >>");
    return pdf.bytes;
}

// The objects of classic_objects (with `catalog_entries`) listed by a
// cross-reference stream, object 7, with that /Size.
std::string stream_original(const std::string& catalog_entries, const std::string& size) {
    RawPdf pdf = classic_objects(catalog_entries);
    std::string rows = RawPdf::row(0, 0, 65535);
    for (std::uint32_t num = 1; num <= 6; ++num) rows += RawPdf::row(1, pdf.offsets.at(num), 0);
    rows += RawPdf::row(1, pdf.bytes.size(), 0);
    pdf.xref_stream(7, rows, "/Size " + size + " /Index [0 8] /W [1 4 2] /Root 1 0 R /Info 6 0 R /ID [<0102> <0304>]");
    return pdf.bytes;
}

// A reference to the highest number readers take: no number above it is
// left, so new numbers come from below. Classic and with a stream.
constexpr const char* to_limit = " /Last 8388607 0 R";

std::string at_limit() {
    RawPdf pdf = classic_objects(to_limit);
    pdf.table(classic_trailer);
    return pdf.bytes;
}
std::string at_limit_stream() { return stream_original(to_limit, "8"); }

// A /Size of 2^31, past every number readers take (poppler and ghostscript
// give up, mutool repairs), with a stream and a classic table.
constexpr const char* huge_size = "2147483648";

std::string huge_size_stream() { return stream_original("", huge_size); }

std::string huge_size_classic() {
    RawPdf pdf = classic_objects();
    pdf.table("<< /Size " + std::string(huge_size) + " /Root 1 0 R /Info 6 0 R /ID [<0102> <0304>] >>");
    return pdf.bytes;
}

// The form dictionary (with an empty /Fields) is also another part of the
// file: the information dictionary, the catalog, the page.
std::string form_is(std::uint32_t shared) {
    const auto part = [&](std::uint32_t num, std::string dict) {
        return num == shared ? dict.insert(dict.rfind(">>"), "/Fields [] ") : dict;
    };
    RawPdf pdf;
    pdf.obj(1, part(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm " + std::to_string(shared) + " 0 R >>"));
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, part(3, page_dict("4 0 R", "5 0 R")));
    pdf.obj(4, content_stream());
    pdf.obj(5, helvetica);
    pdf.obj(6, part(6, "<< /Producer (by hand) >>"));
    pdf.table(classic_trailer);
    return pdf.bytes;
}
std::string form_is_info() { return form_is(6); }
std::string form_is_catalog() { return form_is(1); }
std::string form_is_page() { return form_is(3); }

struct Original {
    const char* name;
    std::string (*make)();
    bool damaged;           // readers repair the original
    std::uint32_t highest;  // the highest number it uses or names
    bool stream;            // its last section is a cross-reference stream
    bool from_below;        // it names the highest number readers take
};

const Original originals[] = {
    {"classic", classic, false, 40, false, false},
    {"compact", compact, false, 40, true, false},
    {"hybrid", hybrid, false, 9, false, false},
    {"generation-one", generation_one, false, 6, false, false},
    {"wrong-offsets", wrong_offsets, true, 40, false, false},
    {"lost-table", lost_table, true, 40, false, false},
    {"behind-junk", behind_junk, false, 40, false, false},
    {"info-is-page-tree", info_is_page_tree, false, 40, false, false},
    {"at-limit", at_limit, false, 8388607, false, true},
    {"at-limit-stream", at_limit_stream, false, 8388607, true, true},
    {"huge-size-stream", huge_size_stream, true, 40, true, false},
    {"huge-size-classic", huge_size_classic, true, 40, false, false},
    {"form-is-info", form_is_info, false, 6, false, false},
    {"form-is-catalog", form_is_catalog, false, 6, false, false},
    {"form-is-page", form_is_page, false, 6, false, false},
};

enum class Road { Edit, Sign, Timestamp, Store };
const char* road_name(Road road) {
    switch (road) {
        case Road::Edit: return "edit";
        case Road::Sign: return "sign";
        case Road::Timestamp: return "timestamp";
        case Road::Store: return "store";
    }
    return "";
}

std::string append(Road road, const std::string& original) {
    const cos::ByteView bytes = cos::as_bytes(original);
    const auto& id = fvtest::test_identity();
    const auto signer = pdf::sign::Signer::from_pkcs8_der(id.key_der, id.cert_der);
    EXPECT_TRUE(signer.has_value());
    std::string failure;
    std::optional<cos::Bytes> out;
    const auto take = [&](auto result) {
        if (result) {
            out = std::move(*result);
        } else {
            failure = result.error().message();
        }
    };
    switch (road) {
        case Road::Edit: {
            auto reader = parser::reader::PdfReader::parse_with_password(bytes, {});
            auto doc = pdf::edit::EditableDoc::load(std::move(*reader));
            doc->set_info("Title", new_title);
            take(doc->to_bytes_incremental(bytes));
            break;
        }
        case Road::Sign: take(pdf::sign::sign(bytes, *signer, {})); break;
        case Road::Timestamp: take(pdf::sign::timestamp(bytes, *signer, std::nullopt)); break;
        case Road::Store: take(pdf::sign::add_dss(bytes, {id.cert_der}, {})); break;
    }
    EXPECT_TRUE(out.has_value()) << failure;
    return out ? fvtest::text(*out) : std::string();
}

struct Report {
    int qpdf = 0;
    std::set<std::string> gs;      // lines, numbers blanked
    std::set<std::string> mutool;  // the same
    std::string info;
    std::string text;
};

std::set<std::string> lines_of(const std::string& out) {
    std::set<std::string> lines;
    std::istringstream in(std::regex_replace(out, std::regex("[0-9]+"), "#"));
    for (std::string line; std::getline(in, line);) {
        if (line.find_first_not_of(" \t\r") != std::string::npos) lines.insert(line);
    }
    return lines;
}

Report read_back(const std::filesystem::path& path) {
    const std::string file = fvtest::quote(path.string());
    Report report;
    report.qpdf = fvtest::run("qpdf --check " + file + " >/dev/null").exit_code;
    report.gs = lines_of(fvtest::run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage " + file).out);
    report.mutool = lines_of(fvtest::run(fvtest::with_timeout("mutool info " + file + " 2>&1 >/dev/null")).out);
    report.info = fvtest::run("pdfinfo " + file).out;
    report.text = fvtest::run("pdftotext " + file + " -").out;
    return report;
}

// The numbers of the objects appended after `original`.
std::vector<std::uint32_t> appended_numbers(const std::string& file, std::size_t original) {
    std::vector<std::uint32_t> out;
    const std::string update = file.substr(original);
    const std::regex header("(^|\n)([0-9]+) [0-9]+ obj\n");
    for (auto it = std::sregex_iterator(update.begin(), update.end(), header); it != std::sregex_iterator(); ++it) {
        out.push_back(static_cast<std::uint32_t>(std::stoul((*it)[2])));
    }
    return out;
}

// The numbers the file's cross-reference data know and its references name.
std::set<std::uint32_t> numbers_named(const parser::reader::PdfReader& reader) {
    std::set<std::uint32_t> named;
    for (std::uint32_t num = 0; num <= reader.known_numbers.highest(); ++num) {
        if (reader.known_numbers.contains(num)) named.insert(num);
    }
    std::vector<const cos::object::Object*> pending;
    for (const auto& [num, object] : reader.objects) pending.push_back(&object);
    for (const auto& entry : reader.trailer) pending.push_back(&entry.value);
    while (!pending.empty()) {
        const cos::object::Object* current = pending.back();
        pending.pop_back();
        if (const auto ref = current->as_reference()) {
            named.insert(ref->num);
        } else if (const auto* array = current->as_array()) {
            for (const auto& element : *array) pending.push_back(&element);
        } else if (const auto* dict = current->dict_like()) {
            for (const auto& entry : *dict) pending.push_back(&entry.value);
        }
    }
    return named;
}

// What the last startxref of the file leads to: "xref" or an object.
bool ends_with_classic_table(const std::string& file, std::size_t origin) {
    const auto at = file.rfind("startxref\n");
    const std::size_t offset = std::stoul(file.substr(at + 10)) + origin;
    return file.compare(offset, 4, "xref") == 0;
}

TEST(Update, EveryReaderOpensEveryUpdate) {
    for (const char* tool : {"qpdf", "gs", "mutool", "pdfinfo", "pdftotext", "pdfsig", "openssl"}) FV_REQUIRE_TOOL(tool);
    ASSERT_TRUE(fvtest::identities_available());
    fvtest::TempDir dir;
    for (const Original& original : originals) {
        const std::string before = original.make();
        ASSERT_FALSE(before.empty());
        const auto before_path = dir.file(std::string(original.name) + ".pdf");
        fvtest::write_file(before_path, before);
        const Report was = read_back(before_path);
        const auto opened = parser::reader::PdfReader::parse_with_password(cos::as_bytes(before), {});
        ASSERT_TRUE(opened.has_value());
        const std::set<std::uint32_t> named = numbers_named(*opened);

        for (const Road road : {Road::Edit, Road::Sign, Road::Timestamp, Road::Store}) {
            SCOPED_TRACE(std::string(original.name) + " / " + road_name(road));
            const std::string after = append(road, before);
            ASSERT_GT(after.size(), before.size());
            ASSERT_EQ(after.compare(0, before.size(), before), 0) << "the original is not a prefix";
            const auto path = dir.file(std::string(original.name) + "-" + road_name(road) + ".pdf");
            fvtest::write_file(path, after);
            const Report is = read_back(path);

            // Nothing a reader did not say of the original, and a damaged
            // original's update needs no repair at all.
            EXPECT_EQ(is.qpdf, original.damaged ? 0 : was.qpdf);
            for (const auto& line : is.gs) {
                EXPECT_TRUE(!original.damaged && was.gs.contains(line)) << "gs: " << line;
            }
            for (const auto& line : is.mutool) {
                const bool repair = line.find("repair") != std::string::npos || line.find("xref") != std::string::npos;
                EXPECT_TRUE(!repair && was.mutool.contains(line)) << "mutool: " << line;
            }
            EXPECT_EQ(is.info.find("rror"), std::string::npos) << is.info;
            EXPECT_NE(is.info.find("Pages:           1\n"), std::string::npos) << is.info;
            EXPECT_NE(is.text.find("Potato salad"), std::string::npos) << is.text;
            if (road == Road::Edit) {
                EXPECT_NE(is.info.find(std::string("Title:           ") + new_title), std::string::npos) << is.info;
            }
            if (road == Road::Sign || road == Road::Timestamp) {
                const std::string sig = fvtest::pdfsig(path);
                EXPECT_NE(sig.find("Total document signed"), std::string::npos) << sig;
                if (road == Road::Sign) {
                    EXPECT_NE(sig.find("Signature is Valid"), std::string::npos) << sig;
                }
            }

            // The section is of the original's kind; a damaged original's
            // update stands alone.
            const std::size_t origin = original.make == behind_junk ? before.find("%PDF-") : 0;
            const std::string trailer = after.substr(after.rfind("/Size "));
            EXPECT_LT(std::stoul(trailer.substr(6)), 100u) << trailer;
            if (original.damaged) {
                EXPECT_EQ(trailer.find("/Prev"), std::string::npos) << trailer;
            } else {
                EXPECT_EQ(ends_with_classic_table(after, origin), !original.stream) << trailer;
                EXPECT_NE(trailer.find("/Prev"), std::string::npos) << trailer;
            }
            // New objects take numbers readers take that no part of the
            // original uses or names: above all of them (on the signing
            // roads), or from below when nothing is left above.
            for (const std::uint32_t num : appended_numbers(after, before.size())) {
                EXPECT_LE(num, parser::xref::max_object_number);
                if (opened->objects.contains(num)) continue;
                EXPECT_FALSE(named.contains(num)) << num;
                if (road != Road::Edit && !original.from_below) {
                    EXPECT_GT(num, original.highest) << num;
                }
            }
        }
    }
}

// With nothing to write an update is no update: the file comes back as it
// was, byte for byte (an empty section, "xref" then "trailer", is damage
// to qpdf). An edited document saved unchanged (once its first save has
// written what loading settles, such as references past the limit), and a
// security store that holds every certificate given already.
TEST(Update, NothingToWriteLeavesTheFileAsItIs) {
    ASSERT_TRUE(fvtest::identities_available());
    const auto& id = fvtest::test_identity();
    const auto save_unchanged = [](const std::string& file) {
        const cos::ByteView bytes = cos::as_bytes(file);
        auto reader = parser::reader::PdfReader::parse_with_password(bytes, {});
        EXPECT_TRUE(reader.has_value());
        auto doc = pdf::edit::EditableDoc::load(std::move(*reader));
        EXPECT_TRUE(doc.has_value());
        const auto saved = doc->to_bytes_incremental(bytes);
        EXPECT_TRUE(saved.has_value()) << saved.error().message();
        return saved ? fvtest::text(*saved) : std::string();
    };
    for (const Original& original : originals) {
        SCOPED_TRACE(original.name);
        const std::string before = original.make();
        const std::string once = save_unchanged(before);
        if (before.find("/Far") == std::string::npos) {
            EXPECT_TRUE(once == before) << once.substr(std::min(before.size(), once.size()));
        }
        const std::string twice = save_unchanged(once);
        EXPECT_TRUE(twice == once) << twice.substr(std::min(once.size(), twice.size()));

        const std::string stored = append(Road::Store, original.make());
        const auto again = pdf::sign::add_dss(cos::as_bytes(stored), {id.cert_der}, {});
        ASSERT_TRUE(again.has_value()) << again.error().message();
        EXPECT_TRUE(fvtest::text(*again) == stored) << fvtest::text(*again).substr(stored.size());
    }
}

// Objects of generation 1 keep it: rewritten under it, referred to with it.
TEST(Update, GenerationsSurvive) {
    const std::string before = generation_one();
    auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(before), {});
    auto doc = pdf::edit::EditableDoc::load(std::move(*reader));
    ASSERT_TRUE(doc.has_value());
    doc->rotate_page(0, 90);
    const auto bytes = doc->to_bytes_incremental(cos::as_bytes(before));
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
    const std::string after = fvtest::text(*bytes);
    const std::string update = after.substr(before.size());
    EXPECT_EQ(update.rfind("3 1 obj\n", 0), 0u) << update;
    EXPECT_NE(update.find("/Contents 4 1 R"), std::string::npos) << update;
    EXPECT_EQ(update.find(" 3 0 R"), std::string::npos) << update;
    EXPECT_NE(update.find("\n3 1\n" + RawPdf::entry(before.size(), 'n', 1)), std::string::npos) << update;

    FV_REQUIRE_TOOL("pdftotext");
    fvtest::TempDir dir;
    fvtest::write_file(dir.file("rotated.pdf"), after);
    const auto text = fvtest::run("pdftotext " + fvtest::quote(dir.file("rotated.pdf").string()) + " -");
    EXPECT_NE(text.out.find("Potato salad"), std::string::npos) << text.out;
}

// The update of a document whose highest numbers are its object stream and
// its cross-reference stream gives a new information dictionary a number
// above every number the original uses or names (the catalog names 40).
TEST(Update, NewNumbersAboveObjectStreams) {
    RawPdf pdf = classic_objects();
    pdf.table("<< /Size 7 /Root 1 0 R >>");
    auto reader = parser::reader::PdfReader::parse_with_password(pdf.data(), {});
    auto doc = pdf::edit::EditableDoc::load(std::move(*reader));
    doc->compact = true;
    const auto packed = doc->to_bytes();
    ASSERT_TRUE(packed.has_value());
    const std::string before = fvtest::text(*packed);
    const std::string after = append(Road::Edit, before);
    std::smatch info;
    const std::string trailer = after.substr(after.rfind("/Size "));
    ASSERT_TRUE(std::regex_search(trailer, info, std::regex("/Info ([0-9]+) 0 R")));
    EXPECT_GT(std::stoul(info[1]), 40u) << trailer;
}
}  // namespace
