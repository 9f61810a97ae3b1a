/*
 * Tests the helpers behind the C interface: the error slot, guards, checked UTF-8 strings, buffers
 * and JSON. The last-error slot is kept per thread and survives successful calls, while guards
 * turn any thrown value into status 5 with a stored message. Strings are checked for strict UTF-8,
 * and output buffers are handed out in a form that pdf_buffer_free releases. JSON escaping, number
 * formatting and the chained writer are checked against exact strings.
 */
#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <stdexcept>
#include <thread>

#include "ffi/convert.hpp"
#include "ffi/guard.hpp"
#include "ffi/json.hpp"
#include "ffi/last_error.hpp"
#include "folivant.h"

using namespace folivant::pdf_ffi;

namespace {

std::string last() {
    const char* m = pdf_last_error_message();
    return m ? m : "<none>";
}

}  // namespace

TEST(LastError, PerThreadAndStable) {
    set_last_error("first failure");
    EXPECT_EQ(last(), "first failure");
    // Reading the message twice returns the same pointer, so a pointer the caller holds stays
    // valid between reads.
    EXPECT_EQ(pdf_last_error_message(), pdf_last_error_message());

    std::string seen_on_other = "unset";
    std::thread t([&] {
        // The new thread starts with an empty slot, and what it sets never reaches this thread.
        seen_on_other = last();
        set_last_error("other thread");
    });
    t.join();
    EXPECT_EQ(seen_on_other, "<none>");
    EXPECT_EQ(last(), "first failure");

    // A call that succeeds, like pdf_version, leaves the earlier message in place.
    EXPECT_STREQ(pdf_version(), "0.4.8");
    EXPECT_EQ(last(), "first failure");
    clear_last_error();
    EXPECT_EQ(pdf_last_error_message(), nullptr);
}

TEST(LastError, NulByteBecomesError) {
    // A message with an embedded NUL cannot be handed out as a C string, so it is replaced by
    // "error".
    set_last_error(std::string("bad\0text", 8));
    EXPECT_EQ(last(), "error");
}

TEST(Guard, ContainsEveryFailure) {
    auto throws_logic = [] () -> std::int32_t { throw std::logic_error("index outside a table"); };
    auto throws_alloc = [] () -> std::int32_t { throw std::bad_alloc(); };
    auto throws_int = [] () -> std::int32_t { throw 42; };
    // Any thrown type, including a non-exception int, gives status 5. A value that is returned
    // normally passes through unchanged.
    EXPECT_EQ(guard(throws_logic), 5);
    EXPECT_EQ(last(), "panic caught at FFI boundary");
    clear_last_error();
    EXPECT_EQ(guard(throws_alloc), 5);
    EXPECT_EQ(guard(throws_int), 5);
    EXPECT_EQ(guard([] { return std::int32_t{0}; }), 0);

    // guard_handle returns null and stores the message it was given.
    int* handle = guard_handle("panic while creating document", []() -> int* { throw std::runtime_error("x"); });
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(last(), "panic while creating document");

    clear_last_error();
    // A failure while releasing is swallowed and leaves no message.
    guard_release([] { throw std::runtime_error("while releasing"); });
    EXPECT_EQ(pdf_last_error_message(), nullptr);
}

TEST(Convert, CStrings) {
    auto ok = cstr("h\xC3\xA9llo", "pdf_x");
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, "h\xC3\xA9llo");

    auto null = cstr(nullptr, "attach_file:name");
    ASSERT_FALSE(null);
    EXPECT_EQ(null.error(), PdfStatus::NullPointer);
    EXPECT_EQ(last(), "attach_file:name: null string");

    auto bad = cstr("\xFF", "pdf_page_show_text");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), PdfStatus::InvalidUtf8);
    EXPECT_EQ(last(), "pdf_page_show_text: not valid UTF-8");

    // These strings are an overlong encoding, a surrogate, a code point beyond U+10FFFF and a
    // truncated sequence, and each one is rejected.
    for (const char* s : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "abc\xE2\x82"}) {
        EXPECT_FALSE(cstr(s, "x")) << s;
        EXPECT_FALSE(optional_cstr(s));
    }
    EXPECT_FALSE(optional_cstr(nullptr));
    EXPECT_EQ(*optional_cstr("ok"), "ok");
    EXPECT_TRUE(byte_view(nullptr, 100).empty());
}

