#include "parser/filters/filters.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "cos/bytes.hpp"
#include "support/hex.hpp"
#include "writer/flate.hpp"

using namespace folivant;
using namespace folivant::parser::filters;
using cos::object::Dict;
using cos::object::Name;
using fvtest::hex;
using fvtest::unhex;

namespace {

cos::Bytes b(std::string_view s) { return cos::to_bytes(s); }

// Decodes through a chain, filters given by name and each with its parameters.
parser::error::Result<cos::Bytes> chain(cos::ByteView data, std::vector<std::string> names,
                                        std::vector<std::optional<Dict>> params = {},
                                        std::size_t limit = max_output) {
    return apply_filters(data, names, params, limit);
}

std::string error_of(const parser::error::Result<cos::Bytes>& r) {
    return r ? std::string("(no error)") : r.error().message();
}

// Raw deflate data of `data`, ended with a final block or not.
cos::Bytes raw_deflate(cos::ByteView data, int flush = Z_FINISH) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    cos::Bytes out(deflateBound(&z, data.size()) + 16);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Packs LZW codes, most significant bit first, at the widths the decoder
// uses with EarlyChange 1 (enough for short code lists).
cos::Bytes pack_codes(const std::vector<unsigned>& codes, unsigned width = 9) {
    cos::Bytes out;
    std::uint32_t acc = 0;
    unsigned bits = 0;
    for (const unsigned c : codes) {
        acc = (acc << width) | c;
        bits += width;
        while (bits >= 8) {
            out.push_back(static_cast<std::uint8_t>(acc >> (bits - 8)));
            bits -= 8;
        }
    }
    if (bits > 0) out.push_back(static_cast<std::uint8_t>(acc << (8 - bits)));
    return out;
}

std::string sample_text(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; s.size() < n; ++i) s += "line " + std::to_string(i * 7919 % 1000) + " of the sample\n";
    s.resize(n);
    return s;
}

}  // namespace

TEST(FilterChain, NamesAndImageFilters) {
    const cos::Bytes jpeg = b("\xFF\xD8 not really a jpeg");
    const cos::Bytes flated = writer::flate_encode(jpeg);
    EXPECT_EQ(*chain(jpeg, {}), jpeg);
    EXPECT_EQ(*chain(flated, {"FlateDecode", "DCTDecode"}), jpeg);
    EXPECT_EQ(*chain(flated, {"DCTDecode", "FlateDecode"}), flated);
    // The abbreviation DCT ends a chain like DCTDecode.
    EXPECT_EQ(*chain(flated, {"Fl", "DCT"}), jpeg);
    EXPECT_EQ(*chain(jpeg, {"DCT", "Bogus"}), jpeg);
    for (const char* image : {"JPXDecode", "JBIG2Decode", "CCITTFaxDecode"}) {
        EXPECT_EQ(*chain(flated, {image, "FlateDecode"}), flated) << image;
    }
    EXPECT_EQ(error_of(chain(jpeg, {"CCF"})), "filter error: unsupported filter /CCF");
    EXPECT_EQ(error_of(chain(jpeg, {"Crypt"})), "filter error: unsupported filter /Crypt");
    EXPECT_EQ(error_of(chain(jpeg, {"AHx", "x\xFFy"})), "filter error: unsupported filter /x\xEF\xBF\xBDy");
    EXPECT_EQ(error_of(chain(jpeg, {"flatedecode"})), "filter error: unsupported filter /flatedecode");
}

TEST(FilterChain, ShortNamesAndSteps) {
    const cos::Bytes text = b("Hello, filters");
    EXPECT_EQ(*chain(b("48656C6C6F2C2066696C74657273>"), {"AHx"}), text);
    EXPECT_EQ(*chain(b("48656C6C6F2C2066696C74657273"), {"ASCIIHexDecode"}), text);
    EXPECT_EQ(*chain(b("<~87cURD_*#TDfTZ)~>"), {"A85"}), b("Hello, world"));
    EXPECT_EQ(*chain(unhex("02 41 42 43 FE 44 80"), {"RL"}), unhex("41 42 43 44 44 44"));
    EXPECT_EQ(*chain(unhex("80 0B 60 50 22 0C 0C 85 01"), {"LZW"}), unhex("2D 2D 2D 2D 2D 41 2D 2D 2D 42"));
    // Hexadecimal text of flate data: two steps.
    std::string hexed;
    for (const std::uint8_t x : writer::flate_encode(text)) {
        static constexpr char d[] = "0123456789abcdef";
        hexed += d[x >> 4];
        hexed += d[x & 15];
        hexed += ' ';
    }
    EXPECT_EQ(*chain(b(hexed), {"ASCIIHexDecode", "FlateDecode"}), text);
}

