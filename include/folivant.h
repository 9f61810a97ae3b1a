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
                                     a page call on a document without pages, a rotation
                                     that is not a multiple of 90, or a dots-per-inch that is
                                     not a positive finite number */
#define PDF_STATUS_INVALID_UTF8 2 /* a required string is not valid UTF-8 */
#define PDF_STATUS_IO 3           /* writing a file failed (saving: also building the document) */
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

/* The calling thread's last error message, or NULL when there is none: on a
 * new thread, and after a successful call that returns a status or a new
 * document (pdf_version, the page count of a document and the free
 * functions leave the message as it is). Owned by the library; valid until
 * the next call on this thread that stores or clears a message. */
PDF_API const char *pdf_last_error_message(void) PDF_NOEXCEPT;

/* Releases an output buffer. Pass the very pointer and length handed out.
 * Does nothing for a NULL pointer or a zero length. */
PDF_API void pdf_buffer_free(uint8_t *data, size_t len) PDF_NOEXCEPT;

/* ---- New documents ----------------------------------------------------- */

/* A document under construction. Created by pdf_document_new, owned by the
 * host until pdf_document_free. Use it from one thread at a time.
 *
 * Every export below that takes a document fails with PDF_STATUS_NULL_POINTER
 * and "<function name>: null document" when the handle is NULL, and changes
 * nothing when it fails (adding a font or image with a NULL out_id excepted:
 * the object is added, only its id is not reported). Page indexes of fields,
 * bookmarks and links, and font and image ids, are checked when the document
 * is written. */
typedef struct PdfDocument PdfDocument;

/* A new, empty document: no pages, A4 default page size (595.276 x 841.89
 * points), PDF 1.7, untagged, no PDF/A level. NULL (with "panic while creating
 * document") only on an internal failure. */
PDF_API PdfDocument *pdf_document_new(void) PDF_NOEXCEPT;

/* Releases the document and all it owns. NULL does nothing. Leaves the
 * last-error slot alone. */
PDF_API void pdf_document_free(PdfDocument *doc) PDF_NOEXCEPT;

/* The number of pages, or -1 for a NULL handle. Leaves the last-error slot
 * alone. */
PDF_API int32_t pdf_document_page_count(const PdfDocument *doc) PDF_NOEXCEPT;

/* Appends an empty page of the current default size. Drawing (pdf_page_*)
 * always goes to the last page added. */
PDF_API int32_t pdf_document_add_page(PdfDocument *doc) PDF_NOEXCEPT;

/* Appends an empty page of the given size in points. */
PDF_API int32_t pdf_document_add_page_sized(PdfDocument *doc, double width, double height) PDF_NOEXCEPT;

/* Sets the size of pages added later by pdf_document_add_page; pages already
 * added keep theirs. */
PDF_API int32_t pdf_document_set_default_size(PdfDocument *doc, double width, double height) PDF_NOEXCEPT;

/* The file version: 0 PDF 1.4, 1 PDF 1.5, 2 PDF 1.7, 3 PDF 2.0; any other
 * value gives PDF 1.7. A PDF/A level may impose its own version. */
PDF_API int32_t pdf_document_set_version(PdfDocument *doc, uint32_t version) PDF_NOEXCEPT;

/* Makes the document tagged: structure tree, marked content, MarkInfo. */
PDF_API int32_t pdf_document_tagged(PdfDocument *doc) PDF_NOEXCEPT;

/* Asks for PDF/A-2b. Tagging is unchanged. */
PDF_API int32_t pdf_document_pdfa(PdfDocument *doc) PDF_NOEXCEPT;

/* Asks for a PDF/A level: 0 1b, 1 2b, 2 2a, 3 3b, 4 3a, 5 4, 6 4e, 7 4f; any
 * other value gives 2b. The accessible levels 2a and 3a also tag the
 * document. */
PDF_API int32_t pdf_document_pdfa_level(PdfDocument *doc, uint32_t level) PDF_NOEXCEPT;

/* Replaces all five information entries at once. Each string is optional:
 * NULL (or text that is not valid UTF-8) leaves the entry out, clearing what
 * an earlier call set; "" is an empty entry. */
PDF_API int32_t pdf_document_set_info(PdfDocument *doc, const char *title, const char *author,
                                      const char *subject, const char *keywords,
                                      const char *creator) PDF_NOEXCEPT;

/* Registers a TrueType or OpenType font from its file's bytes (copied; NULL
 * data is an empty file) and returns its font id through out_id: 0 for the
 * first font, then 1, 2, ... Only the glyphs the document shows are embedded.
 * PDF_STATUS_FONT with "font load failed: ..." when the bytes are no usable
 * font. */
PDF_API int32_t pdf_document_add_font(PdfDocument *doc, const uint8_t *data, size_t len,
                                      int32_t *out_id) PDF_NOEXCEPT;

/* As pdf_document_add_font, reading the font file at path. PDF_STATUS_FONT
 * with "font load failed for '<path>': ..." when it cannot be read or is no
 * usable font. */
PDF_API int32_t pdf_document_add_font_file(PdfDocument *doc, const char *path,
                                           int32_t *out_id) PDF_NOEXCEPT;

/* Registers a JPEG image (embedded unchanged) and returns its image id
 * through out_id: 0 for the first image, then 1, 2, ... PDF_STATUS_IMAGE with
 * "jpeg parse failed: ..." when the bytes are no usable JPEG. */
PDF_API int32_t pdf_document_add_image_jpeg(PdfDocument *doc, const uint8_t *data, size_t len,
                                            int32_t *out_id) PDF_NOEXCEPT;

/* Registers a PNG image (alpha becomes a soft mask; PDF/A-1b, which allows no
 * transparency, gets the image composited onto white) and returns its image id.
 * PDF_STATUS_IMAGE with "png decode failed: ..." when it cannot be decoded. */
PDF_API int32_t pdf_document_add_image_png(PdfDocument *doc, const uint8_t *data, size_t len,
                                           int32_t *out_id) PDF_NOEXCEPT;

/* Registers the JPEG or PNG image file at path, recognised by its first
 * bytes, and returns its image id. PDF_STATUS_IMAGE with "image load failed:
 * ..." when it cannot be read, is neither or cannot be decoded. */
PDF_API int32_t pdf_document_add_image_file(PdfDocument *doc, const char *path,
                                            int32_t *out_id) PDF_NOEXCEPT;

/* Embeds a file. name and mime are required; data is copied (NULL: empty);
 * relationship: 0 Source, 1 Data, 2 Alternative, 3 Supplement, any other
 * value Unspecified; description is optional (NULL: empty). */
PDF_API int32_t pdf_document_attach_file(PdfDocument *doc, const char *name, const char *mime,
                                         const uint8_t *data, size_t len, int32_t relationship,
                                         const char *description) PDF_NOEXCEPT;

/* Makes the document a Factur-X invoice: PDF/A-3b, the XML (not validated)
 * attached as "factur-x.xml" with relationship Alternative, and the Factur-X
 * XMP entries. profile: 0 MINIMUM, 1 BASIC WL, 2 BASIC, 3 EN 16931,
 * 4 EXTENDED; any other value gives EN 16931. A second call attaches a
 * second file and its profile wins. */
PDF_API int32_t pdf_document_facturx(PdfDocument *doc, const uint8_t *xml, size_t len,
                                     int32_t profile) PDF_NOEXCEPT;

/* Form fields. name is the full dotted name ("address.city" is the field
 * city below address); page is the 0-based index of the page that shows the
 * widget; rectangles are two corners x0, y0, x1, y1 in points; a font size of
 * 0 or less picks one from the widget's height. Texts are drawn in the
 * standard Helvetica, except in PDF/A documents and where WinAnsi lacks a
 * character: then in the first registered font that has all their glyphs
 * (writing fails when none has). */

/* A one-line text field; value is optional (NULL: empty). */
PDF_API int32_t pdf_document_text_field(PdfDocument *doc, const char *name, size_t page,
                                        const char *value, double x0, double y0, double x1,
                                        double y1, double font_size) PDF_NOEXCEPT;

/* A check box, checked when checked is not 0. */
PDF_API int32_t pdf_document_checkbox(PdfDocument *doc, const char *name, size_t page,
                                      int32_t checked, double x0, double y0, double x1,
                                      double y1) PDF_NOEXCEPT;

