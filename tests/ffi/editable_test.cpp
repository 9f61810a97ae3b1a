// The editable-document exports: loading failures and their messages, the
// handle checks, and saving to a path without ever losing the old file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "folivant.h"
#include "support/raw_pdf.hpp"
#include "support/rc4_40_file.hpp"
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

// A 40-bit RC4 file at revision 3 that forbids changes, its /O made as
// PDFBox and qpdf make it or with the owner key's rounds over all 16
// bytes: either owner password opens it for saving, and qpdf and pikepdf
// read what is saved; the user password opens it but cannot save it; a
// wrong password does not open it.
TEST(EditableExports, FortyBitRevisionThreeOwnerPasswords) {
    FV_REQUIRE_TOOL("qpdf");
    const char* const read_back = R"PY(
import sys, pikepdf
with pikepdf.open(sys.argv[1]) as pdf:
    page = pdf.pages[0]
    print(b''.join(c.read_bytes() for c in page.Contents).decode('latin-1'), end='')
    print(bytes(page.Secret).hex(), str(pdf.docinfo.Title))
)PY";
    const std::string content = "BT /F1 12 Tf 72 712 Td (Hello, encrypted world) Tj ET\n";
    const std::string expected = content + content + content + "62696e61727900ff8020616e642028706172656e7329 A title\n";
    struct Case {
        bool rounds_over_key_bytes;
        std::string password;
        bool opens, saves;
    };
    const Case cases[] = {
        {true, "owner pw", true, true},
        {false, "owner pw", true, true},
        {true, "user pw", true, false},
        {true, "owner", false, false},
        {false, "owner", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password + (c.rounds_over_key_bytes ? ", /O as PDFBox makes it" : ", /O over 16 bytes"));
        fvtest::TempDir dir;
        const auto path = dir.file("rc4-40.pdf");
        ASSERT_FALSE(fvtest::write_rc4_40_revision3(path, "user pw", "owner pw", -12, c.rounds_over_key_bytes).empty());
        if (c.rounds_over_key_bytes) {
            const auto shown = fvtest::run("qpdf --show-encryption --password='owner pw' " + fvtest::quote(path));
            EXPECT_NE(shown.out.find("Supplied password is owner password"), std::string::npos) << shown.out;
        }
        const std::string file = fvtest::text(fvtest::read_file(path));
        const Handle doc(pdf_editable_load_password(reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                                                    c.password.c_str()));
        ASSERT_EQ(doc != nullptr, c.opens) << last();
        if (!doc) {
            EXPECT_EQ(last(), "load failed: encryption error: wrong password (user or owner) for RC4/AES-128 document");
            continue;
        }
        uint8_t* out = nullptr;
        size_t len = 0;
        ASSERT_EQ(pdf_editable_to_bytes(doc.get(), &out, &len) == 0, c.saves) << last();
        if (!c.saves) continue;
        const auto saved = dir.file("saved.pdf");
        fvtest::write_file(saved, std::string(reinterpret_cast<const char*>(out), len));
        pdf_buffer_free(out, len);
        const auto check = fvtest::run("qpdf --check " + fvtest::quote(saved));
        EXPECT_EQ(check.exit_code, 0) << check.out;
        const auto read = fvtest::run_python(read_back, {saved.string()});
        EXPECT_EQ(read.out, expected);
    }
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