TEST(FilterChain, ParametersByPosition) {
    // Rows of 2 bytes under the Up predictor: 1 2 | 1 1 -> 1 2 | 2 3.
    const cos::Bytes rows = unhex("02 01 02 02 01 01");
    const Dict png = Dict().with("Predictor", 12).with("Columns", 2);
    const cos::Bytes flated = writer::flate_encode(rows);
    const std::string hexed = hex(flated);
    EXPECT_EQ(*chain(b(hexed), {"AHx", "Fl"}, {std::nullopt, png}), unhex("01 02 02 03"));
    // Parameters meant for the first filter do not reach the second.
    EXPECT_EQ(*chain(b(hexed), {"AHx", "Fl"}, {png}), rows);
    // Parameters beyond the filters are ignored.
    EXPECT_EQ(*chain(flated, {"Fl"}, {png, png, std::nullopt}), unhex("01 02 02 03"));
}

TEST(FilterChain, WholeChainIsBounded) {
    // Four RunLength steps turn two bytes into 33 MB; a fifth would ask for
    // 2 GB and stops at the limit.
    const cos::Bytes seed = unhex("81 81");
    const auto four = chain(seed, {"RL", "RL", "RL", "RL"});
    ASSERT_TRUE(four.has_value());
    EXPECT_EQ(four->size(), 128u * 64 * 64 * 64);
    EXPECT_EQ(error_of(chain(seed, {"RL", "RL", "RL", "RL", "RL"})),
              "filter error: run length output exceeds size limit");
    // Steps that each stay below the limit still count together.
    const cos::Bytes text = b(sample_text(1000));
    const std::string hexed = hex(text);
    EXPECT_TRUE(chain(b(hexed), {"AHx"}, {}, 1000).has_value());
    EXPECT_EQ(error_of(chain(b(hexed + hexed), {"AHx", "RL"}, {}, 2100)),
              "filter error: filter chain output exceeds size limit");
}

TEST(Flate, ZlibRawAndEmpty) {
    const cos::Bytes text = b(sample_text(50000));
    EXPECT_EQ(*flate_decode(writer::flate_encode(text)), text);
    EXPECT_EQ(*flate_decode(raw_deflate(text)), text);
    EXPECT_EQ(*flate_decode(cos::Bytes()), cos::Bytes());
    // A well-formed zlib stream of nothing is empty data.
    EXPECT_EQ(*flate_decode(writer::flate_encode(cos::Bytes())), cos::Bytes());
    EXPECT_EQ(*flate_decode(raw_deflate(cos::Bytes())), cos::Bytes());
    EXPECT_EQ(*chain(cos::Bytes(), {"FlateDecode"}), cos::Bytes());
}

TEST(Flate, TolerantEndings) {
    const cos::Bytes text = b(sample_text(100000));
    cos::Bytes zlib = writer::flate_encode(text);
    // Cut short: the bytes decoded before the cut.
    const cos::Bytes cut(zlib.begin(), zlib.begin() + static_cast<std::ptrdiff_t>(zlib.size() / 2));
    const auto partial = flate_decode(cut);
    ASSERT_TRUE(partial.has_value());
    EXPECT_GT(partial->size(), 1000u);
    EXPECT_LT(partial->size(), text.size());
    EXPECT_TRUE(std::equal(partial->begin(), partial->end(), text.begin()));
    const auto raw_partial = flate_decode(raw_deflate(text, Z_SYNC_FLUSH));
    ASSERT_TRUE(raw_partial.has_value());
    EXPECT_EQ(*raw_partial, text);
    // Bytes after the end of the compressed data are ignored.
    cos::Bytes trailing = zlib;
    cos::append(trailing, "\r\ngarbage after the stream");
    EXPECT_EQ(*flate_decode(trailing), text);
    // A wrong checksum keeps the data, as does a checksum cut off.
    cos::Bytes bad_sum = zlib;
    bad_sum.back() ^= 0x55;
    EXPECT_EQ(*flate_decode(bad_sum), text);
    EXPECT_EQ(*flate_decode(cos::ByteView(zlib).first(zlib.size() - 2)), text);
}

