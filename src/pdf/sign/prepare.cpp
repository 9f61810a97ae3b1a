/*
 * Prepares a file for signing in one incremental update. It adds a signature field whose widget
 * joins the form's /Fields and a page's /Annots. It writes the signature dictionary with a blank
 * /ByteRange and a /Contents placeholder of "0" digits. begin_signing turns SignOptions into a
 * PrepareRequest of extra entries, and prepare_internal does the work in a set order. First it
 * takes the fixed numbers; then it writes the changed page, catalog and form, the widget with its
 * appearance, and the signature object last. finish_preparation then locates the range to sign,
 * and gap_stands_alone refuses a file where another piece reaches into the gap.
 */
#include "pdf/sign/prepare.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>
#include <vector>

#include "cos/serialize.hpp"
#include "parser/reader/reader.hpp"
#include "pdf/image.hpp"
#include "pdf/shared_dictionary.hpp"
#include "pdf/sign/appearance.hpp"
#include "pdf/sign/byte_range.hpp"
#include "pdf/sign/embedded_text.hpp"
#include "pdf/sign/gap_alone.hpp"
#include "pdf/sign/incremental.hpp"
#include "pdf/sign/page_walk.hpp"
#include "writer/update.hpp"

namespace folivant::pdf::sign {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::PdfString;
using cos::object::Reference;
using cos::object::Stream;
using parser::reader::PdfReader;

// Used for /M when no signing_time is given, so unchanged input and options give the same prepared
// bytes.
constexpr std::string_view default_signing_time = "D:20260625000000Z";
// Spaces reserved inside the ByteRange brackets for its four numbers; byte_range_at tells where
// they are written later.
constexpr std::size_t byte_range_room = 48;

// Numbers taken for the update are new objects, so their generation is 0.
Reference ref(std::uint32_t num) { return Reference{num, 0}; }

// Writes " /Key " and then the string as PdfString::write_to serialises it, so any escaping comes
// from there.
void put_entry(std::string& out, std::string_view key, const PdfString& value) {
    cos::Bytes bytes;
    value.write_to(bytes);
    out += " /";
    out += key;
    out += ' ';
    out += cos::as_text(bytes);
}

// "{prefix}{n}" for the first n from count + 1 that no top-level field of
// the form already uses as its name.
std::string field_name(const PdfReader& reader, const Array& fields, std::string_view prefix) {
    // Only /T values that resolve to strings count as taken; a field without a name takes nothing.
    std::set<std::string, std::less<>> taken;
    for (const auto& field : fields) {
        const Dict* dict = reader.resolve_dict(field);
        const Object* t = dict != nullptr ? dict->get("T") : nullptr;
        const PdfString* name = t != nullptr ? reader.resolve(*t).as_string() : nullptr;
        if (name != nullptr) taken.insert(name->bytes);
    }
    // Starts after the count. With three fields named Signature1, Signature4 and nothing, n starts
    // at 4; Signature4 is taken, so Signature5 is returned. Because taken is finite, the loop
    // always ends.
    for (std::size_t n = fields.size() + 1;; ++n) {
        std::string candidate = std::string(prefix) + std::to_string(n);
        if (!taken.contains(candidate)) return candidate;
    }
}

// The array an entry holds, directly or through references; empty otherwise.
Array array_of(const PdfReader& reader, const Dict& dict, std::string_view key) {
    const Object* value = dict.get(key);
    if (value == nullptr) return {};
    const Array* array = reader.resolve(*value).as_array();
    // A copy, so the caller can append to it without touching the reader's objects.
    return array != nullptr ? *array : Array{};
}

Array rect_array(const std::array<double, 4>& rect) {
    using cos::serialize::computed;
    return Array{computed(rect[0]), computed(rect[1]), computed(rect[2]), computed(rect[3])};
}

// New numbers, as the update gives them: above every number the file uses
// or names, within the readers' limit.
struct Numbers {
    // Every number comes from update.take_number, so the order of the take calls decides which
    // object gets which number.
    writer::Update& update;
    std::uint32_t sig = 0;
    std::uint32_t widget = 0;
    std::uint32_t form = 0;  // visible only
    std::uint32_t font = 0;  // visible only

    SignResult<std::uint32_t> take() {
        const auto num = update.take_number();
        if (!num) return std::unexpected(SignError::structure("object numbers exhausted"));
        return *num;
    }