/* A group of count radio buttons: button i has the rectangle rects[4i] to
 * rects[4i+3] and the export name exports[i]. selected is the index of the
 * button that is on; negative for none. With count 0 the arrays are not
 * read. */
PDF_API int32_t pdf_document_radio_group(PdfDocument *doc, const char *name, size_t page,
                                         size_t count, const double *rects,
                                         const char *const *exports,
                                         int32_t selected) PDF_NOEXCEPT;

/* A drop-down list. options holds the option texts separated by line feeds
 * (NULL: one empty option); selected is an option's index, negative for
 * none. */
PDF_API int32_t pdf_document_dropdown(PdfDocument *doc, const char *name, size_t page,
                                      const char *options, int32_t selected, double x0,
                                      double y0, double x1, double y1,
                                      double font_size) PDF_NOEXCEPT;

/* Appends bookmarks given as a flat list of count entries in outline order.
 * Entry i has the nesting level levels[i] (only relative levels matter; a
 * negative level counts as 0), the title titles[i] and the 0-based target
 * page pages[i]; it becomes a child of the nearest earlier entry with a
 * smaller level. When ys and has_y are both given and has_y[i] is not 0, the
 * target view's top is ys[i]. Nothing is added when an entry fails. */
PDF_API int32_t pdf_document_add_bookmarks(PdfDocument *doc, size_t count, const int32_t *levels,
                                           const char *const *titles, const size_t *pages,
                                           const double *ys, const int32_t *has_y) PDF_NOEXCEPT;

/* Writes the whole document into an output buffer (release it with
 * pdf_buffer_free). The document is unchanged and can be written again.
 * PDF_STATUS_BUILD with "serialize failed: ..." when the document cannot be
 * built (no pages, an unknown font or image id, a field on a missing page,
 * a field text no registered font has the glyphs of, in a PDF/A document
 * text whose font lacks a glyph or an image whose colours are not the sRGB
 * output intent's: "image N is a CMYK image (DeviceCMYK), which PDF/A-2b
 * allows only with a CMYK output intent: ...", ...). */
PDF_API int32_t pdf_document_write(PdfDocument *doc, uint8_t **out, size_t *out_len) PDF_NOEXCEPT;

/* Writes the whole document to the file at path, creating or replacing it
 * as pdf_editable_save does. PDF_STATUS_IO with "save failed: ..." when the
 * document cannot be built or the file cannot be written. */
PDF_API int32_t pdf_document_save(PdfDocument *doc, const char *path) PDF_NOEXCEPT;

/* ---- Drawing on the last page of a new document ----------------------- */

/* Every pdf_page_* export below works on the page most recently added to the
 * document. Coordinates are in points from the lower-left corner. Failures,
 * in this order: a string argument NULL or not valid UTF-8 (named by the
 * function's name), "<function name>: null document", "<function name>:
 * document has no pages"; all PDF_STATUS_NULL_POINTER except invalid UTF-8
 * (PDF_STATUS_INVALID_UTF8). Nothing else is checked here. */

/* Adds a rectangle with its lower-left corner at x, y to the current path. */
PDF_API int32_t pdf_page_rect(PdfDocument *doc, double x, double y, double width,
                              double height) PDF_NOEXCEPT;

/* Fills the current path with the fill colour. */
PDF_API int32_t pdf_page_fill(PdfDocument *doc) PDF_NOEXCEPT;

/* Strokes the current path with the stroke colour and line width. */
PDF_API int32_t pdf_page_stroke(PdfDocument *doc) PDF_NOEXCEPT;

/* Sets the fill colour; components are clamped to 0..1 (NaN gives 0). Text
 * sets its own colour (black), so set the fill colour again after text. */
PDF_API int32_t pdf_page_set_fill_rgb(PdfDocument *doc, double r, double g, double b) PDF_NOEXCEPT;

/* Sets the stroke colour; components are clamped to 0..1 (NaN gives 0). */
PDF_API int32_t pdf_page_set_stroke_rgb(PdfDocument *doc, double r, double g, double b) PDF_NOEXCEPT;

/* Sets the line width. */
PDF_API int32_t pdf_page_set_line_width(PdfDocument *doc, double width) PDF_NOEXCEPT;

/* Draws image image_id filling the rectangle with its lower-left corner at
 * x, y. */
PDF_API int32_t pdf_page_draw_image(PdfDocument *doc, int32_t image_id, double x, double y,
                                    double width, double height) PDF_NOEXCEPT;

/* Shows one line of text in font font_id, in black, starting on the baseline
 * at x, y. heading_level 1 to 6 tags it as a heading H1 to H6 in a tagged
 * document; any other level as a paragraph. */
PDF_API int32_t pdf_page_show_text(PdfDocument *doc, int32_t font_id, const char *text,
                                   uint32_t heading_level, double size, double x,
                                   double y) PDF_NOEXCEPT;

/* Sets text in black as a paragraph broken into lines no wider than width,
 * the first baseline at y, the box's left edge at x, lines 1.4 x size apart.
 * align: 0 left, 1 right, 2 centre, 3 justified; any other value left. A line
 * feed in the text starts a new line. */
PDF_API int32_t pdf_page_paragraph(PdfDocument *doc, int32_t font_id, int32_t align,
                                   const char *text, double size, double x, double y,
                                   double width) PDF_NOEXCEPT;

/* Draws image image_id as a figure with the alternate text alt, filling the
 * rectangle with its lower-left corner at x, y. */
PDF_API int32_t pdf_page_figure(PdfDocument *doc, int32_t image_id, const char *alt, double x,
                                double y, double width, double height) PDF_NOEXCEPT;

/* A link from the rectangle x0, y0, x1, y1 to a web address (not checked). */
PDF_API int32_t pdf_page_link_uri(PdfDocument *doc, const char *uri, double x0, double y0,
                                  double x1, double y1) PDF_NOEXCEPT;

/* A link from the rectangle x0, y0, x1, y1 to the 0-based page page. When
 * has_y is not 0 the view's top goes to y; otherwise y is ignored. */
PDF_API int32_t pdf_page_link_to_page(PdfDocument *doc, size_t page, int32_t has_y, double x0,
                                      double y0, double x1, double y1, double y) PDF_NOEXCEPT;

/* ---- Reading files ------------------------------------------------------
 * These calls take a whole PDF file as bytes (a NULL data pointer or a zero
 * length is an empty input), open it with the empty password, answer, and
 * keep nothing. An encrypted file opens only when its user password is
 * empty. A file that cannot be opened gives PDF_STATUS_PARSE. */

/* The number of pages of the file, through out_count when it is not NULL.
 * A file whose catalog cannot be reached fails too ("trailer has no /Root",
 * "/Root is not a dictionary"); a catalog with an empty page tree gives 0.
 * A page tree that yields no page while its /Count is positive gives the
 * objects typed /Page; when there are none, it fails ("the page tree holds
 * no page, though its /Count is N").
 * Failure message: "page_count failed: parser error: " and the reader's
 * reason, such as "not a PDF (missing %PDF- header)". */
PDF_API int32_t pdf_page_count(const uint8_t *data, size_t len, size_t *out_count) PDF_NOEXCEPT;

/* Writes the images that the pages' resources list (inherited through the
 * page tree, and inside form XObjects; drawn or not; an image listed by two
 * pages is written for each) into the folder dir, creating it and its
 * missing parents when there is at least one image. JPEG images are written
 * as stored ("page1_Im0.jpg"), other images as PNG ("page1_Im1.png").
 * JPEG 2000, JBIG2 and fax images, images in Separation, DeviceN or Lab
 * colours and CMYK images of other than 8 bits are left out. A name is
 * "page", the 1-based page number, "_" and the resource name with every
 * character other than an ASCII letter or digit replaced by "_"; where two
 * images would share a name, the later gets "_2", "_3", ... before the
 * extension. Existing files of those names are replaced. Images are decoded
 * and written one at a time; one listed again on a later page is copied
 * from the file written for it. The number of files written goes to
 * out_count when it is not NULL.
 *
 * Any other image that cannot be written fails the call with
 * PDF_STATUS_IMAGE once the others are written (their number goes to
 * out_count): "extract_images failed: image Im0 on page 3 (object 12) not
 * extracted: " and why, or "extract_images failed: 2 images not extracted;
 * the first, image Im0 on page 3 (object 12): " and why. Such images are
 * those whose data do not decode or fill less than half of them, whose
 * size, colour space or depth cannot be read or written as PNG, and those
 * past a limit: samples of more than 1 GiB (1073741824 bytes); data that
 * decode to more than 64 KiB beyond twice their samples, or beyond 4096
 * times the bytes they store (compressed twice over); every image from the
 * first whose file would bring what the call writes past 1 GiB or 1024
 * times the input, whichever is more (4096 bytes counted per file).
 *
 * Other failure messages: "extract_images failed: " and the reader's
 * reason, also when the page tree declares pages that cannot be found
 * (PDF_STATUS_PARSE); "extract_images write failed: " and the system's
 * reason (PDF_STATUS_IO; files already written stay). */
