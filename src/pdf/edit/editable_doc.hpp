#pragma once
// An existing document open for change: every object of the file by number,
// decrypted, with the page list and the few numbers the edits need. Of the
// input's layout only the file identifier is kept (not its cross-reference
// data, generations, header version or security handler); a complete save
// rebuilds a file from this structure.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/bytes.hpp"
#include "cos/header_version.hpp"
#include "cos/object.hpp"
#include "fonts/font.hpp"
#include "images/image.hpp"
#include "parser/error.hpp"
#include "parser/reader/reader.hpp"
#include "pdf/build_error.hpp"
#include "pdf/edit/convert_error.hpp"
#include "pdf/edit/finalized.hpp"
#include "pdf/edit/form_error.hpp"
#include "pdf/edit/save_plan.hpp"
#include "pdf/edit/stamp/stamp_types.hpp"
#include "pdf/encrypt/config.hpp"
#include "pdf/info.hpp"
#include "pdf/pdfa_level.hpp"
#include "writer/new_numbers.hpp"

namespace folivant::pdf::extract {
class FontCMaps;
}

namespace folivant::pdf::edit {

using ObjectMap = std::map<std::uint32_t, cos::object::Object>;

// The highest object number a file may use. Higher ones are not loaded
// (other readers drop them too), and references to them load as null.
inline constexpr std::uint32_t max_object_number = parser::xref::max_object_number;

// A font registered for stamping; its position in the document's list is
// its font id. Finalisation embeds it at every save from the glyphs
// recorded so far.
struct StampFont {
    fonts::font::Font font;
    std::string name;                                 // page resource name, StF{index}
    std::set<std::uint16_t> used;                     // full-font glyph ids shown
    std::map<std::uint16_t, std::string> to_unicode;  // glyph id -> text, the first kept
    std::uint32_t obj_num = 0;                        // reserved for the Type0 font dictionary
};

struct EditableDoc {
    std::vector<std::uint32_t> pages;  // page object numbers in document order
    std::vector<StampFont> stamp_fonts;
    std::optional<encrypt::EncryptConfig> encrypt;  // for the next complete save
    // The file identifier /ID every complete save writes (an encrypted one
    // derives its key from it), and an incremental update of a file without
    // one: the loaded file's, else one a PDF/A conversion made; none for a
    // document of extracted pages.
    std::optional<std::pair<std::string, std::string>> id;
    std::optional<std::uint32_t> info;
    std::optional<std::uint32_t> metadata;
    std::optional<std::uint32_t> helvetica_font;
    // The position of the library's fallback font among the stamp fonts,
    // once text on a document claiming PDF/A needed it.
    std::optional<std::size_t> fallback_stamp_font;
    ObjectMap objects;  // the only store of document content
    std::set<std::uint32_t> wrapped_pages;
    std::uint32_t root = 0;
    std::uint32_t pages_root = 0;  // rebuilt as a flat page tree at every save
    std::uint32_t next_id = 1;
    bool compact = false;  // complete saves use an object stream
    bool stamp_space = false;
    HeaderVersion version = HeaderVersion::V1_7;
    // Opened with the user password of a file whose permissions refuse
    // changes: it reads normally, but saving needs the owner password.
    bool save_refused = false;
    // Content was redacted: an incremental update would keep the original
    // content in the file, so only complete saves are allowed, and what
    // finalisation gives leaves out what nothing reaches any more.
    bool redacted = false;
    // Annotations a redaction took away, and the fields it took the last
    // widget of: no save writes them, whatever still names them (a
    // structure element, an action, the calculation order), unless the
    // number is a page, the catalog or the page tree's root. The lists
    // that name them (/Annots, /Kids, /Fields, /CO, a structure element's
    // /K) are written without them.
    std::set<std::uint32_t> withdrawn;
    // Images and forms a redaction stopped drawing on its page: at every
    // save, one that nothing left draws loses its names in every
    // resources dictionary, and leaves the file (edit/undrawn.hpp).
    std::set<std::uint32_t> undrawn;
    // The predefined CMaps redactions read, each parsed once for the
    // document rather than once for each page; made on first use.
    std::shared_ptr<extract::FontCMaps> font_cmaps;
    // `info` names a dictionary this document made or checked to be no
    // other object's (set_info then edits it in place).
    bool info_owned = false;
    // The form dictionary this document made or checked to be no other
    // object's, so that fields carried in by many merges look once.
    std::optional<std::uint32_t> form_owned;
    // The PDF/A level the document's metadata claims: read at loading and
    // by set_xmp, set by a conversion, none once the marks are stripped.
    // The calls that change the document keep it to that level (or are
    // refused), and stamp fonts are embedded as it asks.
    PdfaLevel pdfa = PdfaLevel::None;
    // Pages deleted since loading: at every save, the destinations, outline
    // items and links that lead to them are left out.
    std::set<std::uint32_t> deleted_pages;
    // The numbers the loaded file's cross-reference data name. With the
    // objects and the references of the document, they are the numbers
    // take_id never gives out, once next_id has run past max_object_number.
    parser::xref::NumberSet file_numbers;
    // The numbers take_id gives out past that point.
    writer::NewNumbers spare_numbers;

