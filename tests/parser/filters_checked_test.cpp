// The filters against independent encoders and decoders: data encoded by
// zlib, base64, binascii, libtiff and libpng, data decoded by qpdf, and the
// streams of real files as qpdf decodes them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "parser/filters/filters.hpp"
#include "parser/object.hpp"
#include "support/hex.hpp"
#include "support/tools.hpp"

using namespace folivant;
using cos::object::Dict;

namespace {

// Joined at compile time with the FV_SOURCE_DIR macro; the Python scripts that write the case
// files live here.
const std::string script_dir = FV_SOURCE_DIR "/tests/parser/";

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) parts.push_back(part);
    // getline drops a trailing empty field, so one is added back: "a|b|" gives a, b and an empty
    // string, while an empty s gives no parts.
    if (!s.empty() && s.back() == sep) parts.emplace_back();
    return parts;
}

// Parses one parameter dictionary written in PDF syntax; anything that does not parse as a
// dictionary gives nullopt.
std::optional<Dict> parse_params(const std::string& text) {
    parser::lexer::Lexer lexer{cos::as_bytes(text)};
    auto value = parser::object::parse_value(lexer);
    EXPECT_TRUE(value.has_value()) << text;
    if (!value || !value->as_dict()) return std::nullopt;
    return *value->as_dict();
}

// Checks every case line of `file`; returns how many there were.
int check_cases(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // A case line reads label|filters|parameters|encoded hex|expected hex, with filters split
        // on commas and parameters on semicolons.
        const auto fields = split(line, '|');
        if (fields.size() != 5) {
            ADD_FAILURE() << "malformed case line";
            continue;
        }
        const std::string& label = fields[0];
        const std::vector<std::string> filters = split(fields[1], ',');
        std::vector<std::optional<Dict>> params;
        if (!fields[2].empty()) {
            // "null" keeps a parameter slot empty, so later parameters still line up with their
            // filters; an empty field gives no parameters at all.
            for (const auto& p : split(fields[2], ';')) params.push_back(p == "null" ? std::nullopt : parse_params(p));
        }
        const cos::Bytes encoded = fvtest::unhex(fields[3]);
        const cos::Bytes expected = fvtest::unhex(fields[4]);
        const auto decoded = parser::filters::apply_filters(encoded, filters, params);
        // The count includes cases that then fail to decode, so it measures how many lines were
        // checked, not how many passed.
        ++count;
        if (!decoded) {
            ADD_FAILURE() << label << ": " << decoded.error().message();
            continue;
        }
        // The sizes are compared first so a mismatch reports the two lengths before the full
        // comparison.
        EXPECT_EQ(decoded->size(), expected.size()) << label;
        EXPECT_TRUE(*decoded == expected) << label;
    }
    return count;
}

}  // namespace

TEST(FiltersChecked, IndependentEncodersAndQpdf) {
    FV_REQUIRE_TOOL("qpdf");
    fvtest::TempDir dir;
    const auto cases = dir.file("cases.txt");
    // -B keeps Python from writing bytecode files into the source tree; the script writes the
    // cases into the temporary file.
    const auto run = fvtest::run(fvtest::python() + " -B " + fvtest::quote(script_dir + "filter_cases.py") + " " +
                                 fvtest::quote(cases.string()));
    ASSERT_EQ(run.exit_code, 0) << run.out;
    EXPECT_GE(check_cases(cases), 90);
}

TEST(FiltersChecked, CorpusStreamsAsQpdfDecodesThem) {
    FV_REQUIRE_TOOL("qpdf");
    const auto corpus = fvtest::corpus_dir();
    // Without a corpus directory the test is skipped rather than failed.
    if (!corpus) GTEST_SKIP() << "no corpus";
    std::string files;
    for (const auto& entry : std::filesystem::directory_iterator(*corpus / "qpdf")) {
        // Only .pdf files from the qpdf subdirectory are passed to the script.
        if (entry.path().extension() == ".pdf") files += " " + fvtest::quote(entry.path().string());
    }
    fvtest::TempDir dir;
    const auto cases = dir.file("corpus.txt");
    const auto run = fvtest::run(fvtest::python() + " -B " + fvtest::quote(script_dir + "corpus_streams.py") + " " +
                                 fvtest::quote(cases.string()) + files);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    EXPECT_GE(check_cases(cases), 100);
}
