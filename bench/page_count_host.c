/* Counts the pages of each file named on the command line through the C
 * interface, as a host program would: read the whole file, ask, print.
 * Used by open-vs-pdfinfo.sh to weigh a whole process against pdfinfo. */

#include <stdio.h>
#include <stdlib.h>

#include "folivant.h"

static unsigned char *read_all(const char *path, size_t *len) {
    FILE *f = fopen(path, "rb");
    if (f == NULL) return NULL;
    unsigned char *data = NULL;
    if (fseek(f, 0, SEEK_END) == 0) {
        const long size = ftell(f);
        if (size >= 0 && fseek(f, 0, SEEK_SET) == 0) {
            data = malloc(size > 0 ? (size_t)size : 1);
            if (data != NULL && fread(data, 1, (size_t)size, f) != (size_t)size) {
                free(data);
                data = NULL;
            }
            *len = (size_t)size;
        }
    }
    fclose(f);
    return data;
}

int main(int argc, char **argv) {
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        size_t len = 0;
        unsigned char *data = read_all(argv[i], &len);
        if (data == NULL) {
            fprintf(stderr, "%s: cannot read\n", argv[i]);
            failed = 1;
            continue;
        }
        size_t pages = 0;
        if (pdf_page_count(data, len, &pages) == PDF_STATUS_OK) {
            printf("Pages: %zu\n", pages);
        } else {
            fprintf(stderr, "%s: %s\n", argv[i], pdf_last_error_message());
            failed = 1;
        }
        free(data);
    }
    return failed;
}