PDF_API int32_t pdf_extract_images_to_dir(const uint8_t *data, size_t len, const char *dir,
                                          size_t *out_count) PDF_NOEXCEPT;

/* The size, visible box and rotation of every page, as a JSON array with
 * one object per page:
 *   {"page":0,"width":612,"height":792,"rotation":90,"rotatedWidth":792,
 *    "rotatedHeight":612,"mediaBox":[0,0,612,792],"cropBox":[0,0,612,792]}
 * Boxes are x0,y0,x1,y1 in points, inherited through the page tree; width
 * and height are the crop box's (clipped to the media box); a page without
 * a usable media box measures as A4. A file without pages gives []; one
 * whose catalog cannot be reached fails, as in pdf_page_count.
 * Release the buffer with pdf_buffer_free. Failure message:
 * "measure_pages failed: " and the reader's reason. */
PDF_API int32_t pdf_measure_pages_json(const uint8_t *data, size_t len, uint8_t **out,
                                       size_t *out_len) PDF_NOEXCEPT;

/* ---- Text extraction and search --------------------------------------- */

/* The text of every page, joined by one line feed between pages (none
 * after the last): the strings each page's content shows, in content
 * order, decoded through each font's ToUnicode map (Windows-1252 without
 * one), a line feed where the text moves to a new line and a space where
 * a TJ gap suggests a word break, leaving out glyphs that lie wholly
 * outside the page's crop box; then, after one space each, the text of
 * the page's annotation appearances (filled form fields; a field without an
 * appearance, in a form that sets /NeedAppearances, as its value draws it
 * when flattened, whole even where Helvetica cannot show it). UTF-8. A file
 * without pages gives an empty buffer; one whose catalog cannot be reached,
 * or whose page tree declares pages none of which can be found, fails as
 * pdf_page_count does. Each content stream (page content, form, annotation
 * appearance, ToUnicode map) is decoded within a bound of its own, about
 * 4,096 times its stored size, so that every page of a long document is
 * read. A stream read again costs what it decodes: on the same page (a form
 * drawn again) from the page's allowance of 64 MiB and 64 times the file's
 * size, and on any page (a form or content pages share) from the call's
 * allowance of 64 MiB and 4,096 times the file's size. Forms are followed
 * 100 deep. Damaged data are left out; a stream refused for a limit fails
 * the call with status PDF_STATUS_PARSE, naming the page and the object:
 * "extract_text failed: page 3: content stream (object 12) not read: " and
 * the reason. So do operands past 1,048,576 held at once on a page, a page
 * whose text reaches 64 MiB, pages that together pass 1 GiB, and form field
 * values drawn past 64 MiB on a page or, over the pages, past 4 MiB and 64
 * times what the file holds (its object streams unpacked). Release
 * the buffer with pdf_buffer_free.
 * Failure message: "extract_text failed: " and the reader's reason. */
PDF_API int32_t pdf_extract_text(const uint8_t *data, size_t len, uint8_t **out, size_t *out_len) PDF_NOEXCEPT;

/* As pdf_extract_text for the one page page_index (0-based).
 * PDF_STATUS_UNSUPPORTED with "extract_page_text: page N out of range" when
 * there is no such page; "extract_page_text failed: " and the reader's
 * reason when the file cannot be opened, or the page and the stream when
 * one is refused for a limit. */
PDF_API int32_t pdf_extract_page_text(const uint8_t *data, size_t len, size_t page_index, uint8_t **out,
                                      size_t *out_len) PDF_NOEXCEPT;

/* Every occurrence of needle (UTF-8) in the text the pages show, with its
 * box in page space, as a JSON array:
 *   [{"page":0,"text":"Hello","x":100,"y":697.6,"width":30,"height":12}]
 * Pages in order, occurrences left to right and never overlapping. The
 * characters of a page are searched as one run, with nothing inserted
 * between strings or lines; glyphs that lie wholly outside the page's crop
 * box and annotation appearances are not searched, but a form field without
 * an appearance, in a form that sets /NeedAppearances, is, as its value
 * draws it when flattened (whole even where Helvetica cannot show it). A box spans the font's descent to its ascent
 * where its descriptor gives them, else 0.2 em below the baseline to 0.8 em
 * above it; a column of vertical text runs down.
 * case_sensitive 0 folds both sides alike, a character at a time, by
 * Unicode's full case folding (except that U+0130 folds to a plain i), and
 * matches whole characters as shown: "SS" finds the sharp s U+00DF, "fi"
 * the ligature U+FB01 shown as one character, and whatever the
 * case-sensitive search finds is found too. text is always the matched
 * text as shown. An empty needle gives []. A
 * NULL needle gives PDF_STATUS_NULL_POINTER ("pdf_find_text_json: null
 * string"), one that is not UTF-8 PDF_STATUS_INVALID_UTF8; a file that
 * cannot be opened, or whose pages cannot be had as for pdf_page_count,
 * "find_text failed: " and the reader's reason. Streams are read as
 * pdf_extract_text reads them: one refused for a limit fails the call
 * (PDF_STATUS_PARSE, "find_text failed: page N: " naming the stream and
 * its object), and so do a page that shows 67,108,864 characters or more,
 * pages that show 1,073,741,824 together and more than 4,194,304 matches.
 * Release the buffer with pdf_buffer_free. */
PDF_API int32_t pdf_find_text_json(const uint8_t *data, size_t len, const char *needle, int32_t case_sensitive,
                                   uint8_t **out, size_t *out_len) PDF_NOEXCEPT;

/* The 0-based page page_index rendered to a PNG image: 8-bit RGBA, painted
 * over opaque white, dpi / 72 pixels per point (at least one pixel a side),
 * the crop box clipped to the media box, turned by the page's /Rotate.
 * Paths, clips, colour spaces, transparency, axial and radial shadings,
 * text, images, inline images and form XObjects are painted, and of the
 * annotations only form fields without an appearance, in a form that sets
 * /NeedAppearances, as their values draw them when flattened (a value
 * Helvetica cannot show in the built-in Roboto, where it has the glyphs); fonts without
 * a usable program are drawn in the built-in Roboto. Release
 * the buffer with pdf_buffer_free. A dpi that is not a positive finite
 * number fails with PDF_STATUS_NULL_POINTER ("render_page_to_png failed: dpi
 * D is not a positive finite number"). Other failures (status
 * PDF_STATUS_PARSE): "render_page_to_png failed: " and "parser error: " with
 * the reader's reason, "page index N out of range", "page has no usable
 * MediaBox", "refusing to render a WxH bitmap" (a side longer than 20000
 * pixels), "page content needs more work than one render allows" (see the
 * limits in the README: such a page is not drawn in part), or "page N: "
 * and a stream refused for a limit, with its object ("page 1: form XObject
 * Fm0 (object 12) not read: ..."), or "page N: it uses more than 1024
 * fonts, the most one render loads". Each stream the page needs (content,
 * forms, Type3 glyph procedures, font programs) is decoded within a bound
 * of its own, as pdf_extract_text says. */
PDF_API int32_t pdf_render_page_to_png(const uint8_t *data, size_t len, size_t page_index, double dpi,
                                       uint8_t **out, size_t *out_len) PDF_NOEXCEPT;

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

/* ---- Signature inspection ---------------------------------------------- */

