// The small pieces of signing: the appearance stream, the DER writer, the
// startxref search and the conversion of the host's options.

#include <gtest/gtest.h>

#include <string>

#include "ffi/sign_options.hpp"
#include "pdf/sign/appearance.hpp"
#include "pdf/sign/der.hpp"
#include "pdf/sign/incremental.hpp"
#include "support/hex.hpp"

namespace {

using namespace folivant;
using namespace folivant::pdf::sign;

// Copies the bytes into a string so content streams compare as text.
std::string text_of(const cos::Bytes& b) { return std::string(b.begin(), b.end()); }

// In the second case a 100 by 100 picture in a 200 by 50 box scales to 50 and is centred at (200 -
// 50) / 2 = 75. Parentheses are escaped, and an empty line still writes () Tj. A character with no
// single-byte form becomes ?, and T* separates lines. In the third case the zero-width picture is
// dropped, and height -20 gives -20.80 with the first line at -33.00.
TEST(SignatureAppearance, ContentStreams) {
    // The border is inset by half the 0.8 line width, so a 200 by 50 box strokes 0.4 0.4 199.20
    // 49.20. The first line starts 13 below the top, at 37.00.
    EXPECT_EQ(text_of(appearance_content({}, 200, 50, std::nullopt)),
              "q\n0.4 0.4 0.4 RG 0.8 w 0.4 0.4 199.20 49.20 re S\nBT\n/Helv 9 Tf 11.700000000000001 TL 0 0 0 rg\n"
              "4 37.00 Td\nET\nQ\n");
    // Centred at the largest size that keeps the aspect ratio.
    EXPECT_EQ(text_of(appearance_content({"a(b)c\xE2\x82\xAC", "", "\xC5\x82"}, 200, 50, std::pair{100.0, 100.0})),
              "q\nq 50.00 0 0 50.00 75.00 0.00 cm /SigImg Do Q\n0.4 0.4 0.4 RG 0.8 w 0.4 0.4 199.20 49.20 re S\n"
              "BT\n/Helv 9 Tf 11.700000000000001 TL 0 0 0 rg\n4 37.00 Td\n(a\\(b\\)c\x80) Tj\nT*\n() Tj\nT*\n(?) Tj\n"
              "ET\nQ\n");
    // A picture without area is left out; a negative box is taken as given.
    EXPECT_EQ(text_of(appearance_content({}, 10, -20, std::pair{0.0, 5.0})),
              "q\n0.4 0.4 0.4 RG 0.8 w 0.4 0.4 9.20 -20.80 re S\nBT\n/Helv 9 Tf 11.700000000000001 TL 0 0 0 rg\n"
              "4 -33.00 Td\nET\nQ\n");
}

TEST(SignatureAppearance, PicturesAreRecognisedByTheirFirstBytes) {
    // A JPEG is taken by its headers alone: 3 x 2, one component.
    const cos::Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 8, 0, 2, 0, 3, 1, 1, 0x11, 0, 0xFF, 0xD9};
    // The bytes come back unchanged and marked for DCT decoding, with the size taken from the
    // frame header. GIF, a damaged PNG and empty input give no picture.
    const auto picture = decode_signature_image(jpeg);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 3u);
    EXPECT_EQ(picture->height, 2u);
    EXPECT_EQ(picture->filter, images::Filter::DctDecode);
    EXPECT_EQ(picture->data, jpeg);
    EXPECT_FALSE(decode_signature_image(cos::to_bytes("GIF89a")).has_value());
    EXPECT_FALSE(decode_signature_image(cos::to_bytes("\x89PNG damaged")).has_value());
    EXPECT_FALSE(decode_signature_image({}).has_value());
}

