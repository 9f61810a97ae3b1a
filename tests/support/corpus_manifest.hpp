#pragma once
// The corpus's manifest.tsv: one row per file with what qpdf made of it.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fvtest {

struct ManifestRow {
    std::string file;
    std::string bytes;
    std::string pages;      // qpdf's page count, "-1" when qpdf could not open it
    std::string check;      // qpdf --check's exit status
    std::string encrypted;  // "plain" when the file has no encryption
};

// Corpus files on which poppler (pdftotext, pdfinfo) never finishes: tests
// that compare with poppler leave them out instead of waiting for the
// checker timeout on every run.
inline bool poppler_never_finishes(std::string_view file) { return file == "shared-unnamed-field.pdf"; }

// The rows of dir/manifest.tsv, its header skipped; none when it is missing.
inline std::vector<ManifestRow> read_manifest(const std::filesystem::path& dir) {
    std::vector<ManifestRow> rows;
    std::ifstream in(dir / "manifest.tsv");
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        ManifestRow row;
        std::getline(fields, row.file, '\t');
        std::getline(fields, row.bytes, '\t');
        std::getline(fields, row.pages, '\t');
        std::getline(fields, row.check, '\t');
        std::getline(fields, row.encrypted, '\t');
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace fvtest
