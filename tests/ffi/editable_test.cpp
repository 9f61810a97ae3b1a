// The editable-document exports: loading failures and their messages, the
// handle checks, and saving to a path without ever losing the old file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "folivant.h"
#include "support/raw_pdf.hpp"
#include "support/tools.hpp"

namespace {

namespace fs = std::filesystem;

struct Free {
    void operator()(PdfEditable* d) const { pdf_editable_free(d); }
};
using Handle = std::unique_ptr<PdfEditable, Free>;

std::string last() {
    const char* m = pdf_last_error_message();
    return m ? m : "<none>";
}

std::string file_of(const std::vector<std::pair<std::uint32_t, std::string>>& objects,
                    const std::string& trailer = "<< /Root 1 0 R >>") {
    fvtest::RawPdf pdf;
    for (const auto& [num, body] : objects) pdf.obj(num, body);
    pdf.table(trailer);
    return pdf.bytes;
}

const std::string kTwoPages = file_of({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                       {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                                       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
                                       {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"}});

Handle open(const std::string& file) {
    return Handle(pdf_editable_load(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
}

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

std::size_t entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

}  // namespace

TEST(EditableExports, LoadFailures) {
    struct Case {
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {"", "load failed: not a PDF (missing %PDF- header)"},
        {file_of({{1, "<< /Pages 2 0 R >>"}}, "<< /Root << /Pages 2 0 R >> >>"), "load failed: syntax error: no /Root"},
        {file_of({{2, "<< >>"}}), "load failed: syntax error: no /Pages"},
        {file_of({{1, "[/Pages 2 0 R]"}}), "load failed: syntax error: no /Pages"},
        {file_of({{1, "<< /Pages << /Kids [] >> >>"}}), "load failed: syntax error: no /Pages"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(open(c.file), nullptr);
        EXPECT_EQ(last(), c.message);
    }
    EXPECT_EQ(pdf_editable_load(nullptr, 100), nullptr);
    EXPECT_EQ(last(), "load failed: not a PDF (missing %PDF- header)");
    EXPECT_EQ(pdf_editable_load_password(reinterpret_cast<const uint8_t*>(kTwoPages.data()), kTwoPages.size(),
                                         nullptr),
              nullptr);
    EXPECT_EQ(last(), "pdf_editable_load_password: null string");
}

TEST(EditableExports, HandlesAndSettings) {
    const Handle doc = open(kTwoPages);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(pdf_last_error_message(), nullptr);
    EXPECT_EQ(pdf_editable_page_count(doc.get()), 2);

    EXPECT_EQ(pdf_editable_compact(nullptr, 1), 1);
    EXPECT_EQ(last(), "pdf_editable_compact: null handle");
    EXPECT_EQ(pdf_editable_page_count(nullptr), -1);
    EXPECT_EQ(last(), "pdf_editable_compact: null handle");  // untouched
    uint8_t* out = nullptr;
    size_t len = 0;
    EXPECT_EQ(pdf_editable_to_bytes(nullptr, &out, &len), 1);
    EXPECT_EQ(last(), "to_bytes: null handle");
    EXPECT_EQ(pdf_editable_save(nullptr, "/tmp/x.pdf"), 1);
    EXPECT_EQ(last(), "save: null handle");
    EXPECT_EQ(pdf_editable_encrypt(doc.get(), 0, nullptr, "", 0), 1);
    EXPECT_EQ(last(), "encrypt:user: null string");
    EXPECT_EQ(pdf_editable_encrypt(doc.get(), 0, "", "\xFF", 0), 2);
    EXPECT_EQ(last(), "encrypt:owner: not valid UTF-8");

    EXPECT_EQ(pdf_editable_compact(doc.get(), 7), 0);
    ASSERT_EQ(pdf_editable_to_bytes(doc.get(), &out, &len), 0);
    const std::string text(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    EXPECT_NE(text.find("/Type /ObjStm"), std::string::npos);

    // Encryption wins over compact output; algorithm 5 means AES-128.
    EXPECT_EQ(pdf_editable_encrypt(doc.get(), 5, "", "", 7), 0);
    ASSERT_EQ(pdf_editable_to_bytes(doc.get(), &out, &len), 0);
    const std::string sealed(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    EXPECT_EQ(sealed.find("/Type /ObjStm"), std::string::npos);
    EXPECT_NE(sealed.find("/V 4 /R 4"), std::string::npos);
    EXPECT_NE(sealed.find("/P -3392"), std::string::npos);
    pdf_editable_free(nullptr);
}

// A save replaces the file only once the new one is complete: the old
// file's permissions stay, a new file gets 0666 less the umask, a failed
// save leaves the old file and no temporary file behind.
TEST(EditableExports, SavingToAPathNeverLosesTheOldFile) {
    fvtest::TempDir dir;
    const fs::path target = dir.file("doc.pdf");
    fvtest::write_file(target, std::string("old contents"));
    ::chmod(target.c_str(), 0640);

    const Handle doc = open(kTwoPages);
    ASSERT_EQ(pdf_editable_save(doc.get(), target.c_str()), 0) << last();
    EXPECT_EQ(mode_of(target), 0640u);
    EXPECT_EQ(fvtest::text(fvtest::read_file(target)).rfind("%PDF-1.7", 0), 0u);
    EXPECT_EQ(entries(dir.path()), 1u);

    const mode_t mask = ::umask(022);
    const fs::path fresh = dir.file("new.pdf");
    EXPECT_EQ(pdf_editable_save(doc.get(), fresh.c_str()), 0);
    ::umask(mask);
    EXPECT_EQ(mode_of(fresh), 0644u);

    // Nothing to save: the old file stays as it was.
    const Handle empty = open(file_of({{1, "<< /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] >>"}}));
    fvtest::write_file(target, std::string("keep me"));
    EXPECT_EQ(pdf_editable_save(empty.get(), target.c_str()), 3);
    EXPECT_EQ(last().rfind("save failed: document has no pages", 0), 0u);
    EXPECT_EQ(fvtest::text(fvtest::read_file(target)), "keep me");

    // The operating system refuses: a missing folder, a folder as target.
    EXPECT_EQ(pdf_editable_save(doc.get(), dir.file("missing/doc.pdf").c_str()), 3);
    EXPECT_EQ(last(), "save failed: No such file or directory (os error 2)");
    fs::create_directory(dir.file("folder"));
    EXPECT_EQ(pdf_editable_save(doc.get(), dir.file("folder").c_str()), 3);
    EXPECT_EQ(entries(dir.path()), 3u);
    EXPECT_EQ(entries(dir.file("folder")), 0u);

    // A device is written to, not replaced; its write errors are reported.
    EXPECT_EQ(pdf_editable_save(doc.get(), "/dev/null"), 0);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(pdf_editable_save(doc.get(), "/dev/full"), 3);
        EXPECT_EQ(last(), "save failed: No space left on device (os error 28)");
    }

    // The builder's save follows the same rule.
    PdfDocument* built = pdf_document_new();
    ASSERT_EQ(pdf_document_add_page(built), 0);
    ASSERT_EQ(pdf_document_save(built, target.c_str()), 0);
    pdf_document_free(built);
    EXPECT_EQ(mode_of(target), 0640u);
    EXPECT_EQ(entries(dir.path()), 3u);
}
