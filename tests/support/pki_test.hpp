#pragma once
// A fixture whose suite shares one TestPki, made once openssl and pdfsig
// are known to be there, and the verifier's reports of a whole file.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "parser/reader/reader.hpp"
#include "pdf/verify/verify.hpp"
#include "support/signed_pdf.hpp"
#include "support/tools.hpp"

namespace fvtest {

class PkiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!have_tool("openssl") || !have_tool("pdfsig")) return;
        dir_ = std::make_unique<TempDir>();
        pki_ = std::make_unique<TestPki>(dir_->path());
    }
    static void TearDownTestSuite() {
        pki_.reset();
        dir_.reset();
    }
    void SetUp() override {
        FV_REQUIRE_TOOL("openssl");
        FV_REQUIRE_TOOL("pdfsig");
        ASSERT_TRUE(pki_->ok) << pki_->log;
    }

    static inline std::unique_ptr<TempDir> dir_;
    static inline std::unique_ptr<TestPki> pki_;
};

// verify_all on the file as the reader opens it; nothing when it does not.
inline std::vector<folivant::pdf::verify::SignatureReport> verify(const std::string& file) {
    const auto bytes = folivant::cos::as_bytes(file);
    const auto opened = folivant::parser::reader::PdfReader::parse_with_password(bytes, {});
    EXPECT_TRUE(opened.has_value());
    if (!opened) return {};
    return folivant::pdf::verify::verify_all(bytes, *opened);
}

}  // namespace fvtest
