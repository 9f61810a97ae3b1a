/* A C11 host makes complete documents through the public header and checks
 * the files with independent tools (qpdf, pdffonts, pdftotext, pdfinfo).
 * Usage: document_test <directory for the files> */
#define _POSIX_C_SOURCE 200809L
#include <folivant.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Absolute paths to system font files; main requires both to exist before building anything, and
   full_document loads the sans font by path and the serif font as bytes. */
#define SANS "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#define SERIF "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"

/* Counts every failed check across all helpers; have_tool also adds to it when a required checker
   is missing, and main turns any nonzero count into exit status 1. */
static int failures = 0;

/* Records the failure with file, line and the condition's source text but carries on, so one run
   reports every failing check; the do-while(0) makes the macro a single statement inside unbraced
   if/else. */
#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            failures++;                                                              \
        }                                                                            \
    } while (0)

/* Evaluates the call exactly once into status_; on any other status it prints the last error
   message, substituting an empty string when that message is NULL so fprintf never gets a null %s. */
#define CHECK_OK(call)                                                                       \
    do {                                                                                     \
        int32_t status_ = (call);                                                            \
        if (status_ != PDF_STATUS_OK) {                                                      \
            fprintf(stderr, "%s:%d: %s returned %d: %s\n", __FILE__, __LINE__, #call,        \
                    (int)status_, pdf_last_error_message() ? pdf_last_error_message() : ""); \
            failures++;                                                                      \
        }                                                                                    \
    } while (0)

/* Checks both the status and the exact message text; the message is read straight after the call,
   before another library call can replace it, and a NULL message counts as a mismatch shown as
   "(none)". */
#define CHECK_FAILS(call, status, message)                                                       \
    do {                                                                                         \
        const char *m_;                                                                          \
        CHECK((call) == (status));                                                               \
        m_ = pdf_last_error_message();                                                           \
        if (m_ == NULL || strcmp(m_, (message)) != 0) {                                          \
            fprintf(stderr, "%s:%d: message \"%s\", wanted \"%s\"\n", __FILE__, __LINE__,        \
                    m_ ? m_ : "(none)", (message));                                              \
            failures++;                                                                          \
        }                                                                                        \
    } while (0)