/* The signature fields of a file's interactive form, in the order of the
 * catalog's /AcroForm /Fields and then of each field's /Kids, parents
 * before their kids: one line per field with its own /FT /Sig,
 *   "1" (the field has a value) or "0", a tab, the full name, a line feed.
 * The full name joins the partial names (/T) from the root with "."; a
 * backslash, line feed, carriage return or tab in it is written as \\, \n,
 * \r or \t. A file without a form or without signature fields gives an
 * empty buffer. Release the buffer with pdf_buffer_free. Failure (status
 * PDF_STATUS_SIGN): "signature field listing failed: " and the reader's
 * reason. */
PDF_API int32_t pdf_list_signatures(const uint8_t *pdf, size_t pdf_len, uint8_t **out, size_t *out_len) PDF_NOEXCEPT;

/* Verifies every signature dictionary of a file (a dictionary with a
 * /ByteRange of four non-negative integers and a string /Contents), in
 * object-number order, into a JSON array with one object each:
 *   {"field_name":"Signature1","sub_filter":"adbe.pkcs7.detached",
 *    "signer":"CN=Alice,O=Example","issuer":"CN=Example CA",
 *    "serial_number":"01","valid_from":"2026-01-01T00:00:00Z",
 *    "valid_to":"2027-01-01T00:00:00Z","algorithm":"SHA256withRSA",
 *    "signing_time":null,"cert_count":1,"has_timestamp":false,
 *    "covers_whole_document":true,"digest_valid":true,
 *    "signature_valid":true,"is_valid":true,"byte_range":[0,840,17226,1234]}
 * Texts that cannot be read are null. digest_valid: the SHA-256 of the byte
 * ranges is the digest the signature signs (for a document timestamp, the
 * token's message imprint, itself bound to the token's signed attributes).
 * signature_valid: an RSA PKCS #1 v1.5 SHA-256 signature over the signed
 * attributes verifies with the signer certificate's key, the signer
 * information names SHA-256 and rsaEncryption or sha256WithRSAEncryption,
 * and a signed signing-certificate(-v2) attribute names that certificate by
 * its hash. is_valid is both.
 * covers_whole_document (the ranges run from the start to the end of the
 * file) is reported apart. All three need the gap between the ranges to be
 * exactly the dictionary's own /Contents hexadecimal string, the dictionary
 * beginning in the first range where the cross-reference data place it,
 * and no other object of the file to overlap the gap; any other gap makes
 * them false.
 * has_timestamp: a document timestamp whose token's imprint is the digest
 * of its ranges, or a signature timestamp token whose imprint is the digest
 * of the signature's value. signing_time: the signed signingTime attribute
 * only. A dictionary that is the value of several fields is reported once
 * for each. Nothing else is checked:
 * no certificate chain, trust, validity period, revocation or time. A
 * signature that does not verify is reported, not failed; a signed
 * signature field whose value is no usable signature dictionary is reported
 * after the others with every check false; a file without signatures gives
 * [].
 * Release the buffer with pdf_buffer_free. Failure (status
 * PDF_STATUS_PARSE): "verify_signatures failed: " and the reader's reason. */
PDF_API int32_t pdf_verify_signatures_json(const uint8_t *pdf, size_t pdf_len, uint8_t **out,
                                           size_t *out_len) PDF_NOEXCEPT;

/* ---- Editable documents ----------------------------------------------- */

/* An existing file open for change. Created by pdf_editable_load or
 * pdf_editable_load_password, owned by the host until pdf_editable_free.
 * Use it from one thread at a time. The file's own encryption is not kept:
 * a document saves unencrypted unless pdf_editable_encrypt asks otherwise. */
typedef struct PdfEditable PdfEditable;

/* Opens the file held in data (NULL: empty input) with the empty password.
 * NULL on failure, with "load failed: ..." as the last error; a page tree
 * that declares pages none of which can be found is such a failure. */
PDF_API PdfEditable *pdf_editable_load(const uint8_t *data, size_t len) PDF_NOEXCEPT;

/* The same with a password (UTF-8; the user or the owner password; only its
 * first 127 bytes count). Opened with the user password of a file whose
 * permissions refuse changes, the document reads normally but saving it
 * fails: the owner password is needed for that. */
PDF_API PdfEditable *pdf_editable_load_password(const uint8_t *data, size_t len,
                                                const char *password) PDF_NOEXCEPT;

/* Releases the document. NULL does nothing. Leaves the last-error slot. */
PDF_API void pdf_editable_free(PdfEditable *doc) PDF_NOEXCEPT;

/* The number of pages, or -1 for a NULL handle. Leaves the last-error slot. */
PDF_API int32_t pdf_editable_page_count(const PdfEditable *doc) PDF_NOEXCEPT;

/* Complete saves use an object stream and a cross-reference stream when on
 * is not 0 (unencrypted saves only), a classic cross-reference table when
 * it is 0 (the default). A document that claims PDF/A-1 (its XMP metadata
 * says so), which forbids object streams, refuses on with
 * PDF_STATUS_UNSUPPORTED and "compact: object streams, which PDF/A-1b
 * forbids"; its complete saves never use them. */
PDF_API int32_t pdf_editable_compact(PdfEditable *doc, int32_t on) PDF_NOEXCEPT;

/* Asks for encryption at every later complete save, replacing an earlier
 * request. algorithm: 0 RC4 128-bit, 2 AES-256, any other AES-128. user and
 * owner are required UTF-8 texts and may be empty; an empty owner password
 * is the user password, or a random one when restrict_rights is not 0.
 * restrict_rights 0 grants every permission; any other value only
 * extraction for accessibility. A document that claims PDF/A refuses with
 * PDF_STATUS_UNSUPPORTED and "encrypt: encryption, which PDF/A-2b forbids"
 * (naming its level). */
PDF_API int32_t pdf_editable_encrypt(PdfEditable *doc, int32_t algorithm, const char *user,
                                     const char *owner, int32_t restrict_rights) PDF_NOEXCEPT;

/* Writes the document as a complete file into an output buffer (release it
 * with pdf_buffer_free). The document is unchanged. Fails with
 * PDF_STATUS_BUILD and "serialize failed: ...". */
PDF_API int32_t pdf_editable_to_bytes(PdfEditable *doc, uint8_t **out, size_t *out_len) PDF_NOEXCEPT;

/* Writes the document as a complete file to path. The file there, if any,
 * is replaced only once the new one is complete on disk, keeping its
 * permissions (and its owner and group where the process may set them); a
 * failed save leaves it as it was. A symbolic link is written through to
 * the file it names. A file the caller may not write is refused. Fails
 * with PDF_STATUS_IO and "save failed: ...". */
PDF_API int32_t pdf_editable_save(PdfEditable *doc, const char *path) PDF_NOEXCEPT;

/* ---- Editable documents: stamping --------------------------------------
 * Stamps draw on one page (page counts from 0; a negative page is 0; a page
 * beyond the last fails with PDF_STATUS_UNSUPPORTED and "<export name>: page
 * N out of range (M pages)", writing 0 to out_placed) or,
 * for watermarks, on every page. Coordinates are points in the page's
 * visible box as a viewer shows it after its rotation (origin at its
 * lower-left corner), or in the page's raw user space after
 * pdf_editable_set_stamp_space(doc, 1). Colours are 0..1 (clamped),
 * rotations degrees counter-clockwise. align: 0 left, 1 right, 2 centre,
 * 3 justify (others: left); anchor, what y designates: 0 baseline, 1 glyph
 * top, 2 glyph bottom, 3 line-box top, 4 line-box bottom (others: 0);
 * valign in a box: 0 top, 2 bottom, others middle. font: an id from
 * pdf_editable_add_font*, or a negative value for the standard Helvetica;
 * the _font exports take a negative id as 0. out_placed (may be NULL) receives
 * 1 when something was drawn and 0 when the font id was out of range or the
 * size unusable, which is not an error (status 0). */

/* Registers a TrueType or OpenType font for stamping and writes its id to
 * out_id. It is embedded at every save as a subset of the glyphs drawn with
 * it. Fails with PDF_STATUS_FONT and "font load failed: ...". */
PDF_API int32_t pdf_editable_add_font(PdfEditable *doc, const uint8_t *data, size_t len,
                                      int32_t *out_id) PDF_NOEXCEPT;

/* The same with the font read from path; fails with PDF_STATUS_FONT and
 * "font load failed for '<path>': ...". */
