/* The C frame as a host sees it: plain C11 against the public header. */
#include <folivant.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

static int failures = 0;

#define CHECK(cond)                                                  \
    do {                                                             \
        if (!(cond)) {                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__,   \
                    __LINE__, #cond);                                \
            failures++;                                              \
        }                                                            \
    } while (0)

static void *other_thread(void *arg) {
    (void)arg;
    CHECK(pdf_last_error_message() == NULL);
    CHECK(strcmp(pdf_version(), "0.4.8") == 0);
    return NULL;
}

int main(void) {
    pthread_t t;
    CHECK(strcmp(pdf_version(), "0.4.8") == 0);
    CHECK(pdf_last_error_message() == NULL);

    /* Releasing nothing is harmless. */
    pdf_buffer_free(NULL, 0);
    pdf_buffer_free(NULL, 16);

    CHECK(pthread_create(&t, NULL, other_thread, NULL) == 0);
    CHECK(pthread_join(t, NULL) == 0);

    CHECK(PDF_STATUS_OK == 0 && PDF_STATUS_PANIC == 5 && PDF_STATUS_REDACT == 13);
    if (failures == 0) printf("frame host: ok\n");
    return failures == 0 ? 0 : 1;
}
