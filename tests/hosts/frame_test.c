/* The C frame as a host sees it: plain C11 against the public header. */
#include <folivant.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

/* Counts failed checks; main exits 1 when any occurred. */
static int failures = 0;

#define CHECK(cond)                                                  \
    do {                                                             \
        if (!(cond)) {                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__,   \
                    __LINE__, #cond);                                \
            failures++;                                              \
        }                                                            \
    } while (0)

/* Runs in a new thread; it must see no error message even when the main thread's last call failed,
   because messages are kept per thread. */
static void *other_thread(void *arg) {
    (void)arg;
    CHECK(pdf_last_error_message() == NULL);
    CHECK(strcmp(pdf_version(), "0.4.8") == 0);
    return NULL;
}

/* A one-page file without cross-reference table: the reader recovers it. */
static const char one_page[] =
    "%PDF-1.4\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >> endobj\n"
    "trailer << /Root 1 0 R >>\n";

static const char not_pdf_message[] = "page_count failed: parser error: not a PDF (missing %PDF- header)";

/* A prefix of the expected JSON, compared over its own length, so fields after rotation are not
   checked. */
static const char measured[] = "[{\"page\":0,\"width\":200,\"height\":100,\"rotation\":0,";

static void reading_calls(void) {
    const uint8_t *file = (const uint8_t *)one_page;
    /* The length excludes the literal's terminating NUL. */
    size_t len = sizeof one_page - 1;
    /* Preset to 42 to prove a failing call leaves the out value untouched. */
    size_t count = 42;
    uint8_t *out = NULL;
    size_t out_len = 0;

    /* A failure leaves its message until the next call that sets or clears it. */
    CHECK(pdf_page_count((const uint8_t *)"hello", 5, &count) == PDF_STATUS_PARSE);
    CHECK(count == 42);
    CHECK(pdf_last_error_message() != NULL && strcmp(pdf_last_error_message(), not_pdf_message) == 0);
    /* pdf_version neither sets nor clears the message, as the repeated check after it shows. */
    CHECK(strcmp(pdf_version(), "0.4.8") == 0);
    CHECK(pdf_last_error_message() != NULL && strcmp(pdf_last_error_message(), not_pdf_message) == 0);
    {
        pthread_t t;
        /* Started while this thread holds a failure message; the new thread still sees NULL. */
        CHECK(pthread_create(&t, NULL, other_thread, NULL) == 0);
        CHECK(pthread_join(t, NULL) == 0);
    }
    CHECK(pdf_page_count(file, len, &count) == PDF_STATUS_OK);
    CHECK(count == 1);
    /* A successful call clears the earlier failure message. */
    CHECK(pdf_last_error_message() == NULL);

    CHECK(pdf_measure_pages_json(file, len, &out, &out_len) == PDF_STATUS_OK);
    CHECK(out != NULL && out_len > 0 && memcmp(out, measured, strlen(measured)) == 0);
    pdf_buffer_free(out, out_len);
    CHECK(pdf_inspect_json(file, len, &out, &out_len) == PDF_STATUS_OK);
    /* Only the length is compared, so key order may change while the total length must match this
       text exactly. */
    CHECK(out_len == strlen("{\"version\":\"1.4\",\"pdfaLevel\":null,\"encrypted\":false,\"encryption\":"
                            "\"None\",\"requiresPassword\":false,\"pageCount\":1}"));
    pdf_buffer_free(out, out_len);

    /* A NULL for either out pointer fails with the same message. */
    CHECK(pdf_measure_pages_json(file, len, NULL, &out_len) == PDF_STATUS_NULL_POINTER);
    CHECK(pdf_last_error_message() != NULL && strcmp(pdf_last_error_message(), "null out parameter") == 0);
    CHECK(pdf_inspect_json(file, len, &out, NULL) == PDF_STATUS_NULL_POINTER);
    CHECK(pdf_last_error_message() != NULL && strcmp(pdf_last_error_message(), "null out parameter") == 0);
}

int main(void) {
    pthread_t t;
    CHECK(strcmp(pdf_version(), "0.4.8") == 0);
    CHECK(pdf_last_error_message() == NULL);

    /* Releasing nothing is harmless. */
    pdf_buffer_free(NULL, 0);
    /* A nonzero length with a NULL pointer is harmless as well. */
    pdf_buffer_free(NULL, 16);

    CHECK(pthread_create(&t, NULL, other_thread, NULL) == 0);
    CHECK(pthread_join(t, NULL) == 0);

    reading_calls();

    /* The numeric values are pinned because hosts compare raw status integers. */
    CHECK(PDF_STATUS_OK == 0 && PDF_STATUS_PANIC == 5 && PDF_STATUS_REDACT == 13);
    if (failures == 0) printf("frame host: ok\n");
    return failures == 0 ? 0 : 1;
}