PDF_API int32_t pdf_editable_add_font_file(PdfEditable *doc, const char *path, int32_t *out_id) PDF_NOEXCEPT;

/* on 1: later stamps use the page's raw user space; any other value: the
 * upright visible box (the default). */
PDF_API int32_t pdf_editable_set_stamp_space(PdfEditable *doc, int32_t on) PDF_NOEXCEPT;

/* A line of Helvetica text starting at (x, y) on its baseline. Characters
 * outside WinAnsi show as '?'. On a document that claims PDF/A the text is
 * drawn in an embedded font instead (see the README's PDF/A section). */
PDF_API int32_t pdf_editable_place_text(PdfEditable *doc, int32_t page, const char *text, double x, double y,
                                        double size, double r, double g, double b, double rotation,
                                        int32_t *out_placed) PDF_NOEXCEPT;

/* The same, aligned on x: its start, end or middle. */
PDF_API int32_t pdf_editable_place_text_aligned(PdfEditable *doc, int32_t page, const char *text, uint32_t align,
                                                double x, double y, double size, double r, double g, double b,
                                                double rotation, int32_t *out_placed) PDF_NOEXCEPT;

/* The same with an anchor and a font (negative: Helvetica). */
PDF_API int32_t pdf_editable_place_text_anchored(PdfEditable *doc, int32_t page, const char *text,
                                                 uint32_t align, uint32_t anchor, int32_t font, double x,
                                                 double y, double size, double r, double g, double b,
                                                 double rotation, int32_t *out_placed) PDF_NOEXCEPT;

/* A line in a registered font, anchored on its baseline. */
PDF_API int32_t pdf_editable_place_text_font(PdfEditable *doc, int32_t page, const char *text, uint32_t align,
                                             int32_t font, double x, double y, double size, double r, double g,
                                             double b, double rotation, int32_t *out_placed) PDF_NOEXCEPT;

/* An opaque box x, y, w, h in the box colour (br, bg, bb), then Helvetica
 * text in the text colour (tr, tg, tb), vertically centred in it and inset
 * from the aligned edge by min(0.15 size, 0.25 w). The text is not clipped. */
PDF_API int32_t pdf_editable_masked_text(PdfEditable *doc, int32_t page, const char *text, uint32_t align,
                                         double x, double y, double w, double h, double size, double tr,
                                         double tg, double tb, double br, double bg, double bb,
                                         int32_t *out_placed) PDF_NOEXCEPT;

/* The same in a registered font. */
PDF_API int32_t pdf_editable_masked_text_font(PdfEditable *doc, int32_t page, const char *text, uint32_t align,
                                              int32_t font, double x, double y, double w, double h, double size,
                                              double tr, double tg, double tb, double br, double bg, double bb,
                                              int32_t *out_placed) PDF_NOEXCEPT;

/* The same with a vertical alignment and an inset of padding points
 * (negative or NaN: the automatic inset); font negative: Helvetica. */
PDF_API int32_t pdf_editable_masked_text_pad(PdfEditable *doc, int32_t page, const char *text, uint32_t align,
                                             int32_t valign, int32_t font, double x, double y, double w, double h,
                                             double size, double tr, double tg, double tb, double br, double bg,
                                             double bb, double padding, int32_t *out_placed) PDF_NOEXCEPT;

/* The same with the automatic inset. */
PDF_API int32_t pdf_editable_masked_text_valign(PdfEditable *doc, int32_t page, const char *text,
                                                uint32_t align, int32_t valign, int32_t font, double x, double y,
                                                double w, double h, double size, double tr, double tg, double tb,
                                                double br, double bg, double bb, int32_t *out_placed) PDF_NOEXCEPT;

/* Text broken into lines of at most width (at spaces; a line feed breaks
 * the line), its first line's glyph tops at y. max_height above 0 draws
 * only the lines that fit into it; line_spacing multiplies the line height
 * (0, negative or NaN: 1). out_lines receives the number of lines placed.
 * width and size must be positive finite numbers. */
PDF_API int32_t pdf_editable_place_paragraph(PdfEditable *doc, int32_t page, const char *text, uint32_t align,
                                             int32_t font, double x, double y, double width, double size,
                                             double r, double g, double b, double max_height,
                                             double line_spacing, int32_t *out_lines, int32_t *out_placed) PDF_NOEXCEPT;

/* The same with an anchor and a rotation about (x, y); out_height receives
 * the height the placed lines take. */
PDF_API int32_t pdf_editable_place_paragraph_anchored(PdfEditable *doc, int32_t page, const char *text,
                                                      uint32_t align, uint32_t anchor, int32_t font, double x,
                                                      double y, double width, double size, double r, double g,
                                                      double b, double max_height, double line_spacing,
                                                      double rotation, double *out_height, int32_t *out_lines,
                                                      int32_t *out_placed) PDF_NOEXCEPT;

/* A JPEG (data starting FF D8) or PNG image drawn into the box x, y, w, h,
 * turned about (x, y). Fails with PDF_STATUS_IMAGE and
 * "draw_image load failed: ..." when the data does not decode. In a
 * document that claims PDF/A, an image whose colours are not its output
 * intent's (a CMYK JPEG beside sRGB) fails with PDF_STATUS_UNSUPPORTED and
 * "draw_image: a CMYK image (DeviceCMYK), which PDF/A-2b allows only with a
 * CMYK output intent: ...", writing 0 to out_placed; at PDF/A-1 a PNG with
 * alpha is composited onto white. */
PDF_API int32_t pdf_editable_draw_image(PdfEditable *doc, int32_t page, const uint8_t *data, size_t len,
                                        double x, double y, double w, double h, double rotation,
                                        int32_t *out_placed) PDF_NOEXCEPT;

/* The same; anchor 1 places the turned image's bounding box with its
 * lower-left corner at (x, y). */
PDF_API int32_t pdf_editable_draw_image_anchored(PdfEditable *doc, int32_t page, const uint8_t *data, size_t len,
                                                 int32_t anchor, double x, double y, double w, double h,
                                                 double rotation, int32_t *out_placed) PDF_NOEXCEPT;

/* A filled rectangle with a fill and stroke opacity (clamped to 0..1). A
 * document that claims PDF/A-1 refuses an opacity below 1 with
 * PDF_STATUS_UNSUPPORTED and "fill_rect: an opacity below 1 (transparency),
 * which PDF/A-1b forbids", writing 0 to out_placed. */
PDF_API int32_t pdf_editable_fill_rect(PdfEditable *doc, int32_t page, double x, double y, double w, double h,
                                       double r, double g, double b, double opacity, int32_t *out_placed) PDF_NOEXCEPT;

/* Helvetica text centred on every page's visible box, turned by rotation,
 * with an opacity (clamped to 0..1); white_box not 0 draws an opaque white
 * box behind fully opaque text. A document that claims PDF/A-1 refuses an
 * opacity below 1 as pdf_editable_fill_rect does ("watermark_text: ..."). */
PDF_API int32_t pdf_editable_watermark_text(PdfEditable *doc, const char *text, int32_t white_box, double size,
                                            double r, double g, double b, double opacity,
                                            double rotation) PDF_NOEXCEPT;

/* A JPEG or PNG file drawn width x height, centred on every page, turned
 * and with an opacity. Fails with PDF_STATUS_IMAGE and
 * "watermark image load failed: ..."; the document is then unchanged. In a
 * document that claims PDF/A, the image and the opacity are refused as by
 * pdf_editable_draw_image and pdf_editable_fill_rect ("watermark_image:
 * ..."), and at PDF/A-1 a PNG with alpha is composited onto white. */
PDF_API int32_t pdf_editable_watermark_image_file(PdfEditable *doc, const char *path, double width, double height,
                                                  double opacity, double rotation) PDF_NOEXCEPT;

/* Appends content operators to the page, between q and Q, in its default
 * user space. They may use only the resources the page already has. A page
 * out of range fails as for the stamps above. */
PDF_API int32_t pdf_editable_overlay_page(PdfEditable *doc, size_t page, const uint8_t *content,
                                          size_t len) PDF_NOEXCEPT;