    // Takes the reader's objects (by move: the reader is dropped right
    // after). Fails with PdfError::Syntax "no /Root" or "no /Pages", or
    // when the page tree declares pages that cannot be found. `next_id`
    // starts above every number the file uses: objects, references
    // (dangling ones too) and the numbers its cross-reference data know.
    static parser::error::Result<EditableDoc> load(parser::reader::PdfReader&& reader);

    // A new object number: next_id, as long as it stays within
    // max_object_number (readers take no higher one); past it, the lowest
    // number that no object holds, no object names and the loaded file
    // never used. Throws when none is left.
    std::uint32_t take_id();
    // The same, none when no number is left.
    std::optional<std::uint32_t> try_take_id();
    // Marks those numbers: the objects, the numbers their references and
    // the document name, and the loaded file's.
    void mark_numbers_in_use(parser::xref::NumberSet& in_use) const;

    // The value of a page attribute on the page or its nearest ancestor (at
    // most 32 dictionaries, following /Parent), as stored.
    static std::optional<cos::object::Object> inherited(const ObjectMap& objects, std::uint32_t page,
                                                        std::string_view key);
    // The same value where it is stored, not copied.
    static const cos::object::Object* inherited_at(const ObjectMap& objects, std::uint32_t page,
                                                   std::string_view key);

    // Stores an encryption request for the complete saves, replacing any
    // earlier one. Refused, with the reason, for a document that claims
    // PDF/A, which forbids encryption.
    std::expected<void, std::string> encrypt_with(encrypt::EncryptAlgorithm algorithm, std::string user_password,
                                                  std::string owner_password, encrypt::Permissions permissions);
    // Complete saves with object streams or without. Refused for a document
    // that claims PDF/A-1, which forbids them (its complete saves never use
    // them).
    std::expected<void, std::string> set_compact(bool on);

    // The objects a save writes: the flat page tree, attributes copied down,
    // the catalog pointed at it, stamp fonts embedded; after a redaction,
    // without what nothing reaches and without the withdrawn annotations.
    // The document itself is unchanged. Fails only when a stamp font cannot
    // be subset.
    std::expected<Finalized, BuildError> finalize() const;
    // After a redaction, keeps only what finalisation keeps: every object
    // of the document that finalisation rewrites takes its rewritten form
    // (pages with their attributes and the flat tree's root as parent, the
    // outline and destinations without the deleted pages, lists without
    // what was withdrawn), and the objects finalisation leaves out leave
    // the document. For operations that read every object and must not
    // meet what a save would not write. Nothing changes when finalisation
    // fails.
    void drop_unreached();

    // The document as a complete file, encrypted when a request is stored.
    std::expected<cos::Bytes, BuildError> to_bytes() const;
    // Everything of a complete save that can fail, done before any byte is
    // written; the plan then writes the file into memory or to a sink. It
    // refers to the document, which must not change until it is written.
    std::expected<SavePlan, BuildError> plan_save() const;
    // Refused while save_refused holds (every kind of save asks this).
    std::expected<void, BuildError> may_save() const;

    // --- Stamping: content added to pages (src/pdf/edit/stamp). Pages are
    // indexes into `pages`; an index out of range changes nothing and gives
    // false or none. Coordinates are in the upright visible space of the
    // page unless `stamp_space` is set.