    // The signature's, the widget's, and with an appearance the form's and
    // the font's, in this order.
    SignResult<void> take_fixed(bool visible) {
        std::vector<std::uint32_t*> fixed{&sig, &widget};
        // The form and font numbers are reserved only for a visible signature; hidden ones leave
        // them 0.
        if (visible) fixed.insert(fixed.end(), {&form, &font});
        for (std::uint32_t* num : fixed) {
            auto taken = take();
            if (!taken) return std::unexpected(taken.error());
            *num = *taken;
        }
        return {};
    }
};

// The form (acroform) as it will be written, and where.
struct Form {
    Dict dict;
    std::optional<Reference> ref;  // none: inline in the catalog
    bool is_new = false;
    bool moved = false;  // taken out of a shared dictionary to a number of its own
};

// An existing form behind a reference keeps that reference. If the object is missing or no
// dictionary, the form starts empty and is rewritten at that number with only /Fields and
// /SigFlags.
Form load_form(const PdfReader& reader, const Dict& catalog) {
    const Object* entry = catalog.get("AcroForm");
    if (entry != nullptr) {
        if (const auto r = entry->as_reference()) {
            const Object* object = reader.get(r->num);
            const Dict* dict = object != nullptr ? object->dict_like() : nullptr;
            return Form{dict != nullptr ? *dict : Dict{}, *r, false};
        }
        // A direct dictionary stays inline in the catalog; only no /AcroForm at all makes a new
        // form.
        if (const Dict* dict = entry->as_dict()) return Form{*dict, std::nullopt, false};
    }
    return Form{Dict{}, std::nullopt, true};
}

// Whether the form's dictionary is also something else of the file: what
// the trailer names (the information dictionary, the catalog), a page, or
// what any object refers to but through the catalog's /AcroForm.
bool form_plays_other_part(const PdfReader& reader, std::uint32_t form, Reference root,
                           const std::vector<Reference>& pages) {
    std::vector<std::uint32_t> parts;
    for (const auto& entry : reader.trailer) {
        // Every trailer value that is a reference counts, /Root and /Info among them.
        if (const auto named = entry.value.as_reference()) parts.push_back(named->num);
    }
    for (const Reference& page : pages) parts.push_back(page.num);
    return plays_other_part(reader.objects, form, parts, OwningEntry{root.num, "AcroForm"});
}

// Puts a font's objects into the update: the first at the number taken
// for the appearance's font, the others at new numbers.
class FontSink final : public ObjectSink {
public:
    FontSink(writer::Update& update, Numbers& numbers) : update_(update), numbers_(numbers) {}
    Reference add(Object object) override {
        // The first object goes to the number take_fixed reserved for the font, so the
        // appearance's resources can name it before the font exists; later objects draw fresh
        // numbers.
        std::uint32_t num = numbers_.font;
        if (first_) {
            first_ = false;
        } else if (auto taken = numbers_.take()) {
            num = *taken;
        } else {
            // add() cannot return an error, so exhaustion is flagged here and checked by
            // add_appearance once embedded_text returns.
            exhausted_ = true;
            return Reference{0, 0};
        }
        update_.add(num, object);
        return ref(num);
    }
    bool exhausted() const { return exhausted_; }

private:
    writer::Update& update_;
    Numbers& numbers_;
    bool first_ = true;
    bool exhausted_ = false;
};

// Writes the visible appearance's objects (mask, picture, form, font);
// `pictures` gets where the headers of the picture and its mask start,
// images that only the appearance draws, as images.
SignResult<void> add_appearance(writer::Update& update, Numbers& numbers, const VisibleSignature& visible,
                                const PdfReader& reader, std::vector<std::uint64_t>& pictures) {
    std::optional<Reference> picture_ref;
    std::optional<std::pair<double, double>> picture_size;
    if (visible.image) {
        // signature_picture may yield no picture without failing; the appearance is then drawn
        // with text alone.
        auto taken = signature_picture(*visible.image, reader);
        if (!taken) return std::unexpected(std::move(taken.error()));
        if (auto& picture = *taken) {
            auto image_num = numbers.take();
            if (!image_num) return std::unexpected(image_num.error());
            Dict dict = image::image_xobject_dict(*picture);
            if (picture->alpha) {
                // The mask's number is taken after the picture's. Its object is written first
                // because the picture's dictionary needs the /SMask reference.
                auto mask_num = numbers.take();
                if (!mask_num) return std::unexpected(mask_num.error());
                // The mask is written first but numbered after the picture.
                pictures.push_back(update.file_offset());
                update.add(*mask_num, Object(image::mask_stream(*picture->alpha)));
                dict.set("SMask", ref(*mask_num));
            }
            pictures.push_back(update.file_offset());
            update.add(*image_num, Object(Stream{std::move(dict), std::move(picture->data)}));
            picture_ref = ref(*image_num);
            picture_size = {static_cast<double>(picture->width), static_cast<double>(picture->height)};
        }
    }

    // A file that claims PDF/A takes text in an embedded font only.
    FontSink sink(update, numbers);
    // An empty result means no embedded font was produced; the standard Helvetica dictionary is
    // then written at numbers.font.
    auto embedded = embedded_text(visible.lines, reader, sink);
    if (!embedded) return std::unexpected(std::move(embedded.error()));
    // Checked after embedded_text, since FontSink only records that numbers ran out.
    if (sink.exhausted()) return std::unexpected(SignError::structure("object numbers exhausted"));

    const auto& r = visible.rect;
    // For example, rect {100, 100, 300, 150} gives width 200 and height 50, so BBox is [0 0 200
    // 50]. A rect given with its corners reversed gives negative sizes here.
    const double width = r[2] - r[0];
    const double height = r[3] - r[1];
    Dict resources;
    // The resource name Helv points to the embedded font's reference or to numbers.font.
    resources.set("Font", Dict{}.with("Helv", *embedded ? (*embedded)->font : ref(numbers.font)));
    if (picture_ref) resources.set("XObject", Dict{}.with("SigImg", *picture_ref));
    Dict form = Dict{}
                    .with("Type", Name("XObject"))
                    .with("Subtype", Name("Form"))
                    .with("BBox", Array{Object(0), Object(0), Object(cos::serialize::computed(width)),
                                        Object(cos::serialize::computed(height))})
                    .with("Resources", std::move(resources));
    const std::vector<std::string> operands = *embedded ? (*embedded)->operands : std::vector<std::string>{};
    update.add(numbers.form, Object(Stream{std::move(form),
                                           appearance_content(visible.lines, width, height, picture_size, operands)}));
    // With an embedded font, numbers.font was already used by the first object FontSink wrote, so
    // the fallback must not be written over it.
    if (!*embedded) {
        update.add(numbers.font, Object(Dict{}
                                            .with("Type", Name("Font"))
                                            .with("Subtype", Name("Type1"))
                                            .with("BaseFont", Name("Helvetica"))
                                            .with("Encoding", Name("WinAnsiEncoding"))));
    }
    return {};
}

}  // namespace