/* ---- Editable documents: redaction ------------------------------------
 * Removes what lies under rectangles of one page (x0, y0, x1, y1 per
 * rectangle, four doubles each, corners in any order, in the page's default
 * user space without /Rotate): glyphs, images and forms drawn there,
 * annotations meeting them (and widgets' fields), then paints the rectangles
 * black. Objects nothing reaches any more leave the document, so a complete
 * save keeps no trace of the removed content. placed receives 1 when the
 * page was redacted. Fails with PDF_STATUS_NULL_POINTER and "redact: null
 * rects" (rects NULL with count above 0), PDF_STATUS_UNSUPPORTED and
 * "pdf_editable_redact: page N out of range (M pages)" for an index beyond
 * the last page, or "redact: rectangle is not finite" for NaN or infinite
 * numbers, and PDF_STATUS_REDACT and "redact failed:
 * ..." when the page's content cannot be rewritten safely (a filter or
 * parameters not read exactly, corrupt data, a stream decoding past 4096
 * times what it stores and 64 KiB, streams listed again past 64 MiB and 64
 * times what they store, an inline image, more than 65536 operands before
 * one operator, text or an XObject placed after a Q returns to a graphics
 * state let go past the 65536 innermost open q, fonts whose widths take more
 * than 4194304 entries, text shown with a vertical CMap or in a composite
 * font whose own CMap cannot be read, a word other than true, false and
 * null inside an array or dictionary); failures write 0 to
 * placed and leave the document unchanged. */
PDF_API int32_t pdf_editable_redact(PdfEditable *doc, size_t page, const double *rects, size_t count,
                                    int32_t *placed) PDF_NOEXCEPT;

/* ---- Editable documents: forms -----------------------------------------
 * Fields are named by their full dotted names as pdf_editable_field_names
 * lists them; only terminal fields (those without child fields) are listed
 * and found. out_placed (may be NULL) receives 1 when the field was found
 * and changed and 0 when no field has the name, which is not an error
 * (status 0). A request the field cannot take (text into a button or a
 * signature field, a check box state on any other kind of field, a radio
 * button no widget of the group draws) fails with PDF_STATUS_UNSUPPORTED,
 * a message naming the field after the operation's name
 * ("set_radio: no button of field 'pay' has the state 'x'"), 0 in
 * out_placed, and the document unchanged. Names are read as PDF text
 * strings (UTF-16 with its byte-order mark, else PDFDocEncoding) and given
 * as UTF-8. */

/* The full names of the terminal fields, depth-first in the form's order,
 * joined by line feeds (no line feed after the last); a backslash, line
 * feed, carriage return or tab in a name is written as \\, \n, \r or \t.
 * No form gives an empty buffer. Release it with pdf_buffer_free. */
PDF_API int32_t pdf_editable_field_names(PdfEditable *doc, uint8_t **out, size_t *out_len) PDF_NOEXCEPT;

/* Stores the value in the field and gives each of its widgets a new
 * appearance showing it in Helvetica (characters outside WinAnsi show as
 * '?'; the stored value keeps them). */
PDF_API int32_t pdf_editable_fill_text_field(PdfEditable *doc, const char *name, const char *value,
                                             int32_t *out_placed) PDF_NOEXCEPT;

/* Selects the value of a choice field, drawn like a text field; the value
 * is not checked against the field's options. */
PDF_API int32_t pdf_editable_set_choice(PdfEditable *doc, const char *name, const char *value,
                                        int32_t *out_placed) PDF_NOEXCEPT;

/* Checks (checked not 0) or clears a check box: every widget shows the
 * first widget's on state (Yes when it has none) or Off. */
PDF_API int32_t pdf_editable_set_checkbox(PdfEditable *doc, const char *name, int32_t checked,
                                          int32_t *out_placed) PDF_NOEXCEPT;

/* Selects the button of a radio group whose appearance state is
 * export_name; the other buttons show Off. */
PDF_API int32_t pdf_editable_set_radio(PdfEditable *doc, const char *name, const char *export_name,
                                       int32_t *out_placed) PDF_NOEXCEPT;

/* Draws every widget annotation of the pages into its page as viewers draw
 * it (hidden widgets are not drawn), whether or not the form lists it or the
 * document has a form, removes every widget from the pages' annotations and
 * removes the form. Fill the fields first. A widget shows its appearance for
 * its /AS state. Where it has none, and for a text or choice value that
 * viewers draw themselves (the form sets /NeedAppearances) and that WinAnsi
 * can show in full, it shows what
 * its field's value calls for: the text in Helvetica, as filling draws it
 * (a password as asterisks) but aligned by the field's /Q, a comb field's
 * characters one a cell, or for a check box or radio button that is on
 * its /MK /CA caption (a check mark without one) in ZapfDingbats; a button
 * that is off shows nothing. A text WinAnsi cannot show, in a field without
 * an appearance, is drawn in the first font registered with
 * pdf_editable_add_font or pdf_editable_add_font_file that has all its
 * characters, and embedded with it; with no such font nothing is changed
 * and the call fails naming the field: register one first. Only fields and
 * widgets are taken (a dictionary with /FT, /T or /Subtype /Widget, or one
 * whose /Kids lead to one): pages, the page tree and anything else a
 * damaged field tree names stay. When the appearances drawn from values
 * would pass 4 MiB and 64 times the bytes the document holds together (a
 * long value many widgets show), nothing is changed and the call fails.
 * Failures: PDF_STATUS_UNSUPPORTED and "flatten_forms: " and the reason. */
PDF_API int32_t pdf_editable_flatten_forms(PdfEditable *doc) PDF_NOEXCEPT;

/* ---- Editable documents: updates, pages, metadata, conversion --------- */

/* Writes loaded (the very bytes this document was loaded from) followed by
 * an incremental update holding what changed, into an output buffer. The
 * update's cross-reference section is of the original's kind (a table after
 * a table, a stream after a stream); when the original needed repair to be
 * read, it lists every object, so that readers need no repair. With
 * nothing changed and nothing to repair, the output is loaded unchanged.
 * The update is never encrypted: an encrypted original, or a pending
 * pdf_editable_encrypt request, is refused; so is a redacted document (the
 * original content would stay in the file). Fails with PDF_STATUS_BUILD and
 * "incremental update failed: ...". */
PDF_API int32_t pdf_editable_to_bytes_incremental(PdfEditable *doc, const uint8_t *loaded, size_t loaded_len,
                                                  uint8_t **out, size_t *out_len) PDF_NOEXCEPT;

/* Page edits. An index beyond the last page fails with
 * PDF_STATUS_UNSUPPORTED and "<export name>: page N out of range (M pages)",
 * leaving the document unchanged. A deleted page's objects are not written
 * by complete saves once nothing refers to them (no save writes what
 * nothing refers to); the named destinations, outline items and links that
 * lead to a deleted page go at the next save. */
PDF_API int32_t pdf_editable_delete_page(PdfEditable *doc, size_t index) PDF_NOEXCEPT;

/* Adds degrees to the page's rotation (its own or the inherited one) and
 * stores the result, 0 to 359, on the page. degrees must be a
 * multiple of 90: another angle fails with PDF_STATUS_NULL_POINTER and
 * "pdf_editable_rotate_page: N degrees is not a multiple of 90", leaving
 * the page as it was. */
PDF_API int32_t pdf_editable_rotate_page(PdfEditable *doc, size_t index, int32_t degrees) PDF_NOEXCEPT;

/* New page i is old page order[i]. Unless order holds every index exactly
 * once, fails with PDF_STATUS_UNSUPPORTED and "pdf_editable_reorder_pages: "
 * and the fault ("2 indexes for 3 pages", "page 5 out of range (3 pages)",
 * "page 1 listed twice"), leaving the document unchanged. */
PDF_API int32_t pdf_editable_reorder_pages(PdfEditable *doc, const size_t *order, size_t count) PDF_NOEXCEPT;

/* A new document of the chosen pages (repeats kept) in *out, owned by the
 * host; doc is unchanged. Pages keep their look: inherited attributes and
 * stamp fonts come along, and so do the fields of their widgets, listed in
 * the new document's form. Links to pages left behind are dropped, links to
 * named destinations become explicit, and a document that may not be
 * changed (opened with a user password without that permission) hands its
 * refusal to save on to the new one. Fails with PDF_STATUS_UNSUPPORTED and
 * "pdf_editable_extract_pages: page N out of range (M pages)" for an index
 * beyond the last page, and with PDF_STATUS_BUILD and "extract_pages
 * failed: ..." when a stamp font cannot be embedded. */
