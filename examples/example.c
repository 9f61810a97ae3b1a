/* A small host program using only the public header: it makes a one-page
 * document with a heading and a paragraph in an embedded font, an image, a
 * link, a bookmark and a form field, and writes it to disk. Then it opens
 * that file again as an editable document and saves an AES-256 encrypted
 * copy beside it (name-encrypted.pdf; user password "reader", owner
 * password "owner"), and it signs the document with a key and a
 * self-signed certificate it makes with OpenSSL, writing the signed copy
 * beside it (name-signed.pdf); last it renders the first page to a PNG
 * image beside it (example.pdf gives example.png). Every file is named the
 * way the document's path is given.
 *
 * Usage: folivant_example [output.pdf] [font.ttf]
 */
#include <folivant.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define DEFAULT_OUTPUT "example.pdf"
#define DEFAULT_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

/* An 8 x 8 RGB checkerboard in blue and orange, as a PNG file. */
static const uint8_t checker_png[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x08, 0x02, 0x00, 0x00, 0x00, 0x4b, 0x6d, 0x29,
    0xdc, 0x00, 0x00, 0x00, 0x20, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x90, 0x8b, 0x3a, 0x01,
    0x44, 0xbf, 0x56, 0x69, 0x00, 0x11, 0x32, 0x9b, 0x01, 0xa7, 0x04, 0xa6, 0x10, 0x84, 0x8d, 0x5b,
    0x82, 0x0e, 0x76, 0x00, 0x00, 0x1e, 0x02, 0x61, 0x81, 0xff, 0xd1, 0x06, 0xae, 0x00, 0x00, 0x00,
    0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

static const char *paragraph =
    "folivant builds PDF files from any language that can call C. This paragraph is "
    "broken into lines when the document is written, shaped with the font's own "
    "kerning and ligatures (office, efficient), and only the glyphs it uses are "
    "embedded. Non-ASCII text is welcome: Grüße aus Köln, café, naïve, Ελληνικά.";

/* Reports a failed call with the library's message; returns 1 on failure. */
static int failed(int32_t status, const char *what) {
    const char *message;
    if (status == PDF_STATUS_OK) return 0;
    message = pdf_last_error_message();
    fprintf(stderr, "%s failed (status %d): %s\n", what, (int)status, message ? message : "(no message)");
    return 1;
}

static int build(PdfDocument *doc, const char *font_path, const char *output) {
    int32_t font = -1;
    int32_t image = -1;
    const int32_t bookmark_level[] = {0};
    const char *bookmark_title[] = {"Hello from folivant"};
    const size_t bookmark_page[] = {0};
    const double bookmark_y[] = {800};
    const int32_t bookmark_has_y[] = {1};

    if (failed(pdf_document_set_info(doc, "folivant example", "folivant", "A first document", "pdf, example",
                                     NULL),
               "set_info") ||
        failed(pdf_document_tagged(doc), "tagged"))
        return 1;

    if (pdf_document_add_font_file(doc, font_path, &font) != PDF_STATUS_OK) {
        fprintf(stderr,
                "cannot load the font '%s': %s\n"
                "Install the Debian package fonts-dejavu-core, or pass a TrueType or OpenType font\n"
                "file as the second argument: folivant_example OUTPUT.pdf FONT.ttf\n",
                font_path, pdf_last_error_message());
        return 1;
    }
    if (failed(pdf_document_add_image_png(doc, checker_png, sizeof checker_png, &image), "add_image_png"))
        return 1;

    /* An A4 page: 595.276 x 841.89 points, origin at the lower left. */
    if (failed(pdf_document_add_page(doc), "add_page") ||
        failed(pdf_page_show_text(doc, font, "Hello from folivant", 1, 24, 72, 770), "show_text") ||
        failed(pdf_page_paragraph(doc, font, 3, paragraph, 11, 72, 740, 451), "paragraph") ||
        failed(pdf_page_figure(doc, image, "A blue and orange checkerboard", 72, 560, 96, 96), "figure"))
        return 1;

    /* A thin orange frame around the picture. */
    if (failed(pdf_page_set_stroke_rgb(doc, 0.98, 0.67, 0.16), "set_stroke_rgb") ||
        failed(pdf_page_set_line_width(doc, 1.5), "set_line_width") ||
        failed(pdf_page_rect(doc, 70, 558, 100, 100), "rect") || failed(pdf_page_stroke(doc), "stroke"))
        return 1;

    /* A link, drawn as text with a clickable area over it. */
    if (failed(pdf_page_show_text(doc, font, "Visit https://example.org", 0, 11, 190, 600), "show_text") ||
        failed(pdf_page_link_uri(doc, "https://example.org", 188, 595, 340, 612), "link_uri"))
        return 1;

    /* A form field with a label. */
    if (failed(pdf_page_show_text(doc, font, "Your name:", 0, 11, 72, 520), "show_text") ||
        failed(pdf_document_text_field(doc, "name", 0, "Ada Lovelace", 140, 512, 340, 532, 11), "text_field"))
        return 1;

    if (failed(pdf_document_add_bookmarks(doc, 1, bookmark_level, bookmark_title, bookmark_page, bookmark_y,
                                          bookmark_has_y),
               "add_bookmarks"))
        return 1;

    return failed(pdf_document_save(doc, output), "save");
}

/* A fresh RSA key as PKCS #8 DER and a self-signed certificate for it as
 * X.509 DER, both allocated with OPENSSL_malloc. Returns 0 on success. */
static int make_identity(uint8_t **key_der, int *key_len, uint8_t **cert_der, int *cert_len) {
    EVP_PKEY *key = EVP_RSA_gen(2048);
    X509 *cert = X509_new();
    PKCS8_PRIV_KEY_INFO *p8 = NULL;
    X509_NAME *name;
    int ok = 0;

    *key_der = NULL;
    *cert_der = NULL;
    if (key == NULL || cert == NULL) goto done;
    name = X509_get_subject_name(cert);
    if (X509_set_version(cert, 2) != 1 || ASN1_INTEGER_set(X509_get_serialNumber(cert), 1) != 1 ||
        X509_gmtime_adj(X509_getm_notBefore(cert), 0) == NULL ||
        X509_gmtime_adj(X509_getm_notAfter(cert), 365L * 24 * 3600) == NULL ||
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char *)"folivant example signer", -1,
                                   -1, 0) != 1 ||
        X509_set_issuer_name(cert, name) != 1 || X509_set_pubkey(cert, key) != 1 ||
        X509_sign(cert, key, EVP_sha256()) == 0)
        goto done;
    p8 = EVP_PKEY2PKCS8(key);
    if (p8 == NULL) goto done;
    *key_len = i2d_PKCS8_PRIV_KEY_INFO(p8, key_der);
    *cert_len = i2d_X509(cert, cert_der);
    ok = *key_len > 0 && *cert_len > 0;

