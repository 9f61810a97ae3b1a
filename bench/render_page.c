/* Renders one page of a PDF file to a PNG file through the public header:
 * the whole-process side of bench/render-ratio.sh.
 *
 * Usage: render_page IN.pdf PAGE DPI OUT.png   (PAGE counts from 1)
 */
#include <folivant.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    FILE *f;
    long size;
    uint8_t *data, *png = NULL;
    size_t png_len = 0;
    int32_t status;
    if (argc != 5) {
        fprintf(stderr, "usage: render_page IN.pdf PAGE DPI OUT.png\n");
        return 2;
    }
    f = fopen(argv[1], "rb");
    if (f == NULL || fseek(f, 0, SEEK_END) != 0 || (size = ftell(f)) < 0 || fseek(f, 0, SEEK_SET) != 0) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    data = malloc(size > 0 ? (size_t)size : 1);
    if (data == NULL || fread(data, 1, (size_t)size, f) != (size_t)size) return 1;
    fclose(f);
    status = pdf_render_page_to_png(data, (size_t)size, (size_t)(atol(argv[2]) - 1), atof(argv[3]), &png, &png_len);
    free(data);
    if (status != PDF_STATUS_OK) {
        fprintf(stderr, "%s\n", pdf_last_error_message());
        return 1;
    }
    f = fopen(argv[4], "wb");
    if (f == NULL || fwrite(png, 1, png_len, f) != png_len || fclose(f) != 0) return 1;
    pdf_buffer_free(png, png_len);
    return 0;
}