namespace {

// Both exports that save to a path, as one call: 0 or the status.
int32_t save_both(PdfEditable* doc, const fs::path& path) {
    const int32_t edited = pdf_editable_save(doc, path.c_str());
    PdfDocument* built = pdf_document_new();
    EXPECT_EQ(pdf_document_add_page(built), 0);
    const int32_t made = pdf_document_save(built, path.c_str());
    pdf_document_free(built);
    EXPECT_EQ(edited, made);
    return edited;
}

// The save as a user without privileges (in a child process when the
// test runs as root, who may write any file): the status, or -1.
int32_t save_unprivileged(PdfEditable* doc, const fs::path& path) {
    if (::geteuid() != 0) return save_both(doc, path);
    const pid_t child = ::fork();
    if (child == 0) {
        const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        ::_exit(dropped ? pdf_editable_save(doc, path.c_str()) : 100);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool is_pdf(const fs::path& path) { return fvtest::text(fvtest::read_file(path)).rfind("%PDF-", 0) == 0; }

}  // namespace

// Where a save lands: names as long as the folder takes, symbolic links
// written through (dangling or in chains), the replaced file's owner and
// group kept, and a file the caller may not write refused. Every case runs
// through both saving exports.
TEST(EditableExports, SavingToAPathWritesTheFileItNames) {
    const Handle doc = open(kTwoPages);
    ASSERT_NE(doc, nullptr);
    struct Case {
        const char* what;
        // Makes what the case needs in the folder; the path to save to.
        std::function<fs::path(const fs::path&)> prepare;
        int32_t status;
        std::string message;
        std::function<void(const fs::path&)> check;
    };
    const auto long_name = [](std::size_t bytes, const std::string& unit) {
        std::string name;
        while (name.size() + unit.size() + 4 <= bytes) name += unit;
        return name + std::string(bytes - 4 - name.size(), 'x') + ".pdf";
    };
    const Case cases[] = {
        {"a 228-byte name", [&](const fs::path& d) { return d / long_name(228, "a"); }, 0, "",
         [&](const fs::path& d) {
             EXPECT_TRUE(is_pdf(d / long_name(228, "a")));
             EXPECT_EQ(entries(d), 1u);
         }},
        {"a 255-byte name", [&](const fs::path& d) { return d / long_name(255, "a"); }, 0, "",
         [&](const fs::path& d) {
             EXPECT_TRUE(is_pdf(d / long_name(255, "a")));
             EXPECT_EQ(entries(d), 1u);
         }},
        {"a 255-byte name in two-byte characters", [&](const fs::path& d) { return d / long_name(255, "\xC3\xA9"); },
         0, "",
         [&](const fs::path& d) {
             EXPECT_TRUE(is_pdf(d / long_name(255, "\xC3\xA9")));
             EXPECT_EQ(entries(d), 1u);
         }},
        {"a dangling link",
         [](const fs::path& d) {
             fs::create_symlink("real.pdf", d / "link.pdf");
             return d / "link.pdf";
         },
         0, "",
         [](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "link.pdf"));
             EXPECT_TRUE(is_pdf(d / "real.pdf"));
             EXPECT_EQ(entries(d), 2u);
         }},
        {"a chain of links into another folder",
         [](const fs::path& d) {
             fs::create_directory(d / "inner");
             fvtest::write_file(d / "inner" / "real.pdf", std::string("old"));
             ::chmod((d / "inner" / "real.pdf").c_str(), 0604);
             fs::create_symlink("inner/middle.pdf", d / "link.pdf");
             fs::create_symlink(d / "inner" / "real.pdf", d / "inner" / "middle.pdf");
             return d / "link.pdf";
         },
         0, "",
         [](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "link.pdf"));
             EXPECT_TRUE(fs::is_symlink(d / "inner" / "middle.pdf"));
             EXPECT_TRUE(is_pdf(d / "inner" / "real.pdf"));
             EXPECT_EQ(mode_of(d / "inner" / "real.pdf"), 0604u);
             EXPECT_EQ(entries(d / "inner"), 2u);
         }},
        {"a loop of links",
         [](const fs::path& d) {
             fs::create_symlink("b.pdf", d / "a.pdf");
             fs::create_symlink("a.pdf", d / "b.pdf");
             return d / "a.pdf";
         },
         3, "save failed: Too many levels of symbolic links (os error 40)",
         [](const fs::path& d) { EXPECT_EQ(entries(d), 2u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fvtest::TempDir dir;
        const fs::path path = c.prepare(dir.path());
        EXPECT_EQ(save_both(doc.get(), path), c.status);
        if (c.status != 0) {
            EXPECT_EQ(last(), c.message);
        }
        c.check(dir.path());
    }

    // Owner and group stay where the process may give them: any owner for
    // root, else a group it belongs to.
    {
        fvtest::TempDir dir;
        const fs::path target = dir.file("owned.pdf");
        fvtest::write_file(target, std::string("old"));
        gid_t groups[64];
        const int count = ::getgroups(64, groups);
        const uid_t owner = ::geteuid() == 0 ? 4321 : ::geteuid();
        gid_t group = ::geteuid() == 0 ? 8765 : ::getegid();
        for (int i = 0; i < count && ::geteuid() != 0; ++i) {
            if (groups[i] != ::getegid()) group = groups[i];
        }
        ASSERT_EQ(::chown(target.c_str(), owner, group), 0);
        EXPECT_EQ(save_both(doc.get(), target), 0) << last();
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, owner);
        EXPECT_EQ(info.st_gid, group);
        EXPECT_TRUE(is_pdf(target));
    }

    // A read-only file in a folder anyone may write: the rename could
    // replace it, but the caller may not write it, so it stays.
    {
        fvtest::TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
        const fs::path target = dir.file("read-only.pdf");
        fvtest::write_file(target, std::string("keep me"));
        ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
        EXPECT_EQ(save_unprivileged(doc.get(), target), 3);
        if (::geteuid() != 0) {
            EXPECT_EQ(last(), "save failed: Permission denied (os error 13)");
        }
        EXPECT_EQ(fvtest::text(fvtest::read_file(target)), "keep me");
        EXPECT_EQ(entries(dir.path()), 1u);
    }
}