/* An 8 x 8 RGB checkerboard in blue and orange. */
static const uint8_t checker_png[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x08, 0x02, 0x00, 0x00, 0x00, 0x4b, 0x6d, 0x29,
    0xdc, 0x00, 0x00, 0x00, 0x20, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x90, 0x8b, 0x3a, 0x01,
    0x44, 0xbf, 0x56, 0x69, 0x00, 0x11, 0x32, 0x9b, 0x01, 0xa7, 0x04, 0xa6, 0x10, 0x84, 0x8d, 0x5b,
    0x82, 0x0e, 0x76, 0x00, 0x00, 0x1e, 0x02, 0x61, 0x81, 0xff, 0xd1, 0x06, 0xae, 0x00, 0x00, 0x00,
    0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

/* ---- small helpers --------------------------------------------------- */

static uint8_t *read_file(const char *path, size_t *len) {
    /* Returns a heap buffer the caller frees, or NULL with *len 0 when the file cannot be opened. */
    FILE *f = fopen(path, "rb");
    uint8_t *data = NULL;
    size_t cap = 0;
    *len = 0;
    if (f == NULL) return NULL;
    for (;;) {
        size_t n;
        if (*len == cap) {
            uint8_t *bigger;
            /* Starts at 64 KiB and doubles when full, so a 200 KiB file grows 64, 128, 256 KiB; an
               empty file still returns a non-NULL buffer with *len 0. */
            cap = cap ? cap * 2 : 65536;
            bigger = realloc(data, cap);
            /* A failed realloc ends the loop and returns the bytes read so far. */
            if (bigger == NULL) break;
            data = bigger;
        }
        n = fread(data + *len, 1, cap - *len, f);
        *len += n;
        /* Zero bytes means end of file or a read error; either way the loop stops with what it
           gathered. */
        if (n == 0) break;
    }
    fclose(f);
    return data;
}

/* Returns 1 only when every byte was written and fclose succeeded, since buffered data may fail to
   flush only at close. */
static int write_file(const char *path, const uint8_t *data, size_t len) {
    FILE *f = fopen(path, "wb");
    int ok;
    if (f == NULL) return 0;
    ok = fwrite(data, 1, len, f) == len;
    return fclose(f) == 0 && ok;
}

/* The whole output of a shell command (standard error included), or NULL;
 * *exit_code receives its status. The caller frees the text. */
static char *run(const char *command, int *exit_code) {
    char line[4096];
    /* Starts as an empty NUL-terminated string so a command with no output returns "" rather than
       NULL. */
    char *out = calloc(1, 1);
    size_t len = 0;
    FILE *p;
    char full[8192];
    /* Appending 2>&1 folds standard error into the pipe, so error text reaches the caller's
       messages. */
    snprintf(full, sizeof full, "%s 2>&1", command);
    p = popen(full, "r");
    if (p == NULL || out == NULL) {
        free(out);
        return NULL;
    }
    /* Each chunk is copied with its terminator, keeping out a valid string after every append; a
       failed realloc stops reading and keeps the text so far. */
    while (fgets(line, sizeof line, p) != NULL) {
        size_t n = strlen(line);
        char *bigger = realloc(out, len + n + 1);
        if (bigger == NULL) break;
        out = bigger;
        memcpy(out + len, line, n + 1);
        len += n;
    }
    *exit_code = pclose(p);
    return out;
}

/* Whether the checker is there; a missing one fails the run when
 * FOLIVANT_REQUIRE_CHECKERS is set, else its checks are skipped. */
static int have_tool(const char *name) {
    char command[256];
    /* The output of command -v is discarded so only its status decides. */
    snprintf(command, sizeof command, "command -v %s >/dev/null 2>&1", name);
    if (system(command) == 0) return 1;
    if (getenv("FOLIVANT_REQUIRE_CHECKERS") != NULL) {
        fprintf(stderr, "checker %s missing\n", name);
        failures++;
    } else {
        printf("skipping %s checks: %s missing\n", name, name);
    }
    /* A missing tool returns 0 whether or not it was required, so the caller skips its checks in
       both cases. */
    return 0;
}

/* Existence here means openable for reading; an unreadable file counts as missing. */
static int file_exists(const char *path) {
    FILE *f = fopen(path, "rb");
    if (f == NULL) return 0;
    fclose(f);
    return 1;
}

/* Whether the output has a line that starts with key and contains value. */
static int line_has(const char *text, const char *key, const char *value) {
    const char *line = text;
    size_t key_len = strlen(key);
    while (line != NULL && *line != '\0') {
        const char *end = strchr(line, '\n');
        size_t n = end ? (size_t)(end - line) : strlen(line);
        /* Only lines that begin with key are searched; copying the line into a bounded buffer
           keeps strstr from running past the newline into the next line, and lines past 1023 bytes
           are cut to that length. */
        if (n >= key_len && strncmp(line, key, key_len) == 0) {
            char buf[1024];
            if (n >= sizeof buf) n = sizeof buf - 1;
            memcpy(buf, line, n);
            buf[n] = '\0';
            if (strstr(buf, value) != NULL) return 1;
        }
        line = end ? end + 1 : NULL;
    }
    /* On failure the whole tool output is printed so the log shows what was actually reported. */
    fprintf(stderr, "no line \"%s...%s\" in:\n%s\n", key, value, text);
    return 0;
}

/* Counts non-overlapping occurrences anywhere in text, not lines: each match skips past the
   needle, so "aaa" holds "aa" once. */
static int count_lines_with(const char *text, const char *needle) {
    int count = 0;
    const char *at = text;
    while ((at = strstr(at, needle)) != NULL) {
        count++;
        at += strlen(needle);
    }
    return count;
}

/* format must hold one %s for the path. The check fails when the command cannot start or exits
   nonzero; output is still returned in the second case, and the caller frees it. */
static char *tool_output(const char *format, const char *path) {
    char command[4096];
    int code = -1;
    char *out;
    snprintf(command, sizeof command, format, path);
    out = run(command, &code);
    CHECK(out != NULL && code == 0);
    if (out != NULL && code != 0) fprintf(stderr, "%s:\n%s\n", command, out);
    return out;
}

/* ---- the documents ----------------------------------------------------- */

static void check_with_tools(const char *path, const char *expect_version, const char *expect_size,
                             int tagged_with_form) {
    char *out;
    /* qpdf is optional, but a missing pdfinfo ends the function before any of the remaining
       checks. */
    if (have_tool("qpdf")) {
        out = tool_output("qpdf --check '%s'", path);
        if (out) CHECK(strstr(out, "No syntax or stream encoding errors found") != NULL);
        free(out);
    }
    if (!have_tool("pdfinfo")) return;
    out = tool_output("pdfinfo -enc UTF-8 '%s'", path);
    if (out == NULL) return;
    /* line_has matches a substring, so "1.7" is found in a line such as "PDF version:    1.7". */
    CHECK(line_has(out, "PDF version:", expect_version));
    CHECK(line_has(out, "Page size:", expect_size));
    /* One flag sets two expectations: the full document is both tagged and has an AcroForm, the
       plain one neither. */
    CHECK(line_has(out, "Tagged:", tagged_with_form ? "yes" : "no"));
    CHECK(line_has(out, "Form:", tagged_with_form ? "AcroForm" : "none"));
    if (tagged_with_form) {
        /* Title and author must come back exactly as given to pdf_document_set_info, which is why
           pdfinfo runs with -enc UTF-8. */
        CHECK(line_has(out, "Title:", "Folivant \xE2\x80\x93 host report"));
        CHECK(line_has(out, "Author:", "C h\xC3\xB4te"));
        CHECK(line_has(out, "Pages:", "2"));
    }
    free(out);
}

/* A tagged two-page document with every kind of content the interface makes. */
static void full_document(const char *dir) {
    char path[1024], png_path[1024], missing[1024];
    PdfDocument *doc = pdf_document_new();
    int32_t id = -1;
    size_t serif_len = 0;
    uint8_t *serif = read_file(SERIF, &serif_len);
    uint8_t *first = NULL, *second = NULL;
    size_t first_len = 0, second_len = 0, saved_len = 0;
    uint8_t *saved;
    /* Two rectangles of four numbers each, one per entry of radio_exports. */
    const double radio_rects[] = {72, 300, 86, 314, 100, 300, 114, 314};
    const char *radio_exports[] = {"Yes", "No"};
    /* Five parallel arrays, one entry per bookmark; has_y marks which entries carry a y from ys. */
    const int32_t levels[] = {0, 1, 1, 0};
    const char *titles[] = {"Report", "Zürich", "Figures", "Form"};
    const size_t pages[] = {0, 0, 0, 1};
    const double ys[] = {800, 700, 600, 0};
    const int32_t has_y[] = {1, 1, 0, 0};
    char *out;

    CHECK(doc != NULL);
    if (doc == NULL) return;
    snprintf(path, sizeof path, "%s/document_test_full.pdf", dir);
    snprintf(png_path, sizeof png_path, "%s/document_test_checker.png", dir);
    /* A directory that does not exist, so saving there must fail with an I/O status. */
    snprintf(missing, sizeof missing, "%s/no such directory/x.pdf", dir);

    CHECK_OK(pdf_document_tagged(doc));
    CHECK_OK(pdf_document_set_info(doc, "Folivant \xE2\x80\x93 host report", "C h\xC3\xB4te", "Exports",
                                   "pdf, c", "document_test.c"));

    /* Font 0 is added although its id cannot be reported; font 1 follows. */
    CHECK_FAILS(pdf_document_add_font_file(doc, SANS, NULL), PDF_STATUS_NULL_POINTER, "null out_id");
    CHECK_OK(pdf_document_add_font_file(doc, SANS, &id));
    CHECK(id == 1);
    /* A successful call clears the message the previous failure left. */
    CHECK(pdf_last_error_message() == NULL);
    CHECK(serif != NULL);
    CHECK_OK(pdf_document_add_font(doc, serif, serif_len, &id));
    CHECK(id == 2);

    CHECK_OK(pdf_document_add_image_png(doc, checker_png, sizeof checker_png, &id));
    /* Image ids are counted apart from font ids and start again at 0. */
    CHECK(id == 0);
    /* The same PNG is written to disk so the file entry point loads it by path and yields image 1. */
    CHECK(write_file(png_path, checker_png, sizeof checker_png));
    CHECK_OK(pdf_document_add_image_file(doc, png_path, &id));
    CHECK(id == 1);

    /* Page 1: heading (font 0, a ligature and non-ASCII), paragraph (serif),
     * shapes, an image, a figure and two links. */
    CHECK_OK(pdf_document_add_page(doc));
    CHECK_OK(pdf_page_show_text(doc, 0, "Z\xC3\xBCrich final report", 1, 24, 72, 770));
    CHECK_OK(pdf_page_paragraph(doc, 2, 3,
                                "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln: this paragraph is broken into lines "
                                "when the document is written, and every glyph it uses is embedded.",
                                11, 72, 740, 300));
    CHECK_OK(pdf_page_set_fill_rgb(doc, 0.9, 0.2, 0.1));
    CHECK_OK(pdf_page_rect(doc, 72, 600, 100, 50));
    CHECK_OK(pdf_page_fill(doc));
    CHECK_OK(pdf_page_set_stroke_rgb(doc, 0, 0, 1));
    CHECK_OK(pdf_page_set_line_width(doc, 3));
    CHECK_OK(pdf_page_rect(doc, 200, 600, 100, 50));
    CHECK_OK(pdf_page_stroke(doc));
    CHECK_OK(pdf_page_draw_image(doc, 0, 320, 600, 50, 50));
    CHECK_OK(pdf_page_figure(doc, 1, "A blue and orange checkerboard", 400, 600, 50, 50));
    CHECK_OK(pdf_page_link_uri(doc, "https://example.org/", 72, 760, 300, 800));
    CHECK_OK(pdf_page_link_to_page(doc, 1, 1, 72, 560, 200, 580, 700));

    /* Page 2, smaller: form fields. */
    CHECK_OK(pdf_document_add_page_sized(doc, 400, 500));
    CHECK_OK(pdf_page_show_text(doc, 1, "Form", 2, 18, 72, 450));
    CHECK_OK(pdf_document_text_field(doc, "person.name", 1, "Ada", 72, 400, 300, 420, 0));
    CHECK_OK(pdf_document_checkbox(doc, "agree", 1, 1, 72, 360, 86, 374));
    CHECK_OK(pdf_document_radio_group(doc, "answer", 1, 2, radio_rects, radio_exports, 0));
    CHECK_OK(pdf_document_dropdown(doc, "colour", 1, "red\ngreen\nblue", 1, 72, 250, 200, 270, 10));
    /* The count 4 must equal the length of each parallel bookmark array. */
    CHECK_OK(pdf_document_add_bookmarks(doc, 4, levels, titles, pages, ys, has_y));
    CHECK(pdf_document_page_count(doc) == 2);

    /* Writing twice gives the same bytes; saving writes them to the file. */
    CHECK_OK(pdf_document_write(doc, &first, &first_len));
    CHECK_OK(pdf_document_write(doc, &second, &second_len));
    /* Equality fails if anything in the output, such as a time or a random file identifier,
       changes between writes. */
    CHECK(first_len > 0 && first_len == second_len && memcmp(first, second, first_len) == 0);
    CHECK_OK(pdf_document_save(doc, path));
    saved = read_file(path, &saved_len);
    CHECK(saved != NULL && saved_len == first_len && memcmp(saved, first, first_len) == 0);
    /* The message embeds the operating system's own error text, so this exact string depends on
       how the system words a missing directory. */
    CHECK_FAILS(pdf_document_save(doc, missing), PDF_STATUS_IO,
                "save failed: No such file or directory (os error 2)");
    /* Library buffers go back through pdf_buffer_free with their length; read_file's buffers use
       free. */
    free(saved);
    pdf_buffer_free(first, first_len);
    pdf_buffer_free(second, second_len);
    free(serif);
    pdf_document_free(doc);

    check_with_tools(path, "1.7", "595.276 x 841.89 pts (A4)", 1);
    if (have_tool("pdffonts")) {
        /* Each font the text uses (0, 1 and 2) as an embedded subset with a
         * ToUnicode map. */
        out = tool_output("pdffonts '%s'", path);
        if (out) {
            /* The spacing copies pdffonts' column layout, and the three yes columns are embedded,
               subset and Unicode map; a change in column widths breaks this match. */
            CHECK(count_lines_with(out, "CID TrueType      Identity-H       yes yes yes") == 3);
            /* The trailing space keeps a longer family name that starts the same way from
               matching. */
            CHECK(strstr(out, "+DejaVuSans ") != NULL && strstr(out, "+DejaVuSerif ") != NULL);
        }
        free(out);
    }
    if (have_tool("pdftotext")) {
        /* The final - sends the text to standard output, where tool_output captures it. */
        out = tool_output("pdftotext -enc UTF-8 '%s' -", path);
        if (out) {
            CHECK(strstr(out, "Z\xC3\xBCrich final report") != NULL); /* "fi" is a ligature glyph */
            CHECK(strstr(out, "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln") != NULL);
            /* The paragraph's last word shows line breaking kept the whole text. */
            CHECK(strstr(out, "embedded.") != NULL);
            CHECK(strstr(out, "Form") != NULL);
        }
        free(out);
    }
}

/* An untagged PDF 1.4 letter page without fields; and the failures of an
 * empty document. */
static void plain_document(const char *dir) {
    char path[1024];
    PdfDocument *doc = pdf_document_new();
    uint8_t *out = NULL;
    size_t out_len = 0;
    CHECK(doc != NULL);
    if (doc == NULL) return;
    snprintf(path, sizeof path, "%s/document_test_plain.pdf", dir);

    /* With no pages, write reports PDF_STATUS_BUILD while save reports PDF_STATUS_IO with a "save
       failed" prefix over the same cause. */
    CHECK_FAILS(pdf_document_write(doc, &out, &out_len), PDF_STATUS_BUILD,
                "serialize failed: document has no pages; add at least one page before serializing");
    /* The failing write must leave both out parameters empty. */
    CHECK(out == NULL && out_len == 0);
    CHECK_FAILS(pdf_document_save(doc, path), PDF_STATUS_IO,
                "save failed: document has no pages; add at least one page before serializing");

    /* Version 0 selects the 1.4 header that pdfinfo reports below. */
    CHECK_OK(pdf_document_set_version(doc, 0));
    /* add_page without a size uses this default, which pdfinfo names letter. */
    CHECK_OK(pdf_document_set_default_size(doc, 612, 792));
    CHECK_OK(pdf_document_add_page(doc));
    CHECK_OK(pdf_page_rect(doc, 10, 20, 30, 40));
    CHECK_OK(pdf_page_fill(doc));
    CHECK_OK(pdf_document_save(doc, path));
    pdf_document_free(doc);
    check_with_tools(path, "1.4", "612 x 792 pts (letter)", 0);
}

int main(int argc, char **argv) {
    const char *dir = argc > 1 ? argv[1] : ".";
    /* Missing fonts skip the whole run with status 0 unless FOLIVANT_REQUIRE_CHECKERS is set, the
       same rule have_tool applies to tools. */
    if (!file_exists(SANS) || !file_exists(SERIF)) {
        if (getenv("FOLIVANT_REQUIRE_CHECKERS") != NULL) {
            fprintf(stderr, "DejaVu fonts missing\n");
            return 1;
        }
        printf("skipped: DejaVu fonts missing\n");
        return 0;
    }
    full_document(dir);
    plain_document(dir);
    if (failures == 0) printf("document host: ok\n");
    return failures == 0 ? 0 : 1;
}
