/* A C11 host opens a document it made, stamps it (calls whose doubles
 * spill onto the stack), saves it encrypted with each algorithm and opens
 * the result again with the user password.
 * Usage: editable_test <directory for the files> */
#define _POSIX_C_SOURCE 200809L
#include <folivant.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Counts failed checks; main exits 1 when any occurred. */
static int failures = 0;

/* Also prints the library's last error message, since every checked condition here wraps a library
   call. */
#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s (%s)\n", __FILE__, __LINE__, #cond, \
                    pdf_last_error_message() ? pdf_last_error_message() : "");       \
            failures++;                                                              \
        }                                                                            \
    } while (0)

int main(int argc, char **argv) {
    char path[4096];
    uint8_t *made = NULL;
    size_t made_len = 0;
    PdfDocument *builder = pdf_document_new();
    int algorithm;

    /* A missing directory argument exits 2, distinct from the 1 for failed checks. */
    if (argc < 2) return 2;
    CHECK(pdf_document_add_page(builder) == PDF_STATUS_OK);
    CHECK(pdf_document_add_page(builder) == PDF_STATUS_OK);
    /* The two-page file is written once and loaded afresh on each pass, so every algorithm starts
       from the same unchanged bytes. */
    CHECK(pdf_document_write(builder, &made, &made_len) == PDF_STATUS_OK);
    pdf_document_free(builder);

    /* Algorithms 0 to 2 are passed to pdf_editable_encrypt, and each saved file name carries its
       number. */
    for (algorithm = 0; algorithm <= 2; ++algorithm) {
        uint8_t *sealed = NULL;
        size_t sealed_len = 0;
        PdfEditable *doc = pdf_editable_load(made, made_len);
        PdfEditable *again;
        CHECK(doc != NULL);
        if (doc == NULL) break;
        CHECK(pdf_editable_page_count(doc) == 2);
        {
            int32_t placed = -1, lines = -1;
            double height = -1;
            CHECK(pdf_editable_masked_text_pad(doc, 1, "boxed", 2, 0, -1, 10, 20, 200, 30, 12, 0, 0, 0, 1, 1, 0.5,
                                               4, &placed) == PDF_STATUS_OK);
            CHECK(placed == 1);
            CHECK(pdf_editable_place_paragraph_anchored(doc, 0, "one two three", 3, 1, -1, 50, 700, 60, 12, 0, 0, 0,
                                                        0, 1, 0, &height, &lines, &placed) == PDF_STATUS_OK);
            /* "one two three" in a width of 60 at size 12 must wrap to two lines, so the height
               exceeds one line of 12. */
            CHECK(placed == 1 && lines == 2 && height > 12);
        }
        CHECK(pdf_editable_encrypt(doc, algorithm, "user", "owner", 1) == PDF_STATUS_OK);
        CHECK(pdf_editable_to_bytes(doc, &sealed, &sealed_len) == PDF_STATUS_OK);
        snprintf(path, sizeof path, "%s/editable-%d.pdf", argv[1], algorithm);
        CHECK(pdf_editable_save(doc, path) == PDF_STATUS_OK);
        pdf_editable_free(doc);

        CHECK(pdf_editable_load(sealed, sealed_len) == NULL);
        /* Without a password the load fails; 31 is the length of the expected prefix, so any
           detail after it may vary. */
        CHECK(strncmp(pdf_last_error_message(), "load failed: encryption error: ", 31) == 0);
        again = pdf_editable_load_password(sealed, sealed_len, "user");
        CHECK(again != NULL);
        CHECK(pdf_editable_page_count(again) == 2);
        /* Restricted, and opened as the user: saving needs the owner. */
        CHECK(pdf_editable_save(again, path) == PDF_STATUS_IO);
        pdf_editable_free(again);
        /* sealed is released only after its last use by the password load. */
        pdf_buffer_free(sealed, sealed_len);
    }
    pdf_buffer_free(made, made_len);
    if (failures != 0) fprintf(stderr, "%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