    PageGeom page_geometry(std::uint32_t page) const;
    // Adds a content stream after the page's content, enclosing the earlier
    // content in q/Q the first time.
    void append_content(std::uint32_t page, cos::Bytes content);
    // A resource name for `object` on the page: `base` when the page's
    // effective resources leave it free or already bind it to `object`,
    // else the first free base_1, base_2, ...
    std::string resource_name(std::uint32_t page, std::string_view category, std::string_view base,
                              std::uint32_t object) const;
    void add_page_resource(std::uint32_t page, std::string_view category, std::string_view name,
                           std::uint32_t object);
    static const cos::object::Dict* page_resources_dict(const ObjectMap& objects, std::uint32_t page);
    std::uint32_t alloc_extgstate(double opacity);
    bool fill_rect(std::size_t page, Rgb colour, double x, double y, double w, double h, double opacity);

    std::uint32_t helvetica();
    bool place_text_anchored(std::size_t page, std::string_view text, Rgb colour, TextAlign align, double x,
                             double y, double size, double rotation, TextAnchor anchor);
    // An opaque box, then a line inside it: inset by `padding` with
    // use_padding, else by min(0.15 size, 0.25 w).
    bool masked_text_padded(std::size_t page, std::string_view text, Rgb text_colour, Rgb box_colour, double x,
                            double y, double w, double h, double size, double padding, TextAlign align,
                            BoxVAlign valign, bool use_padding);
    std::optional<ParagraphResult> place_paragraph_anchored(std::size_t page, std::string_view text, Rgb colour,
                                                            double x, double y, double width, double size,
                                                            double max_height, double spacing, double rotation,
                                                            TextAlign align, bool fit_height, TextAnchor anchor);
    // (ascent, descent) of a line box per unit of size; no index: Helvetica.
    std::pair<double, double> stamp_line_metrics(std::optional<std::size_t> font) const;

    std::size_t register_stamp_font(fonts::font::Font font);
    // The run's glyph ids as hexadecimal digits and its advance in points;
    // records the glyphs for embedding.
    std::pair<std::string, double> shape_stamp_run(std::size_t font, std::string_view text, double size);
    bool place_text_with_font_anchored(std::size_t page, std::string_view text, Rgb colour, TextAlign align,
                                       double x, double y, double size, double rotation, std::size_t font,
                                       TextAnchor anchor);
    bool masked_text_with_font_padded(std::size_t page, std::string_view text, Rgb text_colour, Rgb box_colour,
                                      double x, double y, double w, double h, double size, double padding,
                                      TextAlign align, std::size_t font, BoxVAlign valign, bool use_padding);
    std::optional<ParagraphResult> place_paragraph_with_font_anchored(
        std::size_t page, std::string_view text, Rgb colour, double x, double y, double width, double size,
        double max_height, double spacing, double rotation, TextAlign align, std::size_t font, bool fit_height,
        TextAnchor anchor);

    // The image as an XObject (with its soft mask), composited onto white
    // in a document claiming a level without transparency.
    std::uint32_t insert_image(const images::Image& image);
    // Why the level the document claims forbids drawing the image (its
    // colour space beside the output intent's) or painting at that opacity
    // (transparency in PDF/A-1); none when it allows it. The callers refuse
    // such a stamp before anything changes.
    std::optional<std::string> image_fault(const images::Image& image) const;
    std::optional<std::string> opacity_fault(double opacity) const;
    // The font text that would be drawn in standard Helvetica is drawn in
    // instead, for a document that claims PDF/A (which forbids fonts not
    // embedded): the first font the host registered that shows every
    // character of the lines, else the library's own fallback font,
    // registered (once) on first need. None for a document that claims
    // nothing, which keeps Helvetica; the reason, naming `what`, when no
    // such font shows them all.
    std::expected<std::optional<std::size_t>, std::string> embedded_stand_in(std::span<const std::string> lines,
                                                                            std::string_view what);
    // The same choice for a document that is to meet `level`, whatever it
    // claims now.
    std::expected<std::size_t, std::string> embedded_font(std::span<const std::string> lines, std::string_view what,
                                                          PdfaLevel level);
    // The same for a Helvetica stamp of the text, its lines taken apart at
    // their ends: the callers refuse the stamp with the reason.
    std::expected<std::optional<std::size_t>, std::string> helvetica_stand_in(std::string_view text);
    bool draw_image_anchored(std::size_t page, const images::Image& image, bool bounding_box, double x, double y,
                             double w, double h, double rotation);
    void watermark_text(std::string_view text, const WatermarkStyle& style);
    void watermark_image(const images::Image& image, double width, double height, double opacity,
                         double rotation);
    void overlay_page(std::size_t page, cos::ByteView content);
    // --- end of stamping