TEST(Flate, Errors) {
    EXPECT_EQ(error_of(flate_decode(b("this is not deflate data"))), "filter error: flate: corrupt deflate stream");
    cos::Bytes zlib = writer::flate_encode(b(sample_text(5000)));
    for (std::size_t i = 10; i < 40; ++i) zlib[i] ^= 0xA5;
    EXPECT_EQ(error_of(flate_decode(zlib)), "filter error: flate: corrupt deflate stream");
    // The limit bounds the output exactly.
    const cos::Bytes text = b(sample_text(4000));
    const cos::Bytes packed = writer::flate_encode(text);
    EXPECT_EQ(*flate_decode(packed, 4000), text);
    EXPECT_EQ(error_of(flate_decode(packed, 3999)), "filter error: flate output exceeds size limit");
    EXPECT_EQ(error_of(flate_decode(raw_deflate(text), 3999)), "filter error: flate output exceeds size limit");
    EXPECT_EQ(error_of(chain(packed, {"Fl"}, {}, 3999)), "filter error: flate output exceeds size limit");
}

TEST(Flate, BombStopsAtOneGibibyte) {
    // 1025 copies of one flushed deflate block of 1 MiB of zeros: about
    // 1 MB of input asking for 1025 MiB of output.
    const cos::Bytes mib(1 << 20, 0);
    const cos::Bytes block = raw_deflate(mib, Z_FULL_FLUSH);
    cos::Bytes bomb = unhex("78 9C");
    for (int i = 0; i < 1025; ++i) cos::append(bomb, block);
    cos::append(bomb, unhex("03 00"));
    EXPECT_EQ(error_of(flate_decode(bomb)), "filter error: flate output exceeds size limit");
}

TEST(Lzw, Decodes) {
    const cos::Bytes iso = unhex("80 0B 60 50 22 0C 0C 85 01");
    const cos::Bytes expected = unhex("2D 2D 2D 2D 2D 41 2D 2D 2D 42");
    EXPECT_EQ(*lzw_decode(iso, 1), expected);
    EXPECT_EQ(*lzw_decode(iso, 0), expected);
    // Without a clear code at the start, and without an end code.
    EXPECT_EQ(*lzw_decode(pack_codes({45, 258, 258, 65, 259, 66}), 1), expected);
    // A code not yet in the table repeats the previous string and its first byte.
    EXPECT_EQ(*lzw_decode(pack_codes({65, 258}), 1), b("AAA"));
    // An impossible first code stops; so does the end code.
    EXPECT_EQ(*lzw_decode(pack_codes({300, 65}), 1), cos::Bytes());
    EXPECT_EQ(*lzw_decode(pack_codes({65, 257, 66}), 1), b("A"));
    // So does a code past the one the table is about to add, as readers
    // stop there: after A and B, 258 is AB, 259 the next, 260 impossible.
    EXPECT_EQ(*lzw_decode(pack_codes({65, 66, 260, 67}), 1), b("AB"));
    // A clear code resets the table: 258 is AB before and BC after.
    EXPECT_EQ(*lzw_decode(pack_codes({65, 66, 258, 256, 66, 67, 258}), 1), b("ABABBCBC"));
    EXPECT_EQ(*lzw_decode(cos::Bytes(), 1), cos::Bytes());
}

TEST(Lzw, EarlyChangeParameterAndLimit) {
    // 254 literal codes fill the table to 511 entries: with EarlyChange 1 the
    // next code is 10 bits wide, with EarlyChange 0 still 9.
    std::vector<unsigned> codes;
    for (unsigned i = 0; i < 254; ++i) codes.push_back(i % 26 + 'a');
    // Append code 'Z' in 10 bits (early) or 9 bits (late) after 254 * 9 bits.
    const auto with_tail = [&](unsigned width) {
        const std::vector<unsigned>& all = codes;
        cos::Bytes packed;
        std::uint64_t acc = 0;
        unsigned bits = 0;
        for (std::size_t i = 0; i <= all.size(); ++i) {
            const unsigned w = i < all.size() ? 9 : width;
            acc = (acc << w) | (i < all.size() ? all[i] : 'Z');
            bits += w;
            while (bits >= 8) {
                packed.push_back(static_cast<std::uint8_t>(acc >> (bits - 8)));
                bits -= 8;
            }
        }
        if (bits > 0) packed.push_back(static_cast<std::uint8_t>(acc << (8 - bits)));
        return packed;
    };
    std::string letters;
    for (unsigned i = 0; i < 254; ++i) letters += static_cast<char>(i % 26 + 'a');
    EXPECT_EQ(*chain(with_tail(10), {"LZWDecode"}), b(letters + "Z"));
    const Dict late = Dict().with("EarlyChange", 0);
    EXPECT_EQ(*chain(with_tail(9), {"LZWDecode"}, {late}), b(letters + "Z"));
    // Any value other than 0, or none that is an integer, means 1.
    EXPECT_EQ(*chain(with_tail(10), {"LZW"}, {Dict().with("EarlyChange", 7)}), b(letters + "Z"));
    EXPECT_EQ(*chain(with_tail(10), {"LZW"}, {Dict().with("EarlyChange", Name("No"))}), b(letters + "Z"));

    EXPECT_EQ(error_of(lzw_decode(pack_codes({65, 258, 259, 260}), 1, 5)),
              "filter error: lzw output exceeds size limit");
    EXPECT_EQ(lzw_decode(pack_codes({65, 258, 259}), 1, 6)->size(), 6u);
}

