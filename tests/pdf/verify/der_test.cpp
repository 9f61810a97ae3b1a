// The pieces the verifier reads signatures with: DER elements, object
// identifiers, integers, times, algorithm names and byte ranges.

#include <gtest/gtest.h>

#include <pthread.h>

#include <memory>

#include "parser/object.hpp"
#include "pdf/verify/algorithm_name.hpp"
#include "pdf/verify/ber.hpp"
#include "pdf/verify/cms.hpp"
#include "pdf/verify/der.hpp"
#include "pdf/verify/der_time.hpp"
#include "pdf/verify/verify.hpp"
#include "support/hex.hpp"

namespace {

using namespace folivant::pdf::verify;
using fvtest::hex;
using fvtest::unhex;

TEST(Der, LooseElements) {
    struct Case {
        const char* bytes;
        std::optional<std::string> content;  // hex, when the element reads
        const char* remaining = "";
    };
    const std::vector<Case> cases{
        {"", std::nullopt},
        {"30", std::nullopt},
        {"3000", ""},
        {"0402aabbcc", "aabb", "cc"},
        {"048102aabb", "aabb"},      // a long form that DER would not write
        {"04800000", std::nullopt},  // indefinite
        {"0485000000000100", std::nullopt},
        {"048200", std::nullopt},    // length bytes cut off
        {"0403aa", std::nullopt},
        {"0484ffffffff00", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto bytes = unhex(c.bytes);
        const auto tlv = read_tlv(bytes);
        ASSERT_EQ(tlv.has_value(), c.content.has_value());
        if (!tlv) continue;
        EXPECT_EQ(hex(tlv->content), *c.content);
        EXPECT_EQ(tlv->tag, bytes[0]);
        EXPECT_EQ(hex(tlv->remaining), c.remaining);
    }
}

TEST(Der, StrictElements) {
    const std::string long_content(2 * 128, 'a');
    struct Case {
        std::string bytes;
        bool reads;
    };
    const std::vector<Case> cases{
        {"0402aabb", true},
        {"048180" + long_content, true},
        {"048102aabb", false},               // long form for a short length
        {"04820080" + long_content, false},  // leading zero length byte
        {"1f0100", false},                   // a tag that takes more bytes
        {"0480aabb0000", false},
        {"0403aabb", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto bytes = unhex(c.bytes);
        folivant::cos::ByteView rest = bytes;
        EXPECT_EQ(der::next(rest).has_value(), c.reads);
    }
    const auto two = unhex("02010102017f");
    EXPECT_FALSE(der::only(two, der::integer));  // something left over
    EXPECT_EQ(der::elements(two)->size(), 2u);
    EXPECT_FALSE(der::elements(unhex("020101ff")));
}

TEST(Der, ContainerLengthsStayWithinTheBytes) {
    // Each container held in a buffer of exactly its size, so that a read
    // past it is caught by the address sanitizer.
    for (const char* text : {"30", "3037", "307f00", "30810100", "3081ff00", "3082ffff00", "3084ffffffff",
                             "3088ffffffffffffffff", "30800000"}) {
        SCOPED_TRACE(text);
        const auto bytes = unhex(text);
        const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        EXPECT_FALSE(cms::read_signed_data({exact.get(), bytes.size()}));
    }
}

// BER read as DER: lengths made definite and short, strings cut into
// pieces joined, everything else as it was.
TEST(Der, BerInDerForm) {
    struct Case {
        const char* ber;
        std::optional<std::string> der;  // none: unreadable; "=": the input is DER already
        std::size_t size = 0;            // input bytes taken, when not all of them
    };
    const std::vector<Case> cases{
        {"3003020101", "="},
        {"3000ff", "=", 2},
        {"30800201010000", "3003020101"},
        {"3080308000000000", "30023000"},
        {"308002010100000000", "3003020101", 7},           // zeros after the end
        {"048102aabb", "0402aabb"},                        // long form for a short length
        {"0484000000020a0b", "04020a0b"},                  // leading zero length bytes
        {"24800402aabb0401cc0000", "0403aabbcc"},          // a constructed OCTET STRING
        {"2480248004 01aa00000401bb0000", "0402aabb"},     // pieces of pieces
        {"2308030200aa030204b0", "030304aab0"},            // BIT STRING: the last piece's unused bits
        {"2308030204aa030200b0", std::nullopt},            // unused bits before the last piece
        {"2400", "0400"},
        {"24800c01aa0000", std::nullopt},                  // a piece of another type
        {"0c80aa0000", std::nullopt},                      // a primitive element of indefinite length
        {"2c800c02c3a90000", "0c02c3a9"},                  // UTF8String in pieces
        {"a080040100 0000", "a003040100"},                 // context tags keep their form
        {"a080248004010000000000", "a003040100"},
        {"1f81000100", "="},                               // a tag of two bytes
        {"30803080020101", std::nullopt},                  // end-of-contents missing
        {"308002010100", std::nullopt},
        {"30040000 0000", std::nullopt},                   // end-of-contents inside a definite length
        {"300430800000", "30023000"},
        {"300330800000", std::nullopt},                    // the inner end runs past the outer one
        {"3003020201", std::nullopt},
        {"30ff00", std::nullopt},
        {"0489010000000000000000", std::nullopt},          // a length past 64 bits
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ber);
        const auto bytes = unhex(c.ber);
        const auto read = ber::to_der(bytes);
        ASSERT_EQ(read.has_value(), c.der.has_value());
        if (!read) continue;
        EXPECT_EQ(read->size, c.size != 0 ? c.size : bytes.size());
        EXPECT_EQ(read->rewritten.has_value(), *c.der != "=");
        if (read->rewritten) {
            EXPECT_EQ(hex(*read->rewritten), hex(unhex(*c.der)));
        }
        // The end a span finds is the one the whole reading finds.
        EXPECT_EQ(ber::span(bytes)->size, read->size);
    }
}

// Indefinite lengths nested 200,000 deep, closed and left open, are read
// on a thread with 256 KiB of stack: nesting costs no stack.
TEST(Der, DeepBerNestingNeedsNoStack) {
    constexpr std::size_t depth = 200000;
    struct Job {
        folivant::cos::Bytes closed, open;
        bool closed_reads = false, open_refused = false, no_container = false, span_ends = false;
    } job;
    for (std::size_t i = 0; i < depth; ++i) job.closed.insert(job.closed.end(), {0x30, 0x80});
    job.closed.resize(job.closed.size() + 2 * depth, 0);
    job.open.assign(job.closed.begin(), job.closed.end() - 2);
    const auto body = [](void* arg) -> void* {
        auto& j = *static_cast<Job*>(arg);
        const auto read = ber::to_der(j.closed);
        j.closed_reads = read && read->size == j.closed.size() && read->rewritten;
        j.open_refused = !ber::to_der(j.open) && !ber::span(j.open);
        j.no_container = !cms::read_signed_data(j.closed) && !cms::read_signed_data(j.open);
        const auto span = ber::span(j.closed);
        j.span_ends = span && span->size == j.closed.size();
        return nullptr;
    };
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, body, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(job.closed_reads);
    EXPECT_TRUE(job.open_refused);
    EXPECT_TRUE(job.no_container);
    EXPECT_TRUE(job.span_ends);
}

TEST(Der, ObjectIdentifiersAndIntegers) {
    EXPECT_EQ(der::oid_text(unhex("608648016503040201")), "2.16.840.1.101.3.4.2.1");
    EXPECT_EQ(der::oid_text(unhex("2a864886f70d01010b")), "1.2.840.113549.1.1.11");
    EXPECT_EQ(der::oid_text(unhex("2b0e03021a")), "1.3.14.3.2.26");
    EXPECT_EQ(der::oid_text(unhex("8837")), "2.999");
    EXPECT_FALSE(der::oid_text(unhex("")));
    EXPECT_FALSE(der::oid_text(unhex("2a80")));    // unfinished arc
    EXPECT_FALSE(der::oid_text(unhex("2a8001")));  // padded arc
    EXPECT_FALSE(der::oid_text(unhex("2affffffffffffffffff7f")));  // wider than 64 bits

    EXPECT_TRUE(der::minimal_integer(unhex("01")));
    EXPECT_TRUE(der::minimal_integer(unhex("0080")));
    EXPECT_TRUE(der::minimal_integer(unhex("ff7f")));
    EXPECT_FALSE(der::minimal_integer(unhex("")));
    EXPECT_FALSE(der::minimal_integer(unhex("007f")));
    EXPECT_FALSE(der::minimal_integer(unhex("ff80")));
}

TEST(Der, Times) {
    struct Case {
        std::uint8_t tag;
        std::string text;
        std::optional<std::string> read;
    };
    const std::vector<Case> cases{
        {der::utc_time, "490101000000Z", "2049-01-01T00:00:00Z"},
        {der::utc_time, "500101000000Z", "1950-01-01T00:00:00Z"},
        {der::generalized_time, "20240229235959Z", "2024-02-29T23:59:59Z"},
        {der::generalized_time, "20230229000000Z", std::nullopt},  // no leap day
        {der::generalized_time, "21000229000000Z", std::nullopt},
        {der::generalized_time, "20000229000000Z", "2000-02-29T00:00:00Z"},
        {der::generalized_time, "20240101000000.5Z", std::nullopt},
        {der::generalized_time, "20240101240000Z", std::nullopt},
        {der::utc_time, "240101000000+0100", std::nullopt},
        {der::utc_time, "240101000000z", std::nullopt},
        {der::utc_time, "20240101000000Z", std::nullopt},  // the other type's length
        {der::utc_time, "24013100000 Z", std::nullopt},
        {der::octet_string, "240101000000Z", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const der::Element element{c.tag, folivant::cos::as_bytes(c.text), {}};
        const auto time = read_time(element);
        ASSERT_EQ(time.has_value(), c.read.has_value());
        if (time) {
            EXPECT_EQ(time_text(*time), *c.read);
        }
    }
}

TEST(Der, AlgorithmNames) {
    const std::string sha1 = "1.3.14.3.2.26", sha256 = "2.16.840.1.101.3.4.2.1", sha384 = "2.16.840.1.101.3.4.2.2";
    const std::string rsa = "1.2.840.113549.1.1.1", pss = "1.2.840.113549.1.1.10", ed25519 = "1.3.101.112";
    EXPECT_EQ(algorithm_name(sha256, rsa), "SHA256withRSA");
    EXPECT_EQ(algorithm_name(sha1, rsa), "SHA1withRSA");
    EXPECT_EQ(algorithm_name("1.2.3", rsa), "RSA");
    EXPECT_EQ(algorithm_name(sha384, pss), "SHA384withRSASSA-PSS");
    EXPECT_EQ(algorithm_name("1.2.3", pss), "RSASSA-PSS");
    EXPECT_EQ(algorithm_name(sha1, "1.2.840.113549.1.1.11"), "SHA256withRSA");  // the identifier names its digest
    EXPECT_EQ(algorithm_name(sha256, "1.2.840.10045.4.3.4"), "SHA512withECDSA");
    EXPECT_EQ(algorithm_name("2.16.840.1.101.3.4.2.3", ed25519), "SHA512with1.3.101.112");
    EXPECT_EQ(algorithm_name("", ed25519), ed25519);
}

TEST(Der, ByteRanges) {
    const auto range = [](const std::string& text) {
        folivant::parser::lexer::Lexer lexer{folivant::cos::as_bytes(text)};
        auto object = folivant::parser::object::parse_value(lexer);
        EXPECT_TRUE(object.has_value()) << text;
        return object ? byte_range_array(*object) : std::nullopt;
    };
    EXPECT_EQ(range("[0 10 20 30]"), (ByteRange{0, 10, 20, 30}));
    EXPECT_FALSE(range("[0 10 20]"));
    EXPECT_FALSE(range("[0 10 20 30 40]"));
    EXPECT_FALSE(range("[0 -1 20 30]"));
    EXPECT_FALSE(range("[0 10.0 20 30]"));
    EXPECT_FALSE(range("[0 10 20 3 0 R]"));
    EXPECT_FALSE(range("<< /A 1 >>"));
}

}  // namespace