    // --- Forms: the interactive form's field tree (src/pdf/edit/form).
    // Fields are named by their full dotted names; only terminal fields
    // (without child fields) are listed and found.

    // The references of the form's /Fields, in order.
    static std::vector<std::uint32_t> acro_field_roots(const ObjectMap& objects, std::uint32_t acro_form);
    // Full names of all terminal fields, depth-first.
    std::vector<std::string> field_names() const;
    void walk_fields(const std::string& parent, std::uint32_t field, std::vector<std::string>& out) const;
    std::vector<std::uint32_t> child_fields(std::uint32_t field) const;
    static std::string qualified(const ObjectMap& objects, std::string_view parent, std::uint32_t field);
    std::optional<std::uint32_t> find_field(std::string_view full_name) const;
    std::optional<std::uint32_t> resolve_field(const std::string& parent, std::uint32_t field,
                                               std::string_view full_name) const;
    // The field itself when it is merged with its widget (or has no kids),
    // else the references of its /Kids.
    static std::vector<std::uint32_t> field_widgets(const ObjectMap& objects, std::uint32_t field);
    // x0, y0, x1, y1 with x0 <= x1 and y0 <= y1.
    static std::optional<std::array<double, 4>> widget_rect(const ObjectMap& objects, std::uint32_t widget);
    // The keys of the widget's /AP /N dictionary, in order.
    static std::vector<std::string> widget_ap_states(const ObjectMap& objects, std::uint32_t widget);

    // Filling: false, with nothing changed, when no terminal field has the
    // name. Text and choice values get a Helvetica appearance per widget.
    // A field of another kind (text into a button, a check box state on a
    // text field), or a radio button no widget of the group draws, is
    // refused, also with nothing changed.
    std::expected<bool, FormError> fill_text_field(std::string_view full_name, std::string_view value);
    std::expected<bool, FormError> set_choice(std::string_view full_name, std::string_view value);
    std::expected<bool, FormError> set_checkbox(std::string_view full_name, bool on);
    std::expected<bool, FormError> set_radio(std::string_view full_name, std::string_view export_name);

    // Draws every widget of the pages into its page as viewers draw it,
    // whether or not a form lists it, removes every widget from the pages
    // and the field tree from the document, and drops the catalog's
    // /AcroForm. A widget shows its normal appearance; one without (and a
    // text or choice field whose form asks viewers to draw values afresh)
    // shows what its field's value calls for (pdf/fields/value_appearance.hpp),
    // a text Helvetica cannot show in the first stamp font that shows all of
    // it. Refused, with nothing changed, when no stamp font shows such a
    // text, or when the appearances made from values would pass
    // fields::value_drawing_allowance of what the document holds.
    std::expected<void, FormError> flatten_forms();
    // --- end of forms

    // --- Incremental update, page operations, metadata, conversion ---

    // The base file (the bytes this document was loaded from) followed by
    // an update holding the objects whose serialised form differs from the
    // base file's, a classic cross-reference section and a trailer chained
    // to the base file's; the base file alone when nothing differs and it
    // needs no repair. Refused for an encrypted base file, while an
    // encryption request is pending (the update is always plain), and as
    // any save is (may_save).
    std::expected<cos::Bytes, BuildError> to_bytes_incremental(cos::ByteView base) const;

    // Page operations. An index out of range, or an order that is not a
    // permutation of every index, leaves the document as it is.
    // Deleting a page also takes away, at the next save, the destinations,
    // outline items and links that lead to it.
    void delete_page(std::size_t index);
    // Adds to the page's effective rotation (its own, else the inherited
    // one) and stores the result, 0 to 359, on the page.
    void rotate_page(std::size_t index, std::int32_t degrees);
    // New page i is old page order[i]. An order that is not a permutation
    // of every index is refused with the reason, naming the index at fault.
    std::expected<void, std::string> reorder_pages(std::span<const std::size_t> order);
    // Appends the other document's pages as a save would write them
    // (attributes copied down, stamp fonts embedded) with everything they
    // refer to, under new numbers (take_id); their links to named
    // destinations become explicit, and a refusal to save `other` becomes
    // this document's. `other` may be this document. Its fields join this
    // document's form, renamed when their name is taken. Fails only when a
    // stamp font of `other` cannot be embedded or the numbers run out;
    // nothing has changed then.
    std::expected<void, BuildError> merge(const EditableDoc& other);
    // A new document of the chosen pages (out-of-range indexes skipped,
    // repeats kept) and what they refer to, renumbered from 3, with the
    // fields of their widgets listed in a form of its own. Links to the
    // pages left behind go, links to named destinations become explicit,
    // and a refusal to save this document carries over.
    std::expected<EditableDoc, BuildError> extract_pages(std::span<const std::size_t> indexes) const;