TEST(AsciiFilters, Hex) {
    EXPECT_EQ(*ascii_hex_decode(b("61 62 6>")), unhex("61 62 60"));
    EXPECT_EQ(*ascii_hex_decode(b("6\n1\t6 2")), b("ab"));
    EXPECT_EQ(*ascii_hex_decode(b("4x1zz42>4344")), b("AB"));
    EXPECT_EQ(*ascii_hex_decode(b("")), cos::Bytes());
    EXPECT_EQ(*ascii_hex_decode(b(">41")), cos::Bytes());
    EXPECT_EQ(*ascii_hex_decode(b("aBcD")), unhex("AB CD"));
    EXPECT_EQ(error_of(ascii_hex_decode(b("414243"), 2)), "filter error: asciihex output exceeds size limit");
    EXPECT_EQ(error_of(ascii_hex_decode(b("41424"), 2)), "filter error: asciihex output exceeds size limit");
}

TEST(AsciiFilters, Base85) {
    EXPECT_EQ(*ascii85_decode(b("<~:ddco~>")), unhex("50 44 46 73"));
    EXPECT_EQ(*ascii85_decode(b("<~:ddb~>")), unhex("50 44 46"));
    EXPECT_EQ(*ascii85_decode(b(":ddco:~>")), unhex("50 44 46 73"));  // a single leftover digit adds nothing
    EXPECT_EQ(*ascii85_decode(b("<~z@:E_Wz~>")), b(std::string("\0\0\0\0abcd\0\0\0\0", 12)));
    EXPECT_EQ(*ascii85_decode(b(":dzdco")), unhex("50 44 46 73"));  // 'z' inside a group is skipped
    EXPECT_EQ(*ascii85_decode(b(" :d\nd\tco ~ :ddco")), unhex("50 44 46 73"));
    EXPECT_EQ(*ascii85_decode(b("uuuuu")), unhex("08 78 0E C4"));  // an overlong group wraps
    EXPECT_EQ(*ascii85_decode(b("<~~>")), cos::Bytes());
    EXPECT_EQ(*ascii85_decode(b("<")), cos::Bytes());
    EXPECT_EQ(error_of(ascii85_decode(b("zz"), 7)), "filter error: ascii85 output exceeds size limit");
    EXPECT_EQ(error_of(ascii85_decode(b(":ddco:dd"), 5)), "filter error: ascii85 output exceeds size limit");
}

TEST(RunLength, Decodes) {
    EXPECT_EQ(*run_length_decode(unhex("02 41 42 43 FE 44 80")), unhex("41 42 43 44 44 44"));
    EXPECT_EQ(*run_length_decode(unhex("80 02 41 42 43")), cos::Bytes());
    EXPECT_EQ(*run_length_decode(unhex("05 41 42")), unhex("41 42"));   // a literal run cut short
    EXPECT_EQ(*run_length_decode(unhex("00 41 FF")), unhex("41"));      // a repeat without its byte
    EXPECT_EQ(run_length_decode(unhex("81 7A"))->size(), 128u);
    EXPECT_EQ(*run_length_decode(cos::Bytes()), cos::Bytes());
    EXPECT_EQ(error_of(run_length_decode(unhex("81 7A"), 127)), "filter error: run length output exceeds size limit");
    EXPECT_EQ(error_of(run_length_decode(unhex("03 41 42 43 44"), 3)), "filter error: run length output exceeds size limit");
}