PDF_API int32_t pdf_editable_extract_pages(const PdfEditable *doc, const size_t *indexes, size_t count,
                                           PdfEditable **out) PDF_NOEXCEPT;

/* Appends other's pages (as they would be saved) to doc; other is only
 * read and may be doc itself. other's fields join doc's form; a top-level
 * field whose name doc's form has is renamed NAME_2 (NAME_3, ...: the
 * first free name). Links to other's named destinations become explicit.
 * When other may not be changed (opened with a user password without that
 * permission), doc can no longer be saved either. What other's pages do not
 * refer to (its catalog, its attachments, its information dictionary) is
 * not written by any save. Fails with
 * PDF_STATUS_BUILD and "merge failed: ...", leaving doc unchanged. */
PDF_API int32_t pdf_editable_merge(PdfEditable *doc, const PdfEditable *other) PDF_NOEXCEPT;

/* Sets an entry of the information dictionary (created when missing) to a
 * UTF-8 value, written as a text string. In a document that claims PDF/A
 * (its XMP metadata says so: loaded so, converted, or given such metadata),
 * Title, Author, Subject, Keywords, Creator, Producer, CreationDate and
 * ModDate are written into its XMP metadata too (that property afresh, the
 * rest of the packet as it was), texts without the control characters XML
 * cannot hold (in both places), so that the two agree; PDF/A-4 keeps them
 * in the metadata alone, with no information dictionary. Fails with
 * PDF_STATUS_UNSUPPORTED, changing nothing: at PDF/A-4 for any other key
 * ("set_info: an information dictionary, which PDF/A-4 forbids, and its
 * metadata has no property for KEY"), and when the metadata cannot be read
 * as XML to keep it in step. */
PDF_API int32_t pdf_editable_set_info(PdfEditable *doc, const char *key, const char *value) PDF_NOEXCEPT;

/* An information entry as UTF-8 (however the file encoded it; invalid
 * sequences become U+FFFD), without a terminating NUL, in an output buffer.
 * Empty when the document has no information dictionary, the key is
 * missing or its value is not a string. */
PDF_API int32_t pdf_editable_get_info(const PdfEditable *doc, const char *key, uint8_t **out,
                                      size_t *out_len) PDF_NOEXCEPT;

/* The header version of later complete saves: 0 PDF 1.4, 1 PDF 1.5,
 * 3 PDF 2.0, any other value PDF 1.7. The catalog's /Version is dropped. A
 * document that claims PDF/A refuses a version its level does not take
 * with PDF_STATUS_UNSUPPORTED: "set_version: PDF 2.0, which PDF/A-2b
 * forbids", "set_version: a PDF 1.x header, which PDF/A-4 forbids". Complete
 * saves of a PDF/A-4 document are PDF 2.0 whatever the file was loaded as. */
PDF_API int32_t pdf_editable_set_version(PdfEditable *doc, uint32_t version) PDF_NOEXCEPT;

/* pdf_editable_strip_pdfa, then pdf_editable_set_version. */
PDF_API int32_t pdf_editable_normalize(PdfEditable *doc, uint32_t version) PDF_NOEXCEPT;

/* Stores xmp (bytes as given, uncompressed) as the document's XMP metadata
 * stream, replacing an earlier one; the document then claims the PDF/A
 * level the packet names, or none. */
PDF_API int32_t pdf_editable_set_xmp(PdfEditable *doc, const uint8_t *xmp, size_t len) PDF_NOEXCEPT;

/* Removes the archival markings: output intents, XMP metadata and the
 * catalog's /Version. */
PDF_API int32_t pdf_editable_strip_pdfa(PdfEditable *doc) PDF_NOEXCEPT;

/* Marks the document as PDF/A: level 0 PDF/A-1b, 3 PDF/A-3b, any other
 * PDF/A-2b. Adds an sRGB output intent, XMP metadata from the information
 * entries and a file identifier, and drops a pending pdf_editable_encrypt
 * request. What the level forbids but can be mended is mended: annotations
 * are made to print and show, keep only their normal appearance, forms stop
 * asking for appearances to be made, TrueType CID fonts get an identity
 * CID map, a CID font's CIDSet that does not list its program's CIDs, and
 * a Type 1 font's CharSet that does not list its program's glyph names, is
 * made again (and added in PDF/A-1), LZW data is compressed with Flate
 * instead, images are not interpolated, an ICC colour space without /N
 * takes it from its profile, layers and embedded files get the names,
 * orders and relationships the level asks for. Only what the document uses
 * is checked, each key where it has its meaning (a structure tree's role
 * map, private data and objects nothing refers to are no fault); the
 * filters of every stream are. Fonts are judged by the text shown in them:
 * every font that content (pages, forms drawn or not, appearances in any
 * state, Type 3 glyphs, patterns, soft masks) shows visible text in must be
 * embedded, while one only listed in resources or selected without text
 * need not be. Otherwise fails with PDF_STATUS_UNSUPPORTED and
 * "convert_to_pdfa: cannot convert: fonts not embedded: " followed by their
 * names. What cannot be mended (DeviceCMYK colour, an ICC profile of a
 * version, device class or colour space the level does not allow, a font
 * program no font reader opens in a font text is shown in, a content
 * operator PDF does not define, a colour space, function, field tree, name
 * tree or layer order that contains itself, an embedded file the level
 * does not allow, a form field or annotation without an appearance, a page
 * box under 3 or over 14400 units, transparency, 16-bit images or OpenType
 * font programs in PDF/A-1, forbidden actions, filters or PostScript, ...)
 * fails the same way with "convert_to_pdfa: cannot convert: " and each
 * fault with where it occurs, separated by "; ". A failure leaves the
 * document unchanged. */
PDF_API int32_t pdf_editable_convert_to_pdfa(PdfEditable *doc, int32_t level) PDF_NOEXCEPT;

/* Makes later complete saves smaller: identical objects merged, plain
 * streams compressed, unused objects dropped, the rest renumbered, object
 * streams switched on. The pages look the same. */
PDF_API int32_t pdf_editable_optimize(PdfEditable *doc) PDF_NOEXCEPT;

/* ---- Signing ------------------------------------------------------------ */

/* Every signature is added as an incremental update: the input bytes stay
 * as they are and the signature field, its widget and the signature
 * dictionary are appended (the update is written as by
 * pdf_editable_to_bytes_incremental). The signature is a detached CMS SignedData with
 * SHA-256 and RSA (PKCS #1 v1.5) whose byte range covers the whole file
 * but the signature value. Encrypted inputs are refused, and so (by every
 * signing and timestamping call) is a file in which some reader takes an
 * object to run over where the signature would go, such as a stream whose
 * /Length is not followed by endstream: the message names that object,
 * and a complete save first makes the file signable (not so a stream whose
 * data themselves read on, such as content left inside a string or content
 * compressed with an image filter; the message then says so, or that
 * pdf_editable_optimize first, which drops what nothing uses, does when
 * the document does not use that stream). Keys and
 * certificates are DER: a PKCS #8 RSA private key, X.509 certificates.
 * Every failure gives PDF_STATUS_SIGN and a message that begins with the
 * step that failed ("sign failed: ", ...), except NULL out-parameters
 * (PDF_STATUS_NULL_POINTER, "null out parameter"). Release every buffer
 * with pdf_buffer_free. */

/* Options of one signature. A NULL pointer means all defaults: no reason,
 * location or name, SubFilter adbe.pkcs7.detached, an approval signature,
 * 8192 bytes reserved for the container, no policy, invisible. Strings are
 * optional UTF-8 (NULL or invalid UTF-8 counts as absent). */
