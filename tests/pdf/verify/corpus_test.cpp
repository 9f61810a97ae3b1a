// Real files from other tools: listing and verifying never fail once a file
// is open, whatever its form fields and signature dictionaries hold.

#include <gtest/gtest.h>

#include "parser/reader/reader.hpp"
#include "pdf/verify/fields.hpp"
#include "pdf/verify/verify.hpp"
#include "support/tools.hpp"

TEST(SignatureCorpus, EveryOpenFileListsAndVerifies) {
    const auto corpus = fvtest::corpus_dir();
    if (!corpus) GTEST_SKIP() << "no corpus";
    std::size_t opened = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(*corpus)) {
        if (entry.path().extension() != ".pdf") continue;
        SCOPED_TRACE(entry.path().string());
        const auto bytes = fvtest::read_file(entry.path());
        const auto reader = folivant::parser::reader::PdfReader::parse_with_password(bytes, {});
        if (!reader) continue;
        ++opened;
        // The sanitizer build watches these two walks over damaged files.
        (void)folivant::pdf::verify::list_signature_fields(*reader);
        for (const auto& report : folivant::pdf::verify::verify_all(bytes, *reader)) {
            // Nothing in the corpus is signed by a key whose signature verifies.
            EXPECT_FALSE(report.signature_valid);
        }
    }
    EXPECT_GT(opened, 0u);
}