TEST(Predictor, PngRowTypes) {
    const Dict params = Dict().with("Predictor", 15).with("Columns", 3);
    const cos::Bytes encoded = unhex(
        "01 01 02 03 "   // Sub
        "02 01 01 01 "   // Up
        "03 0A 0A 0A "   // Average
        "04 01 01 01 "   // Paeth
        "07 05 05 05 "   // unknown type: unchanged
        "00 09 08 07 "   // None
        "01 C8 64 00 "); // Sub wraps modulo 256
    EXPECT_EQ(*predictor_decode(encoded, &params),
              unhex("01 03 06 02 04 07 0B 11 16 0C 12 17 05 05 05 09 08 07 C8 2C 2C"));
    // The average is taken without overflow: (200 + 250) / 2 = 225.
    const Dict one = Dict().with("Predictor", 10).with("Columns", 2);
    EXPECT_EQ(*predictor_decode(unhex("00 00 FA 03 C8 00"), &one), unhex("00 FA C8 E1"));
}

TEST(Predictor, PngShapes) {
    // Colors 3, Columns 2 and no BitsPerComponent: pieces of 7 bytes.
    const Dict params = Dict().with("Predictor", 12).with("Colors", 3).with("Columns", 2);
    const cos::Bytes full = unhex("00 01 02 03 04 05 06");
    cos::Bytes tail4 = full;
    cos::append(tail4, unhex("02 01 01 01"));
    EXPECT_EQ(*predictor_decode(tail4, &params), unhex("01 02 03 04 05 06 02 03 04 04 05 06"));
    cos::Bytes tail1 = full;
    tail1.push_back(0x02);
    EXPECT_EQ(*predictor_decode(tail1, &params), unhex("01 02 03 04 05 06"));
    // Sixteen-bit samples: two bytes per pixel.
    const Dict wide = Dict().with("Predictor", 11).with("BitsPerComponent", 16).with("Columns", 2);
    EXPECT_EQ(*predictor_decode(unhex("01 01 02 03 04"), &wide), unhex("01 02 04 06"));
    // One-bit samples: a row of 16 columns is two bytes, one byte per pixel.
    const Dict bits = Dict().with("Predictor", 11).with("BitsPerComponent", 1).with("Columns", 16);
    EXPECT_EQ(*predictor_decode(unhex("01 0F 01"), &bits), unhex("0F 10"));
    const Dict zero_bits = Dict().with("Predictor", 11).with("BitsPerComponent", 0).with("Columns", 16);
    EXPECT_EQ(*predictor_decode(unhex("01 0F 01"), &zero_bits), unhex("0F 10"));
    // BitsPerComponent that is not an integer counts as 8.
    const Dict named = Dict().with("Predictor", 11).with("BitsPerComponent", Name("x")).with("Columns", 2);
    EXPECT_EQ(*predictor_decode(unhex("01 0F 01"), &named), unhex("0F 10"));
}

TEST(Predictor, Tiff) {
    const Dict params = Dict().with("Predictor", 2).with("Colors", 2).with("Columns", 3);
    EXPECT_EQ(*predictor_decode(unhex("01 02 01 01 01 01 05 05 01"), &params),
              unhex("01 02 02 03 03 04 05 05 06"));
    const Dict four = Dict().with("Predictor", 2).with("BitsPerComponent", 4).with("Columns", 4);
    EXPECT_EQ(*predictor_decode(unhex("01 02 03"), &four), unhex("01 02 03"));
}

TEST(Predictor, DataLeftAlone) {
    const cos::Bytes data = unhex("01 02 03 04 05");
    EXPECT_EQ(*predictor_decode(data, nullptr), data);
    for (const Dict& params : {Dict(), Dict().with("Predictor", 1), Dict().with("Predictor", Name("PNG")),
                               Dict().with("Predictor", 12).with("Columns", 100),
                               Dict().with("Predictor", 12).with("Colors", std::int64_t{1} << 62),
                               Dict().with("Predictor", 12).with("Colors", 1 << 30).with("Columns", 1 << 30)}) {
        EXPECT_EQ(*predictor_decode(data, &params), data) << cos::as_text(cos::object::Object(params).to_bytes());
    }
    const Dict params = Dict().with("Predictor", 12).with("Columns", 4);
    EXPECT_EQ(error_of(predictor_decode(unhex("00 01 02 03 04 00 01"), &params, 7)),
              "filter error: predictor output exceeds size limit");
    EXPECT_EQ(predictor_decode(unhex("00 01 02 03 04 00 01"), &params, 8)->size(), 8u);
}