done:
    PKCS8_PRIV_KEY_INFO_free(p8);
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!ok) {
        OPENSSL_free(*key_der);
        OPENSSL_free(*cert_der);
        *key_der = NULL;
        *cert_der = NULL;
    }
    return ok ? 0 : 1;
}

static int read_file(const char *path, uint8_t **data, size_t *len) {
    FILE *f = fopen(path, "rb");
    long size;
    *data = NULL;
    if (f == NULL) return 1;
    if (fseek(f, 0, SEEK_END) != 0 || (size = ftell(f)) < 0 || fseek(f, 0, SEEK_SET) != 0 ||
        (*data = malloc(size > 0 ? (size_t)size : 1)) == NULL || fread(*data, 1, (size_t)size, f) != (size_t)size) {
        fclose(f);
        free(*data);
        *data = NULL;
        return 1;
    }
    fclose(f);
    *len = (size_t)size;
    return 0;
}

/* Signs the file at `input` (a PAdES signature with a reason) and writes the
 * signed copy to `output`. */
static int sign_file(const char *input, const char *output) {
    uint8_t *pdf = NULL, *key = NULL, *cert = NULL, *signed_pdf = NULL;
    size_t pdf_len = 0, signed_len = 0;
    int key_len = 0, cert_len = 0, rc = 1;
    FILE *f;

    if (read_file(input, &pdf, &pdf_len) != 0) {
        fprintf(stderr, "cannot read %s\n", input);
        return 1;
    }
    if (make_identity(&key, &key_len, &cert, &cert_len) != 0) {
        fprintf(stderr, "OpenSSL could not make a signing key and certificate\n");
        goto done;
    }
    if (failed(pdf_sign(pdf, pdf_len, key, (size_t)key_len, cert, (size_t)cert_len, "Example signature", "Here",
                        "folivant example", 1, &signed_pdf, &signed_len),
               "sign"))
        goto done;
    f = fopen(output, "wb");
    if (f == NULL || fwrite(signed_pdf, 1, signed_len, f) != signed_len) {
        fprintf(stderr, "cannot write %s\n", output);
        if (f != NULL) fclose(f);
        goto done;
    }
    rc = fclose(f) == 0 ? 0 : 1;

done:
    pdf_buffer_free(signed_pdf, signed_len);
    OPENSSL_free(key);
    OPENSSL_free(cert);
    free(pdf);
    return rc;
}