typedef struct pdf_sign_options {
    const char *reason;   /* /Reason */
    const char *location; /* /Location */
    const char *name;     /* /Name */
    int32_t pades;        /* not 0: ETSI.CAdES.detached with the signing-certificate attribute */
    uint32_t certify;     /* 1, 2, 3: certification with DocMDP permission P 1, 2, 3; else approval */
    size_t reserve;       /* bytes reserved for the container; 0 means 8192 */
    const char *policy_oid;      /* dotted OID of a signature policy; NULL: no policy (the
                                    four policy fields below are then ignored) */
    const uint8_t *policy_hash;  /* hash of the policy document */
    size_t policy_hash_len;
    const char *policy_hash_oid; /* its hash algorithm; NULL: SHA-256 */
    const char *policy_uri;      /* where the policy document is */
    int32_t visible;      /* not 0: a visible signature; 0: the fields below are ignored */
    size_t page;          /* page index from 0; beyond the last page: the last page */
    double rect[4];       /* x0, y0, x1, y1 in the page's default coordinates; four finite
                             numbers, else the call fails (PDF_STATUS_SIGN) */
    const char *text;     /* lines separated by line feeds, shown in 9-point Helvetica */
    const uint8_t *image; /* PNG or JPEG drawn centred in the rectangle; NULL: none */
    size_t image_len;
} pdf_sign_options;

/* The host's signer for pdf_sign_with. data/data_len are the DER of the
 * CMS signed attributes; sign them with RSA PKCS #1 v1.5 and SHA-256
 * (hashing them yourself), write the raw signature value to out (out_cap
 * is 2048; out is zero-filled) and its length to *out_len, and return 0.
 * Any other return value fails the signing. user is passed through. */
typedef int32_t (*pdf_external_signer)(void *user, const uint8_t *data, size_t data_len, uint8_t *out,
                                       size_t out_cap, size_t *out_len);

/* Signs in one call with a key the host hands over. reason, location and
 * name are optional; pades not 0 makes a PAdES signature. Failure
 * messages: "signer setup failed: ..." (key or certificate unusable, or
 * not a pair), "sign failed: ...". */
PDF_API int32_t pdf_sign(const uint8_t *pdf, size_t pdf_len, const uint8_t *key, size_t key_len,
                         const uint8_t *cert, size_t cert_len, const char *reason, const char *location,
                         const char *name, int32_t pades, uint8_t **out, size_t *out_len) PDF_NOEXCEPT;

/* Phase 1 of two-phase signing: the prepared file (with its byte range and
 * a zero-filled placeholder) and the bytes to sign (what the byte range
 * covers). Build a detached CMS SignedData over to_sign elsewhere and pass
 * it with the prepared file to pdf_sign_complete. Policy fields have no
 * effect here; pades only chooses the SubFilter. All four out-parameters
 * are checked before any work. Failure message: "sign prepare failed: ...". */
PDF_API int32_t pdf_sign_begin(const uint8_t *pdf, size_t pdf_len, const pdf_sign_options *options,
                               uint8_t **prepared, size_t *prepared_len, uint8_t **to_sign,
                               size_t *to_sign_len) PDF_NOEXCEPT;

/* Phase 2: writes the container (DER, or BER as Java signers write it)
 * into the placeholder of the last signature of the prepared file, found
 * through its /ByteRange. A CMS
 * signature must be detached and verify over the signed bytes, else
 * "invalid external signature: ..."; a timestamp token is written as it
 * is. Failure message: "sign embed failed: ...". */
PDF_API int32_t pdf_sign_complete(const uint8_t *prepared, size_t prepared_len, const uint8_t *container,
                                  size_t container_len, uint8_t **out, size_t *out_len) PDF_NOEXCEPT;

/* Signs in one call with the host's own signer: cert is the signer's
 * certificate, chain (chain_count certificates, NULL elements being empty)
 * further certificates to embed. The signer is called at most once, on
 * this thread; its value must verify under the certificate's key. A NULL
 * signer fails at once with PDF_STATUS_NULL_POINTER and
 * "pdf_sign_with: null signer", NULL out-parameters with "null out
 * parameter", before the signer is called. Failure message: "external sign failed: ...",
 * such as "... sign key error: external signer returned 7". */
PDF_API int32_t pdf_sign_with(const uint8_t *pdf, size_t pdf_len, const uint8_t *cert, size_t cert_len,
                              const uint8_t *const *chain, const size_t *chain_lens, size_t chain_count,
                              const pdf_sign_options *options, pdf_external_signer signer, void *user,
                              uint8_t **out, size_t *out_len) PDF_NOEXCEPT;

/* Document timestamps and the document security store. A document
 * timestamp is a signature field "Timestamp{n}" whose dictionary (type
 * DocTimeStamp, SubFilter ETSI.RFC3161) holds an RFC 3161 timestamp token
 * over the byte ranges. The library reads no clock and opens no
 * connection: a token is either self-issued with a key the host hands over
 * (pdf_timestamp), or asked of an outside authority by the host:
 *   pdf_timestamp_begin -> SHA-256 of to_sign -> pdf_timestamp_request ->
 *   (the host sends the request, receives the response) ->
 *   pdf_timestamp_token_from_response -> pdf_sign_complete.
 * Encrypted inputs are refused. */

/* A self-issued document timestamp in one call: a token signed with key
 * (PKCS #8 DER, RSA) and carrying cert (X.509 DER, which should allow time
 * stamping), stamped at gen_time (GeneralizedTime text: YYYYMMDDHHMMSS
 * naming a real date and time, an optional fraction such as ".25", then Z,
 * for example "20260625120000Z"; written as given; NULL: "20260625000000Z").
 * Any other gen_time fails before any work with "timestamp failed: ...
 * gen_time is not a GeneralizedTime ...". Failure messages: "TSA setup
 * failed: ...", "timestamp failed: ...". */
PDF_API int32_t pdf_timestamp(const uint8_t *pdf, size_t pdf_len, const uint8_t *key, size_t key_len,
                              const uint8_t *cert, size_t cert_len, const char *gen_time, uint8_t **out,
                              size_t *out_len) PDF_NOEXCEPT;

/* Phase 1 of a timestamp from an outside authority: the prepared file and
 * the bytes to timestamp, handed out as by pdf_sign_begin. Failure message:
 * "timestamp prepare failed: ...". */
PDF_API int32_t pdf_timestamp_begin(const uint8_t *pdf, size_t pdf_len, uint8_t **prepared,
                                    size_t *prepared_len, uint8_t **to_sign, size_t *to_sign_len) PDF_NOEXCEPT;

/* An RFC 3161 TimeStampReq (DER) for a SHA-256 digest, taken as given.
 * The nonce's bytes (when nonce is not NULL and nonce_len above 0) become
 * the nonce INTEGER's content unchanged; cert_req not 0 asks for the
 * authority's certificate. Fails only for a NULL digest ("pdf_timestamp_request:
 * null digest") and NULL out-parameters, with PDF_STATUS_NULL_POINTER. */
PDF_API int32_t pdf_timestamp_request(const uint8_t *digest, size_t digest_len, const uint8_t *nonce,
                                      size_t nonce_len, int32_t cert_req, uint8_t **out,
                                      size_t *out_len) PDF_NOEXCEPT;

/* The timestamp token of an RFC 3161 TimeStampResp (DER, or BER with
 * indefinite lengths), as the response holds it, for
 * pdf_sign_complete. Failure messages (PDF_STATUS_SIGN):
 * "timestamp response parse failed: " followed by "malformed RFC 3161
 * TimeStampResp", "TSA rejected the request (PKIStatus n)" or
 * "TimeStampResp carried no token". */
PDF_API int32_t pdf_timestamp_token_from_response(const uint8_t *response, size_t response_len,
                                                  uint8_t **out, size_t *out_len) PDF_NOEXCEPT;

/* Appends an incremental update with a document security store: each
 * certificate and certificate revocation list (DER, stored as given) as a
 * stream, listed in a new /DSS dictionary of the catalog. An existing
 * store's entries are kept (data it already holds is not added twice);
 * when it holds everything given, nothing is added (the output is the
 * input unchanged, unless the input needed repair).
 * Arrays as in pdf_sign_with; a count of 0 means none, and a NULL array or
 * lengths pointer with a count above 0 fails with PDF_STATUS_NULL_POINTER
 * ("pdf_add_dss: null ... array with a count above 0"). Failure message:
 * "add_dss failed: ...". */
PDF_API int32_t pdf_add_dss(const uint8_t *pdf, size_t pdf_len, const uint8_t *const *certs,
                            const size_t *cert_lens, size_t cert_count, const uint8_t *const *crls,
                            const size_t *crl_lens, size_t crl_count, uint8_t **out,
                            size_t *out_len) PDF_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* FOLIVANT_H */