SigBody sig_object_body(std::string_view type, std::string_view sub_filter, std::string_view extras,
                        std::size_t reserve) {
    SigBody body;
    cos::Bytes& out = body.bytes;
    // The estimate covers the fixed keys, the placeholder's 2 * reserve digits and the extras, so
    // the buffer grows at most rarely.
    out.reserve(160 + 2 * reserve + extras.size());
    cos::append(out, "<< /Type /");
    cos::append(out, type);
    cos::append(out, " /Filter /Adobe.PPKLite /SubFilter /");
    cos::append(out, sub_filter);
    cos::append(out, " /ByteRange [");
    body.byte_range_at = out.size();
    out.insert(out.end(), byte_range_room, ' ');
    cos::append(out, "] /Contents ");
    // contents_at is the "<" relative to the body's start. With reserve 8192 the placeholder is
    // "<", 16384 zeros and ">".
    body.contents_at = out.size();
    out.push_back('<');
    out.insert(out.end(), 2 * reserve, '0');
    out.push_back('>');
    cos::append(out, extras);
    cos::append(out, " >>");
    return body;
}

SignResult<SigningSession> begin_signing(cos::ByteView pdf, const SignOptions& options) {
    PrepareRequest request;
    // /M is always written. The date goes in as a plain PdfString, while reason, location and name
    // go through PdfString::text.
    put_entry(request.extras, "M", PdfString(options.signing_time.value_or(std::string(default_signing_time))));
    if (options.reason) put_entry(request.extras, "Reason", PdfString::text(*options.reason));
    if (options.location) put_entry(request.extras, "Location", PdfString::text(*options.location));
    if (options.name) put_entry(request.extras, "Name", PdfString::text(*options.name));
    request.type = "Sig";
    // pades selects the CAdES sub-filter; otherwise PKCS#7 detached.
    request.sub_filter = options.pades ? "ETSI.CAdES.detached" : "adbe.pkcs7.detached";
    request.field_prefix = "Signature";
    request.visible = options.visible;
    request.certify = options.certify;
    request.reserve = options.reserve.value_or(default_reserve);
    return prepare_internal(pdf, request);
}