TEST(Convert, OutputBuffers) {
    std::uint8_t* out = nullptr;
    std::size_t len = 99;
    set_last_error("stale");
    const std::uint8_t data[] = {1, 2, 3};
    // A successful emit clears the stale message.
    EXPECT_EQ(emit_buffer(data, &out, &len), 0);
    EXPECT_EQ(pdf_last_error_message(), nullptr);
    ASSERT_EQ(len, 3u);
    EXPECT_EQ(out[2], 3);
    pdf_buffer_free(out, len);

    out = nullptr;
    // Empty input still yields a non-null pointer with length 0, and freeing null is accepted.
    EXPECT_EQ(emit_buffer({}, &out, &len), 0);
    EXPECT_NE(out, nullptr);
    EXPECT_EQ(len, 0u);
    pdf_buffer_free(out, len);
    pdf_buffer_free(nullptr, 10);

    std::uint8_t* untouched = nullptr;
    // A null length pointer fails with status 1 before out is written.
    EXPECT_EQ(emit_buffer(data, &untouched, nullptr), 1);
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(last(), "null out parameter");

    std::int32_t id = -5;
    EXPECT_EQ(build::write_id(nullptr, 3), 1);
    EXPECT_EQ(last(), "null out_id");
    EXPECT_EQ(build::write_id(&id, 3), 0);
    EXPECT_EQ(id, 3);
}

TEST(Json, Escape) {
    EXPECT_EQ(verify::json_escape("\t\n\r\"\\\x01\x7F/\xC3\xA9\x1B\b"),
              "\\t\\n\\r\\\"\\\\\\u0001\x7F/\xC3\xA9\\u001b\\u0008");
}

TEST(Json, Doubles) {
    struct Case {
        double value;
        const char* written;
    };
    // Whole numbers are written without a fraction and nothing uses an exponent. Fractions keep
    // the shortest digits that read back exactly, and infinity becomes null.
    const Case cases[] = {
        {2.5, "2.5"}, {612.0, "612"}, {0.1, "0.1"}, {1e21, "1000000000000000000000"},
        {-0.0, "-0"}, {0.30000000000000004, "0.30000000000000004"}, {595.276, "595.276"},
        {1e-7, "0.0000001"}, {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        std::string out;
        json::append_double(out, c.value);
        EXPECT_EQ(out, c.written);
    }
}

TEST(Json, WriterTemplate) {
    json::Writer w;
    w.begin_array();
    // Each call returns the writer, which lets one object be built in a single chain.
    w.begin_object().key("page").unsigned_number(0).key("width").number(612).key("name").optional_string(std::nullopt)
        .key("ok").boolean(true).key("list").begin_array().end_array().end_object();
    w.begin_object().key("s").string("a\"b").end_object();
    w.end_array();
    EXPECT_EQ(w.text(), R"([{"page":0,"width":612,"name":null,"ok":true,"list":[]},{"s":"a\"b"}])");
}

// The guard's fallback when even storing its message fails: a static text
// replaces whatever an earlier call left in the slot.
TEST(LastError, StaticFallbackReplacesTheEarlierMessage) {
    set_last_error("earlier call");
    set_static_last_error("panic caught at FFI boundary");
    EXPECT_EQ(last(), "panic caught at FFI boundary");
    set_last_error("later");
    EXPECT_EQ(last(), "later");
    set_static_last_error("static");
    clear_last_error();
    EXPECT_EQ(pdf_last_error_message(), nullptr);
}
