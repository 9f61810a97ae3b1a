/* A command-line front end to text extraction and search, so that whole-
 * process time and memory can be set beside pdftotext and mutool
 * (bench/compare-extraction.sh), and the maker of the text-heavy document
 * those comparisons read.
 *   text_tool book OUT.pdf FONT.ttf [PAGES]   2,000 pages of justified text
 *   text_tool extract IN.pdf                  the text of every page
 *   text_tool find IN.pdf NEEDLE              the hits as JSON
 *   text_tool images IN.pdf DIR               the images written into DIR,
 *                                             for bench/extract-images.sh
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "folivant.h"

static int fail(const char *what) {
    const char *message = pdf_last_error_message();
    fprintf(stderr, "%s: %s\n", what, message ? message : "failed");
    return 1;
}

static uint8_t *read_all(const char *path, size_t *len) {
    FILE *f = fopen(path, "rb");
    if (f == NULL) return NULL;
    size_t cap = 1 << 20, n = 0;
    uint8_t *data = malloc(cap);
    size_t got;
    while (data != NULL && (got = fread(data + n, 1, cap - n, f)) > 0) {
        n += got;
        if (n == cap) {
            uint8_t *bigger = realloc(data, cap *= 2);
            if (bigger == NULL) free(data);
            data = bigger;
        }
    }
    fclose(f);
    *len = n;
    return data;
}

static const char *const words[] = {
    "the",      "of",        "document", "reader",   "page",      "stream",  "justified", "paragraph",
    "text",     "extraction", "with",    "several",  "lines",     "measure", "between",   "characters",
    "ordinary", "Ünïcode",   "façade",   "naïve",    "quotation", "and",     "position",  "search",
    "content",  "operator",  "matrix",   "font",     "width",     "glyph",   "is",        "a"};

/* Deterministic words: the same document on every run. */
static void paragraph(char *out, size_t cap, unsigned *seed) {
    size_t n = 0;
    out[0] = '\0';
    for (int i = 0; i < 90; ++i) {
        *seed = *seed * 1103515245u + 12345u;
        const char *w = words[(*seed >> 16) % (sizeof words / sizeof words[0])];
        const size_t len = strlen(w);
        if (n + len + 3 >= cap) break;
        if (n > 0) out[n++] = ' ';
        memcpy(out + n, w, len);
        n += len;
    }
    out[n++] = '.';
    out[n] = '\0';
}

static int book(const char *out_path, const char *font_path, int pages) {
    PdfDocument *doc = pdf_document_new();
    int32_t font = -1;
    if (pdf_document_add_font_file(doc, font_path, &font) != 0) return fail("font");
    unsigned seed = 1;
    char text[2048];
    for (int p = 0; p < pages; ++p) {
        if (pdf_document_add_page(doc) != 0) return fail("page");
        for (int k = 0; k < 6; ++k) {
            paragraph(text, sizeof text, &seed);
            if (pdf_page_paragraph(doc, font, 3, text, 10, 60, 790 - 125.0 * k, 475) != 0) return fail("paragraph");
        }
    }
    const int32_t status = pdf_document_save(doc, out_path);
    pdf_document_free(doc);
    return status == 0 ? 0 : fail("save");
}

int main(int argc, char **argv) {
    if (argc >= 4 && strcmp(argv[1], "book") == 0) return book(argv[2], argv[3], argc > 4 ? atoi(argv[4]) : 2000);
    if (argc < 3) {
        fprintf(stderr, "usage: text_tool book OUT FONT [PAGES] | extract IN | find IN NEEDLE | images IN DIR\n");
        return 2;
    }
    size_t len = 0;
    uint8_t *data = read_all(argv[2], &len);
    if (data == NULL) return fail(argv[2]);
    uint8_t *out = NULL;
    size_t out_len = 0;
    int32_t status;
    if (strcmp(argv[1], "extract") == 0) {
        status = pdf_extract_text(data, len, &out, &out_len);
    } else if (strcmp(argv[1], "find") == 0 && argc >= 4) {
        status = pdf_find_text_json(data, len, argv[3], 0, &out, &out_len);
    } else if (strcmp(argv[1], "images") == 0 && argc >= 4) {
        size_t count = 0;
        status = pdf_extract_images_to_dir(data, len, argv[3], &count);
        free(data);
        printf("%zu images\n", count);
        return status != 0 ? fail(argv[1]) : 0;
    } else {
        return 2;
    }
    free(data);
    if (status != 0) return fail(argv[1]);
    fwrite(out, 1, out_len, stdout);
    pdf_buffer_free(out, out_len);
    return 0;
}