SignResult<SigningSession> prepare_internal(cos::ByteView pdf, const PrepareRequest& request) {
    // The rectangle and the reserve are checked before the file is parsed, so bad options fail
    // without any parsing.
    if (request.visible && !std::ranges::all_of(request.visible->rect, [](double v) { return std::isfinite(v); })) {
        return std::unexpected(SignError::structure("the visible signature's rectangle must be four finite numbers"));
    }
    if (request.reserve == 0 || request.reserve > max_reserve) {
        return std::unexpected(SignError::structure("reserve of " + std::to_string(request.reserve) +
                                                    " bytes is out of range"));
    }
    auto target = open_update_target(pdf, "encrypted documents cannot be signed");
    if (!target) return std::unexpected(target.error());
    const PdfReader& reader = target->reader;
    const Reference root = target->root;
    Dict& catalog = target->catalog;

    const Object* pages_entry = catalog.get("Pages");
    const auto pages_ref = pages_entry != nullptr ? pages_entry->as_reference() : std::nullopt;
    if (!pages_ref) return std::unexpected(SignError::structure("no /Pages"));
    // Only /Pages given as a reference is accepted; a direct dictionary there ends with "no
    // /Pages".
    const auto pages = collect_pages(reader, *pages_ref);
    if (pages.empty()) return std::unexpected(SignError::structure("no pages"));

    const Reference page_ref =
        request.visible ? pages[std::min(request.visible->page, pages.size() - 1)] : pages.front();
    const Object* page_object = reader.get(page_ref.num);
    if (page_object == nullptr || page_object->dict_like() == nullptr) {
        return std::unexpected(SignError::structure("page not a dict"));
    }
    Dict page = *page_object->dict_like();

    // The startxref offset is handed to the update; the file must have one even when the reader
    // recovered without it.
    const auto prev = find_startxref(pdf);
    if (!prev) return std::unexpected(SignError::structure("no startxref"));

    writer::Update update(pdf, reader, *prev);
    Numbers numbers{update};
    // Taken before any other number, so the signature and widget are numbered first, then the form
    // and font when visible.
    if (auto taken = numbers.take_fixed(request.visible.has_value()); !taken) {
        return std::unexpected(taken.error());
    }

    // The form, with the new field appended to its /Fields. One that is
    // also something else gets a dictionary of its own, so that the field
    // joins the form alone.
    Form form = load_form(reader, catalog);
    // Only a form behind a reference can be shared with another part; an inline one lives in the
    // catalog alone.
    if (form.ref && form_plays_other_part(reader, form.ref->num, root, pages)) {
        form.dict = form_entries(form.dict);
        form.moved = true;
    }
    // A new or moved form needs a number of its own, and the catalog must then point to it.
    if (form.is_new || form.moved) {
        auto num = numbers.take();
        if (!num) return std::unexpected(num.error());
        form.ref = ref(*num);
    }
    Array fields = form.is_new ? Array{} : array_of(reader, form.dict, "Fields");
    // The name is chosen before the widget is appended, so the count starts from the existing
    // fields only.
    const std::string name = field_name(reader, fields, request.field_prefix);
    fields.emplace_back(ref(numbers.widget));
    if (form.is_new) {
        // SigFlags 3 sets both SignaturesExist and AppendOnly.
        form.dict = Dict{}.with("Fields", std::move(fields)).with("SigFlags", Object(3));
    } else {
        form.dict.set("Fields", std::move(fields));
        form.dict.set("SigFlags", Object(3));
    }

    Array annots = array_of(reader, page, "Annots");
    annots.emplace_back(ref(numbers.widget));
    // The page now holds /Annots as a direct array even where it was a reference, so the page is
    // rewritten with the new widget.
    page.set("Annots", std::move(annots));

    bool catalog_changed = false;
    if (form.is_new || form.moved) {
        // The catalog is rewritten only when /AcroForm, /Perms or an inline form changes. A
        // referenced form that stays in place leaves the catalog as it was.
        catalog.set("AcroForm", *form.ref);
        catalog_changed = true;
    } else if (!form.ref) {
        catalog.set("AcroForm", form.dict);
        catalog_changed = true;
    }
    // Codes 0, 1 and 2 certify, and certifying adds /Perms pointing at the signature.
    const bool certify = request.certify < no_certification;
    if (certify) {
        catalog.set("Perms", Dict{}.with("DocMDP", ref(numbers.sig)));
        catalog_changed = true;
    }

    // A hostile file may make one object play two parts; the update must
    // not write a number twice. (A form that did has a number of its own
    // by now.)
    if (page_ref.num == root.num) return std::unexpected(SignError::structure("page and catalog share an object"));

    // The page is always written again because its /Annots changed.
    update.add(page_ref.num, Object(std::move(page)));
    if (catalog_changed) update.add(root.num, Object(std::move(catalog)));
    // Every form with a number is written; an inline form already went into the catalog.
    if (form.ref) update.add(form.ref->num, Object(std::move(form.dict)));

    // F 132 is the Print and Locked annotation flags. /V ties the field to the signature
    // dictionary and /P ties the widget to its page.
    Dict widget = Dict{}
                      .with("Type", Name("Annot"))
                      .with("Subtype", Name("Widget"))
                      .with("FT", Name("Sig"))
                      .with("T", PdfString::text(name))
                      .with("F", Object(132))
                      .with("P", page_ref)
                      .with("V", ref(numbers.sig));
    std::vector<std::uint64_t> pictures;
    if (request.visible) {
        widget.set("Rect", rect_array(request.visible->rect));
        widget.set("AP", Dict{}.with("N", ref(numbers.form)));
        if (auto added = add_appearance(update, numbers, *request.visible, reader, pictures); !added) {
            return std::unexpected(added.error());
        }
    } else {
        // An empty appearance: readers that draw form fields expect one on
        // every widget, a hidden signature's too.
        auto blank = numbers.take();
        if (!blank) return std::unexpected(blank.error());
        const Array empty_box{Object(0), Object(0), Object(0), Object(0)};
        widget.set("Rect", empty_box);
        widget.set("AP", Dict{}.with("N", ref(*blank)));
        update.add(*blank, Object(Stream{Dict{}
                                             .with("Type", Name("XObject"))
                                             .with("Subtype", Name("Form"))
                                             .with("BBox", empty_box),
                                         {}}));
    }
    update.add(numbers.widget, Object(std::move(widget)));

    // Certification appends a DocMDP reference whose /P is the code plus one; code 1 gives /P 2.
    std::string extras = request.extras;
    if (certify) {
        extras += " /Reference [ << /Type /SigRef /TransformMethod /DocMDP /TransformParams << /Type "
                  "/TransformParams /P ";
        extras += std::to_string(request.certify + 1);
        extras += " /V /1.2 >> >> ]";
    }
    const SigBody body = sig_object_body(request.type, request.sub_filter, extras, request.reserve);
    // Where the signature's header will start, read before add, for gap_stands_alone to find the
    // dictionary.
    const std::size_t sig_header = update.file_offset();
    // sig_at together with the body's own offsets locates the ByteRange room and the placeholder's
    // "<" for finish_preparation.
    const std::size_t sig_at = update.add(numbers.sig, body.bytes);

    const Object* info = reader.trailer.get("Info");
    const auto info_ref = info != nullptr ? info->as_reference() : std::nullopt;
    // The new trailer keeps the root, an /Info reference and the input's /ID.
    auto prepared = update.finish({root, info_ref, reader.trailer.get("ID")});
    if (!prepared) return std::unexpected(SignError::structure(prepared.error()));
    auto session = finish_preparation(std::move(*prepared), sig_at + body.byte_range_at, sig_at + body.contents_at,
                                      request.reserve);
    if (!session) return session;
    // The gap runs from the "<" through the ">": 2 * reserve digits plus two bytes, e.g. 16386
    // bytes for reserve 8192.
    const std::size_t gap_begin = session->contents_offset;
    if (auto alone = gap_stands_alone(session->prepared, reader, sig_header, gap_begin,
                                      gap_begin + 2 * session->reserve + 2, pictures);
        !alone) {
        return std::unexpected(alone.error());
    }
    return session;
}

}  // namespace folivant::pdf::sign