/* Opens the document just written and saves it encrypted with AES-256,
 * every permission granted. */
static int encrypt_copy(const char *input, const char *output) {
    size_t len = 0;
    uint8_t *data = NULL;
    PdfEditable *doc;
    int rc;
    if (read_file(input, &data, &len) != 0) {
        fprintf(stderr, "cannot read %s\n", input);
        return 1;
    }
    doc = pdf_editable_load(data, len);
    free(data);
    if (doc == NULL) {
        fprintf(stderr, "load failed: %s\n", pdf_last_error_message());
        return 1;
    }
    printf("%s has %d page(s)\n", input, (int)pdf_editable_page_count(doc));
    /* Fill the form field and flatten the form into the page before saving. */
    rc = failed(pdf_editable_fill_text_field(doc, "name", "Grace Hopper", NULL), "fill_text_field") ||
         failed(pdf_editable_flatten_forms(doc), "flatten_forms") ||
         failed(pdf_editable_encrypt(doc, 2, "reader", "owner", 0), "encrypt") ||
         failed(pdf_editable_save(doc, output), "editable save");
    pdf_editable_free(doc);
    return rc;
}

/* Renders the first page of the PDF at pdf_path, at 96 dpi, to png_path. */
static int render_first_page(const char *pdf_path, const char *png_path) {
    size_t len = 0, png_len = 0;
    uint8_t *png = NULL;
    uint8_t *pdf = NULL;
    FILE *f;
    int rc;
    if (read_file(pdf_path, &pdf, &len) != 0) {
        fprintf(stderr, "cannot read %s\n", pdf_path);
        return 1;
    }
    rc = failed(pdf_render_page_to_png(pdf, len, 0, 96.0, &png, &png_len), "render_page_to_png");
    free(pdf);
    if (rc != 0) return 1;
    f = fopen(png_path, "wb");
    rc = f == NULL || fwrite(png, 1, png_len, f) != png_len;
    if (f != NULL && fclose(f) != 0) rc = 1;
    pdf_buffer_free(png, png_len);
    if (rc != 0) fprintf(stderr, "cannot write %s\n", png_path);
    return rc;
}

/* The name of a file that goes beside the document: its path with suffix
 * in place of a final ".pdf" ("out/example.pdf" gives "out/example-signed.pdf"
 * for "-signed.pdf"), so that every file is named the way the document is.
 * NULL when memory runs out; the caller frees it. */
static char *beside(const char *output, const char *suffix) {
    const size_t len = strlen(output);
    const size_t stem = len > 4 && strcmp(output + len - 4, ".pdf") == 0 ? len - 4 : len;
    char *path = malloc(stem + strlen(suffix) + 1);
    if (path == NULL) return NULL;
    memcpy(path, output, stem);
    strcpy(path + stem, suffix);
    return path;
}

int main(int argc, char **argv) {
    const char *output = argc > 1 ? argv[1] : DEFAULT_OUTPUT;
    const char *font_path = argc > 2 ? argv[2] : DEFAULT_FONT;
    char *encrypted = beside(output, "-encrypted.pdf");
    char *signed_path = beside(output, "-signed.pdf");
    char *png_path = beside(output, ".png");
    PdfDocument *doc;
    int rc = 1;

    printf("folivant %s\n", pdf_version());
    if (encrypted == NULL || signed_path == NULL || png_path == NULL) goto done;
    doc = pdf_document_new();
    if (doc == NULL) {
        fprintf(stderr, "cannot create a document: %s\n", pdf_last_error_message());
        goto done;
    }
    rc = build(doc, font_path, output);
    pdf_document_free(doc);
    if (rc != 0) goto done;
    printf("wrote %s\n", output);

    rc = encrypt_copy(output, encrypted);
    if (rc != 0) goto done;
    printf("wrote %s (user password \"reader\")\n", encrypted);

    rc = sign_file(output, signed_path);
    if (rc != 0) goto done;
    printf("wrote %s\n", signed_path);

    rc = render_first_page(output, png_path);
    if (rc == 0) printf("wrote %s\n", png_path);

done:
    free(encrypted);
    free(signed_path);
    free(png_path);
    return rc;
}