TEST(DerWriter, LengthsOidsAndHeaders) {
    EXPECT_EQ(fvtest::hex(tlv(0x04, cos::Bytes(3, 0xAA))), "0403aaaaaa");
    // 200 needs the long form: 0x81, then one length byte, c8. Likewise 300 (0x012c) takes 0x82
    // and two bytes.
    const auto long_form = tlv(0x04, cos::Bytes(200, 0));
    EXPECT_EQ(fvtest::hex(cos::ByteView(long_form).first(3)), "0481c8");
    const auto two_bytes = tlv(0x04, cos::Bytes(300, 0));
    EXPECT_EQ(fvtest::hex(cos::ByteView(two_bytes).first(4)), "0482012c");
    EXPECT_EQ(fvtest::hex(der_uint(1)), "020101");
    // 128 gains a leading zero byte so its top bit does not read as a sign. Zero still takes one
    // content byte.
    EXPECT_EQ(fvtest::hex(der_uint(128)), "02020080");
    EXPECT_EQ(fvtest::hex(der_uint(0)), "020100");
    // SET OF orders its members by encoding, so the 02 element precedes the 04 one; 06 is their
    // joined length.
    EXPECT_EQ(fvtest::hex(set_of({cos::Bytes{0x04, 0x01, 0x02}, cos::Bytes{0x02, 0x01, 0x05}})), "3106020105040102");

    // The first two arcs share one byte: 40 × 1 + 2 = 42 = 0x2a.
    EXPECT_EQ(fvtest::hex(*der_oid("1.2.840.113549.1.7.2")), "06092a864886f70d010702");
    // Here 80 + 999 = 1079 = 8 × 128 + 55, written in base 128 as 88 37, where the 0x80 bit marks
    // a byte that continues.
    EXPECT_EQ(fvtest::hex(*der_oid("2.999.3")), "0603883703");
    // Refused: empty or single-arc input, empty arcs, letters, a minus sign, a first arc above 2,
    // and a second arc of 40 under first arc 1.
    for (const char* bad : {"", "1", "1.", "a.b", "3.1", "1.40", "1.2.-3", "1..2"}) {
        EXPECT_FALSE(der_oid(bad).has_value()) << bad;
    }

    const auto header = der_header(two_bytes);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->header_len, 4u);
    EXPECT_EQ(header->tag, 0x04);
    EXPECT_EQ(header->content_len, 300u);
    // Refused: a missing length byte, the indefinite form 0x80, five length bytes, and two length
    // bytes announced with only one present.
    EXPECT_FALSE(der_header(cos::Bytes{0x30}).has_value());
    EXPECT_FALSE(der_header(cos::Bytes{0x30, 0x80}).has_value());
    EXPECT_FALSE(der_header(cos::Bytes{0x30, 0x85, 1, 1, 1, 1, 1}).has_value());
    EXPECT_FALSE(der_header(cos::Bytes{0x30, 0x82, 1}).has_value());
}

TEST(IncrementalUpdate, StartxrefIsTheLastOne) {
    // Of two startxref keywords the last counts. The CRLF and space before the number are skipped.
    EXPECT_EQ(find_startxref(cos::to_bytes("startxref\n12\n%%EOF\nstartxref\r\n 345\n%%EOF")), 345u);
    EXPECT_FALSE(find_startxref(cos::to_bytes("startxref\n%%EOF")).has_value());
    // A 23-digit number, beyond 64 bits, is refused.
    EXPECT_FALSE(find_startxref(cos::to_bytes("startxref 99999999999999999999999")).has_value());
    EXPECT_FALSE(find_startxref(cos::to_bytes("no keyword")).has_value());
}

TEST(SignOptionsRecord, ConversionFromTheHost) {
    // CRLF and LF both end a line, a final newline adds no empty line, an inner empty line is
    // kept, and an empty string gives no lines.
    EXPECT_EQ(pdf_ffi::signing::split_lines("first\r\nsecond\n"), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(pdf_ffi::signing::split_lines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(pdf_ffi::signing::split_lines("").empty());

    const auto defaults = pdf_ffi::signing::sign_options(nullptr);
    EXPECT_FALSE(defaults.reserve.has_value());
    EXPECT_EQ(defaults.certify, no_certification);
    EXPECT_FALSE(defaults.pades || defaults.visible || defaults.policy);

    const std::uint8_t hash[] = {1, 2, 3};
    pdf_sign_options record{};
    // A reason that is not valid UTF-8 is dropped, while the valid name is kept.
    record.reason = "\xFF not UTF-8";
    record.name = "Name";
    // certify 4 gives no certification. A hash without an OID gives no policy, and with visible 0
    // the text is ignored.
    record.certify = 4;
    record.policy_hash = hash;
    record.policy_hash_len = 3;
    record.visible = 0;
    record.text = "ignored";
    auto options = pdf_ffi::signing::sign_options(&record);
    EXPECT_FALSE(options.reason.has_value());
    EXPECT_EQ(options.name, "Name");
    EXPECT_EQ(options.certify, no_certification);
    EXPECT_FALSE(options.policy.has_value());  // no OID: no policy
    EXPECT_FALSE(options.visible.has_value());

    // Here certify 2 becomes 1, and an OID without a hash gives a policy with an empty hash. With
    // visible 1 the text splits into lines and the page is kept.
    record.certify = 2;
    record.reserve = 100;
    record.policy_oid = "1.2.3";
    record.policy_hash = nullptr;
    record.visible = 1;
    record.page = 4;
    record.text = "one\r\ntwo\n";
    options = pdf_ffi::signing::sign_options(&record);
    EXPECT_EQ(options.certify, 1);
    EXPECT_EQ(options.reserve, 100u);
    ASSERT_TRUE(options.policy.has_value());
    EXPECT_TRUE(options.policy->hash.empty());
    ASSERT_TRUE(options.visible.has_value());
    EXPECT_EQ(options.visible->lines, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(options.visible->page, 4u);
    EXPECT_FALSE(options.visible->image.has_value());
}

}  // namespace
