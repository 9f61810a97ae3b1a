// How far each piece of a file reaches for the reader that takes the most
// of it, over small crafted files: objects by their `endobj` (or to the
// file's end when left open there), streams by their /Length and their
// first `endstream` (or to the file's end when no `endstream` follows the
// length), headers no table lists however they are spelt, cross-reference
// tables that something names, trailers.

#include "pdf/verify/extents.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using folivant::pdf::verify::Extent;
using folivant::pdf::verify::file_extents;

// The extent that begins where `begin` first stands.
std::optional<Extent> extent_at(const std::vector<Extent>& extents, std::size_t begin) {
    for (const Extent& e : extents) {
        if (e.begin == begin) return e;
    }
    return std::nullopt;
}

// A stream of `data` under `filter`, by a length that lands on its
// endstream, then an object of its own.
std::string filtered(const std::string& filter, const std::string& data) {
    return "%PDF-1.7\n1 0 obj\n<< /Length " + std::to_string(data.size()) + " /Filter /" + filter + " >>\nstream\n" +
           data + "\nendstream\nendobj\n2 0 obj\n(two)\nendobj\n";
}

TEST(Extents, EachReachesAsFarAsAnyReaderTakesIt) {
    const std::string stream_data = "q\n% endstream\n4 0 obj (in the data) endobj\nQ\n";
    // A zlib header, then a stored block of 256 bytes of which two are
    // there, or a stored block of two that is not the last, as a flush
    // leaves it.
    const std::string stored_past = std::string("\x78\x01\x01\x00\x01\xff\xfe", 7) + "ab";
    const std::string flushed = std::string("\x78\x01\x00\x02\x00\xfd\xff", 7) + "ab";
    // JPEG segments: a comment holding an end mark (and `EI`), a scan
    // header, two bytes of scan data; then the end mark, or none.
    const std::string comment = std::string("\xFF\xD8\xFF\xFE\x00\x04\xFF\xD9", 8);
    const std::string comment_ei = std::string("\xFF\xD8\xFF\xFE\x00\x08\xFF\xD9 EI\n", 12);
    const std::string scan = std::string("\xFF\xDA\x00\x02" "ab", 6);
    const auto inline_jpeg = [](const std::string& data) {
        const std::string content = "BI /W 8 /H 8 /CS /G /BPC 8 /F /DCT ID " + data;
        return "%PDF-1.7\n1 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
               "\nendstream\nendobj\n2 0 obj\n(two)\nendobj\n";
    };
    struct Case {
        std::string name;
        std::string file;
        std::string begin;  // where the extent begins
        std::string end;    // what it ends with (its first occurrence after the begin); empty: the file's end
    };
    const std::vector<Case> cases{
        {"an object up to its endobj", "%PDF-1.7\n1 0 obj\n<< /A (x) >>\nendobj\n2 0 obj\nnull\nendobj\n",
         "1 0 obj", "(x) >>\nendobj"},
        {"a string that says endobj", "%PDF-1.7\n1 0 obj\n(endobj) %c\n endobj\n", "1 0 obj", "%c\n endobj"},
        {"a stream by its length, past an endstream in its data",
         "%PDF-1.7\n1 0 obj\n<< /Length " + std::to_string(stream_data.size()) + " >>\nstream\n" + stream_data +
             "endstream\nendobj\n",
         "1 0 obj", "Q\nendstream\nendobj"},
        // Where no endstream follows the length, readers look for the end
        // each their own way: the stream runs to the end of the file. So it
        // does without a length, or with one that is no number.
        {"a stream whose length is short of its endstream",
         "%PDF-1.7\n1 0 obj\n<< /Length 2 >>\nstream\nq Q\nendstream\nendobj\n2 0 obj\n(two)\nendobj\n", "1 0 obj",
         ""},
        {"a stream by a length that ends in the next object, no endstream there",
         "%PDF-1.7\n1 0 obj\n<< /Length 29 >>\nstream\nq\nendstream\nendobj\n2 0 obj\n(two)\nendobj\n", "1 0 obj",
         ""},
        {"a stream without a length", "%PDF-1.7\n1 0 obj\n<< >>\nstream\nq\nendstream\nendobj\n2 0 obj 2 endobj\n",
         "1 0 obj", ""},
        {"a stream whose length is a name",
         "%PDF-1.7\n1 0 obj\n<< /Length /Two >>\nstream\nq\nendstream\nendobj\n2 0 obj 2 endobj\n", "1 0 obj", ""},
        {"a stream whose length no object holds",
         "%PDF-1.7\n1 0 obj\n<< /Length 9 0 R >>\nstream\nq\nendstream\nendobj\n2 0 obj 2 endobj\n", "1 0 obj", ""},
        {"a stream whose length a reference to a reference holds",
         "%PDF-1.7\n1 0 obj\n<< /Length 8 0 R >>\nstream\n" + stream_data + "endstream\nendobj\n8 0 obj 9 0 R endobj\n9 0 obj " +
             std::to_string(stream_data.size()) + " endobj\n",
         "1 0 obj", "Q\nendstream\nendobj"},
        {"a stream whose length one header holds and another does not",
         "%PDF-1.7\n1 0 obj\n<< /Length 9 0 R >>\nstream\nq\nendstream\nendobj\n9 0 obj 2 endobj\n9 0 obj /Two endobj\n",
         "1 0 obj", ""},
        // Readers differ on where data begin after `stream` without a line
        // end; a vertical tab is a blank to some readers, part of a word to
        // others.
        {"a stream whose data follow a lone CR",
         "%PDF-1.7\n1 0 obj\n<< /Length 1 >>\nstream\rq\nendstream\nendobj\n2 0 obj 2 endobj\n", "1 0 obj", ""},
        {"a stream with a vertical tab in its dictionary",
         "%PDF-1.7\n1 0 obj\n<< /Length\v1 >>\nstream\nq\nendstream\nendobj\n2 0 obj 2 endobj\n", "1 0 obj", ""},
        {"a stream whose length ends past the file",
         "%PDF-1.7\n1 0 obj\n<< /Length 999 >>\nstream\nq\nendstream\nendobj\n2 0 obj\n(two)\nendobj\n", "1 0 obj", ""},
        {"a stream of negative length",
         "%PDF-1.7\n1 0 obj\n<< /Length -4294967295 >>\nstream\nq\nendstream\nendobj\n2 0 obj\n(two)\nendobj\n",
         "1 0 obj", ""},
        {"a stream by a real length, cut to its integer part",
         "%PDF-1.7\n1 0 obj\n<< /Length " + std::to_string(stream_data.size()) + ".9 >>\nstream\n" + stream_data +
             "endstream\nendobj\n",
         "1 0 obj", "Q\nendstream\nendobj"},
        {"a stream whose length a later header holds",
         "%PDF-1.7\n1 0 obj\n<< /Length 9 0 R >>\nstream\n" + stream_data + "endstream\nendobj\n9 0 obj\n" +
             std::to_string(stream_data.size()) + "\nendobj\n",
         "1 0 obj", "Q\nendstream\nendobj"},
        // Unfiltered data are taken straight from the file: Ghostscript
        // reads a string left open at their end, or an inline image's
        // samples, on past them. Samples an image's dictionary sizes, and
        // filtered data, end where their length does.
        {"unfiltered data ending inside a string, to the endstream after it closes",
         "%PDF-1.7\n1 0 obj\n<< /Length 5 >>\nstream\n(a (b\nendstream\nendobj\n2 0 obj\n(two))) Tj\nendstream\nendobj\n"
         "3 0 obj\n(three)\nendobj\n",
         "1 0 obj", ") Tj\nendstream\nendobj"},
        {"unfiltered data ending inside a string, past a long string after it closes",
         "%PDF-1.7\n1 0 obj\n<< /Length 2 >>\nstream\n(a\nendstream\nendobj\n2 0 obj\n) (" + std::string(5000, 'x') +
             ") Tj\nendstream\nendobj\n3 0 obj\n(three)\nendobj\n",
         "1 0 obj", ") Tj\nendstream\nendobj"},
        {"unfiltered data ending inside a string that never closes",
         "%PDF-1.7\n1 0 obj\n<< /Length 5 >>\nstream\n(a (b\nendstream\nendobj\n2 0 obj\n(two))\nendobj\n", "1 0 obj",
         "(a (b\nendstream\nendobj"},
        {"unfiltered data ending inside an inline image",
         "%PDF-1.7\n1 0 obj\n<< /Length 32 >>\nstream\nBI /W 9 /H 1 /CS /G /BPC 8 ID xy\nendstream\nendobj\n"
         "2 0 obj\n(two)\nendobj\n",
         "1 0 obj", ""},
        {"unfiltered data with an inline image some reader may size otherwise",
         "%PDF-1.7\n1 0 obj\n<< /Length 40 >>\nstream\nBI /W 2 /W 9 /H 1 /CS /G /BPC 8 ID xy EI\nendstream\nendobj\n"
         "2 0 obj\n(two)\nendobj\n",
         "1 0 obj", ""},
        {"unfiltered data with an inline image its dictionary sizes",
         "%PDF-1.7\n1 0 obj\n<< /Length 35 >>\nstream\nBI /W 2 /H 1 /CS /G /BPC 8 ID (( EI\nendstream\nendobj\n"
         "2 0 obj\n(two)\nendobj\n",
         "1 0 obj", "EI\nendstream\nendobj"},
        // Ghostscript takes content through its filters from the file too,
        // without holding them to the length: a first filter whose data
        // have not ended reads on as far as its decoder goes.
        {"a Flate stream whose stored block runs past its data", filtered("FlateDecode", stored_past), "1 0 obj", ""},
        // zlib reads on after it: `endstream` and what follows decode as a
        // block until a distance reaches back past the start.
        // A reference may name any filter.
        {"a stream whose filter a reference names, its stored block running past its data",
         "%PDF-1.7\n1 0 obj\n<< /Length 9 /Filter 9 0 R >>\nstream\n" + stored_past +
             "\nendstream\nendobj\n9 0 obj\n/FlateDecode\nendobj\n",
         "1 0 obj", ""},
        {"a Flate stream that stops where a block does", filtered("FlateDecode", flushed), "1 0 obj",
         "endobj\n2 0 o"},
        {"RunLength data without their end", filtered("RunLengthDecode", "\x01" "ab"), "1 0 obj", ""},
        {"RunLength data to their end", filtered("RL", "\x01" "ab\x80"), "1 0 obj", "\x80\nendstream\nendobj"},
        {"ASCII85 data without their end, to the first byte it refuses", filtered("A85", "9jqo^"), "1 0 obj", "(tw"},
        {"unfiltered data with an inline image its filter's data end",
         "%PDF-1.7\n1 0 obj\n<< /Length 44 >>\nstream\nBI /W 2 /H 1 /CS /G /BPC 8 /F /RL ID \x01" "((\x80 EI\nendstream\nendobj\n"
         "2 0 obj\n(two)\nendobj\n",
         "1 0 obj", "EI\nendstream\nendobj"},
        // A JPEG decoder passes a segment by its length, an end mark in it
        // too.
        {"unfiltered data with an inline JPEG its end mark ends, past one in a comment",
         inline_jpeg(comment + scan + "\xFF\xD9 EI"), "1 0 obj", "EI\nendstream\nendobj"},
        {"unfiltered data with an inline JPEG that breaks off after an end mark in a comment",
         inline_jpeg(comment_ei + scan + "\nEI"), "1 0 obj", ""},
        // Content through an image filter may end its data anywhere.
        {"content through an image filter", filtered("DCT", std::string("\xFF\xD8\xFF\xD9", 4)), "1 0 obj", ""},
        {"content through an image filter after another",
         "%PDF-1.7\n1 0 obj\n<< /Length 1 /Filter [/AHx /CCF] >>\nstream\n>\nendstream\nendobj\n2 0 obj 2 endobj\n",
         "1 0 obj", ""},
        {"filtered data ending inside a string",
         "%PDF-1.7\n1 0 obj\n<< /Length 5 /Filter [/AHx] >>\nstream\n(a (b\nendstream\nendobj\n2 0 obj\n(two))\nendobj\n",
         "1 0 obj", "(a (b\nendstream\nendobj"},
        {"an object without endobj, to the next one", "%PDF-1.7\n1 0 obj\n(one)\n2 0 obj\n(two)\nendobj\n",
         "1 0 obj", "(two)\nendobj"},
        {"a dictionary that never closes", "%PDF-1.7\n1 0 obj\n<< /A [1 2\nendstream\n", "1 0 obj", ""},
        // A reader that ignores endobj reads on to close the value.
        {"a dictionary left open at its endobj",
         "%PDF-1.7\n1 0 obj\n<< /A << /B 1 >>\nendobj\n2 0 obj\n(two)\nendobj\n", "1 0 obj", ""},
        {"an array left open at its endobj", "%PDF-1.7\n1 0 obj\n[1 [2]\nendobj\n2 0 obj\n(two)\nendobj\n",
         "1 0 obj", ""},
        {"a stream inside a value", "%PDF-1.7\n1 0 obj\n[<< >> stream\nx\nendstream] endobj\n2 0 obj 3 endobj\n",
         "1 0 obj", ""},
        {"a header in a comment", "%PDF-1.7\n% 3 0 obj << /Type /XRef >> endobj\n", "3 0 obj", ">> endobj"},
        // Headers that readers rebuilding by tokens take.
        {"a header with a comment between its numbers", "%PDF-1.7\n4%c\n0 %c\nobj\n(x)\nendobj\n", "4%c",
         "(x)\nendobj"},
        // A `%` before the number on its line may stand in a string.
        {"a header after a % in a string on its number's line", "%PDF-1.7\n(%) 4\n0 obj\n(x)\nendobj\n", "4\n0",
         "(x)\nendobj"},
        {"a header after a % in a string and a comment", "%PDF-1.7\n(%) 4 %c\n0 obj\n(x)\nendobj\n", "4 %c",
         "(x)\nendobj"},
        {"a header whose number passes 32 bits", "%PDF-1.7\n4294967300 0 obj\n(x)\nendobj\n", "4294967300",
         "(x)\nendobj"},
        {"a header whose number passes 64 bits", "%PDF-1.7\n99999999999999999999 0 obj\n(x)\nendobj\n", "obj",
         "(x)\nendobj"},
        // Signs, leading zeros, a vertical tab, `obj` right after the
        // generation: each reader takes some of these.
        {"a header with signs", "%PDF-1.7\n+4 -0 obj\n(x)\nendobj\n", "+4", "(x)\nendobj"},
        {"a header with a sign after the number", "%PDF-1.7\n4-0 obj\n(x)\nendobj\n", "4-0", "(x)\nendobj"},
        {"a header with two signs and leading zeros", "%PDF-1.7\n004 --00 obj\n(x)\nendobj\n", "004", "(x)\nendobj"},
        {"a header with a vertical tab", "%PDF-1.7\n4 0\vobj\n(x)\nendobj\n", "4 0", "(x)\nendobj"},
        {"a header with obj right after the generation", "%PDF-1.7\n4 0obj\n(x)\nendobj\n", "4 0", "(x)\nendobj"},
        {"a trailer dictionary", "%PDF-1.7\ntrailer\n<< /Size 1 >>\n%%EOF\n", "trailer", "/Size 1 >>"},
        // Rows of 19 bytes take a count of 20-byte rows past the trailer
        // keyword: the table still reaches to its trailer's end.
        {"a table that startxref names",
         "%PDF-1.7\n1 0 obj null endobj\nxref\n0 2\n0000000000 65535 f\n0000000009 00000 n\ntrailer\n<< /Size 2 "
         ">>\nstartxref\n29\n%%EOF\n",
         "xref", "/Size 2 >>"},
        {"a table that /Prev names",
         "%PDF-1.7\nxref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 1 >>\n"
         "xref\n0 0\ntrailer\n<< /Size 1 /Prev 9 >>\nstartxref\n60\n%%EOF\n",
         "xref", "/Size 1 >>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = folivant::cos::as_bytes(c.file);
        const auto extents = file_extents(data, {}, {});
        ASSERT_TRUE(extents.has_value());
        const std::size_t begin = c.file.find(c.begin);
        ASSERT_NE(begin, std::string::npos);
        const auto found = extent_at(*extents, begin);
        ASSERT_TRUE(found.has_value());
        const std::size_t end = c.end.empty() ? c.file.size() : c.file.find(c.end, begin) + c.end.size();
        EXPECT_EQ(found->end, end) << c.file.substr(begin, found->end - begin);
    }
}

// Offsets the reader read at count with the blanks and comments before
// their headers; an object number the reader holds answers an indirect
// /Length no header of the file holds.
TEST(Extents, ReaderOffsetsAndHeldLengths) {
    const std::string data = "q\nendstream endobj\nQ\n";
    const std::string file = "%PDF-1.7\n1 0 obj\n<< /Length 7 0 R >>\nstream\n" + data + "endstream\nendobj\n";
    const auto bytes = folivant::cos::as_bytes(file);
    const std::uint64_t blanks_before = file.find("1 0 obj") - 1;
    const auto held = [&](std::uint32_t num) -> std::optional<std::int64_t> {
        if (num == 7) return static_cast<std::int64_t>(data.size());
        return std::nullopt;
    };
    const auto extents = file_extents(bytes, std::vector<std::uint64_t>{blanks_before}, held);
    ASSERT_TRUE(extents.has_value());
    ASSERT_EQ(extents->size(), 1u);
    EXPECT_EQ(extents->front().begin, file.find("1 0 obj"));
    EXPECT_EQ(extents->front().end, file.size() - 1);
    // Without it the reference leads nowhere, and so does one to a number
    // only a reader that cuts it to 32 bits takes for 7: the stream runs
    // to the end of the file. A header whose number a comment hides holds
    // the length, and so does a real; one a header holds after the reader's
    // must land as well.
    const auto unheld = file_extents(bytes, {}, {});
    ASSERT_TRUE(unheld.has_value());
    ASSERT_EQ(unheld->size(), 1u);
    EXPECT_EQ(unheld->front().end, file.size());
    const std::string length = std::to_string(data.size());
    const std::vector<std::pair<std::string, bool>> headers{
        {"7%c\n0 obj " + length + ".0", true}, {"4294967303 0 obj " + length, false}, {"7 0 obj " + length, true}};
    for (const auto& [header, lands] : headers) {
        const std::string hidden = file + header + " endobj\n";
        const auto extents = file_extents(folivant::cos::as_bytes(hidden), {}, {});
        ASSERT_TRUE(extents.has_value());
        ASSERT_EQ(extents->size(), 2u);
        EXPECT_EQ(extents->front().end, lands ? file.size() - 1 : hidden.size()) << header;
        const auto also_held = file_extents(folivant::cos::as_bytes(hidden), {}, [&](std::uint32_t num) {
            return num == 7 ? std::optional<std::int64_t>(3) : std::nullopt;
        });
        ASSERT_TRUE(also_held.has_value());
        EXPECT_EQ(also_held->front().end, hidden.size()) << header;
    }
}

}  // namespace