    // Information entries. Values are written as text strings (ASCII as
    // it is, anything else UTF-16BE) and read back as UTF-8 from any of the
    // encodings writers use; none when absent or not a string. In a
    // document that claims PDF/A, the entries the metadata has properties
    // for (Title, Author, Subject, Keywords, Creator, Producer,
    // CreationDate, ModDate) are written into the metadata packet too
    // (that property afresh, the rest of the packet as it was), texts as it
    // can hold them, and in the information dictionary as well, but for
    // PDF/A-4, which keeps them in the metadata alone and refuses other
    // keys; refused, with the reason and nothing changed, when the packet
    // cannot be read.
    std::optional<std::string> get_info(std::string_view key) const;
    std::expected<void, std::string> set_info(std::string_view key, std::string_view value);
    // Sets the entry in the information dictionary alone.
    void write_info(std::string_view key, std::string_view value);
    // The header version of later complete saves; drops the catalog's own.
    // Refused for a document claiming PDF/A when the level asks for another
    // (PDF 2.0 for PDF/A-4, PDF 1.x for the other parts).
    std::expected<void, std::string> set_version(HeaderVersion v);
    // Stores the bytes as the catalog's XMP metadata stream, uncompressed;
    // the document then claims what they claim.
    void set_xmp(cos::ByteView xmp);
    // Removes what marks the document as archival: output intents, the
    // metadata stream and the catalog's version.
    void strip_pdfa();
    void normalize(HeaderVersion v);

    // Marks the document as PDF/A of a basic level: sRGB output intent, XMP
    // from the information entries, file identifier, and the version and
    // save mode the level asks for; drops a pending encryption request. The
    // metadata of a document that already claims PDF/A keeps what the
    // conversion does not write (other schemas, extension schemas, a
    // Factur-X invoice's entries), as far as the level knows it.
    // Refuses a font the document uses that is not embedded, then whatever
    // else the level forbids and cannot be mended (see plan_pdfa); on
    // failure nothing changes.
    std::expected<void, ConvertError> convert_to_pdfa(PdfaLevel level);

    // What an edit that changes a dictionary in place edits it as.
    enum class Part : std::uint8_t { Info, Form };
    // Whether the dictionary at `num`, edited as `part`, is also something
    // else: the catalog, the page tree's root, a page, the metadata stream,
    // the information dictionary (for the form), or what another object
    // refers to (through anything but the catalog's /AcroForm, for the
    // form). Such an edit gives its part a dictionary of its own.
    bool plays_other_part(std::uint32_t num, Part part) const;

    // Shrinks the document in place: the finalised objects, identical ones
    // merged, plain streams compressed, unreachable ones dropped, the rest
    // renumbered from 1; later complete saves use object streams. Every
    // stored number (pages, catalog, information, metadata, fonts) follows.
    void optimize();
};

// The page numbers below `pages_root`, in order, found by the reader's walk
// of the page tree (parser::reader::find_pages), so that an editable
// document has the pages every one-shot call sees. A page listed again gets
// a copy of its dictionary under a new number, as does a page stored at the
// number of the catalog or of the tree's root (both are rewritten at save),
// and a page written into /Kids itself is lifted into an object of its own.
// Copies stop once they would cost more than `copy_budget` values (see
// load); later listings then share their page. Fails with
// PdfError::Syntax when the tree declares pages it does not yield.
parser::error::Result<std::vector<std::uint32_t>> collect_pages(EditableDoc& doc, std::size_t copy_budget);

// The numbers of an array as doubles; other elements are skipped.
std::vector<double> array_numbers(const cos::object::Array& array);

}  // namespace folivant::pdf::edit
