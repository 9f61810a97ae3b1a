#pragma once
// Opening crafted files in reader tests: the reader, or a test failure with
// the reader's reason and an empty reader.

#include <gtest/gtest.h>

#include <string>

#include "parser/reader/reader.hpp"

namespace fvtest {

inline folivant::parser::reader::PdfReader open_ok(const std::string& bytes) {
    using folivant::parser::reader::PdfReader;
    auto reader = PdfReader::parse_with_password(folivant::cos::as_bytes(bytes), {});
    EXPECT_TRUE(reader.has_value()) << (reader ? "" : reader.error().message());
    return reader ? std::move(*reader) : PdfReader{};
}

}  // namespace fvtest
