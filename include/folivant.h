/*
 * folivant: make, edit, sign, inspect and render PDF files.
 *
 * Plain C interface. Every function's name begins with pdf_.
 *
 * Conventions
 * - Functions that do work return a status code (PDF_STATUS_*). On failure
 *   the calling thread's last-error message says why; read it with
 *   pdf_last_error_message(). A successful call clears it.
 * - Strings passed in are NUL-terminated UTF-8 and belong to the caller;
 *   they are only read during the call.
 * - Output buffers are returned through a (uint8_t **out, size_t *out_len)
 *   pair and must be released with pdf_buffer_free(out, out_len).
 * - Nothing the library raises internally ever crosses this boundary: an
 *   internal failure is reported as PDF_STATUS_PANIC.
 */
#ifndef FOLIVANT_H
#define FOLIVANT_H

#include <stddef.h>
#include <stdint.h>

#if defined(FOLIVANT_BUILDING)
#define PDF_API __attribute__((visibility("default")))
#else
#define PDF_API
#endif

#ifdef __cplusplus
#define PDF_NOEXCEPT noexcept
extern "C" {
#else
#define PDF_NOEXCEPT
#endif

/* Status codes. */
#define PDF_STATUS_OK 0           /* success; the last-error slot is empty */
#define PDF_STATUS_NULL_POINTER 1 /* a required handle, string, array or out-parameter is NULL,
                                     or a page call on a document without pages */
#define PDF_STATUS_INVALID_UTF8 2 /* a required string is not valid UTF-8 */
#define PDF_STATUS_IO 3           /* writing a file failed */
#define PDF_STATUS_BUILD 4        /* building or serialising a document into a buffer failed */
#define PDF_STATUS_PANIC 5        /* an internal failure was contained at the boundary */
#define PDF_STATUS_PARSE 6        /* an input PDF cannot be parsed, rendered or measured */
#define PDF_STATUS_FONT 7         /* a font cannot be loaded */
#define PDF_STATUS_IMAGE 8        /* an image cannot be read or decoded */
#define PDF_STATUS_SIGN 10        /* signing, timestamping or signature listing failed */
#define PDF_STATUS_UNSUPPORTED 11 /* a request is out of range or not supported */
#define PDF_STATUS_REDACT 13      /* redaction failed */

/* ---- Frame ------------------------------------------------------------ */

/* The library's version, "0.4.8". Static text: do not free it. */
PDF_API const char *pdf_version(void) PDF_NOEXCEPT;

/* The calling thread's last error message, or NULL when the last call
 * succeeded. Owned by the library; valid until the next call on this thread
 * that stores or clears a message. */
PDF_API const char *pdf_last_error_message(void) PDF_NOEXCEPT;

/* Releases an output buffer. Pass the very pointer and length handed out.
 * Does nothing for a NULL pointer or a zero length. */
PDF_API void pdf_buffer_free(uint8_t *data, size_t len) PDF_NOEXCEPT;

/* ---- Reading files ------------------------------------------------------
 * These calls take a whole PDF file as bytes (a NULL data pointer or a zero
 * length is an empty input), open it with the empty password, answer, and
 * keep nothing. An encrypted file opens only when its user password is
 * empty. A file that cannot be opened gives PDF_STATUS_PARSE. */

/* The number of pages of the file, through out_count when it is not NULL.
 * Failure message: "page_count failed: parser error: " and the reader's
 * reason, such as "not a PDF (missing %PDF- header)". */
PDF_API int32_t pdf_page_count(const uint8_t *data, size_t len, size_t *out_count) PDF_NOEXCEPT;

/* The size, visible box and rotation of every page, as a JSON array with
 * one object per page:
 *   {"page":0,"width":612,"height":792,"rotation":90,"rotatedWidth":792,
 *    "rotatedHeight":612,"mediaBox":[0,0,612,792],"cropBox":[0,0,612,792]}
 * Boxes are x0,y0,x1,y1 in points, inherited through the page tree; width
 * and height are the crop box's (clipped to the media box); a page without
 * a usable media box measures as A4. A file without pages gives [].
 * Release the buffer with pdf_buffer_free. Failure message:
 * "measure_pages failed: " and the reader's reason. */
PDF_API int32_t pdf_measure_pages_json(const uint8_t *data, size_t len, uint8_t **out,
                                       size_t *out_len) PDF_NOEXCEPT;

/* ---- File inspection ---------------------------------------------------- */

/* What kind of PDF file the bytes hold, as one JSON object:
 *   {"version":"1.7","pdfaLevel":"2b","encrypted":true,"encryption":"AES-128",
 *    "requiresPassword":false,"pageCount":3}
 * version comes from the header, replaced by the catalog's /Version;
 * pdfaLevel is the level claimed in the XMP metadata, or null; encryption
 * is "None", "RC4", "AES-128", "AES-256", "Identity" or "Unknown";
 * requiresPassword says whether the empty password fails to open the file;
 * pdfaLevel and pageCount stay null and 0 when the file cannot be opened.
 * Never fails on the content of the input: an empty or damaged input gives
 * a report with the defaults. Release the buffer with pdf_buffer_free. */
PDF_API int32_t pdf_inspect_json(const uint8_t *data, size_t len, uint8_t **out, size_t *out_len) PDF_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* FOLIVANT_H */
