#include "pdf/edit/pdfa_mend.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "images/flate.hpp"
#include "parser/filters/filters.hpp"
#include "parser/reader/reader.hpp"
#include "parser/xref/xref.hpp"
#include "pdf/edit/font_cids.hpp"
#include "pdf/edit/font_programs.hpp"
#include "pdf/edit/font_use.hpp"
#include "pdf/edit/icc_header.hpp"
#include "pdf/edit/reference_chains.hpp"
#include "pdf/edit/self_containing.hpp"
#include "pdf/extract/content_lexer.hpp"
#include "pdf/inspect/detect_pdfa.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::PdfString;
using cos::object::Reference;
using cos::object::Stream;
using parser::lexer::Token;

constexpr std::int64_t print_flag = 4;
constexpr std::int64_t hiding_flags = 1 | 2 | 32 | 256;  // Invisible, Hidden, NoView, ToggleNoView
constexpr double smallest_box = 3;
constexpr double largest_box = 14400;
// Streams are decoded to be checked or re-encoded up to this size.
constexpr std::size_t decode_limit = std::size_t{256} << 20;
// A page takes inherited attributes from at most this many ancestors.
constexpr int max_inherit_depth = 32;
// Content read again (a stream that several pages, or pages and forms, run
// with other resources or after other streams) up to this much beyond twice
// what is read once; past it every font counts.
constexpr std::size_t reread_allowance = std::size_t{64} << 20;
// Groups that conversion adds to optional content orders, beyond 64 for
// each group and configuration the file lists.
constexpr std::size_t max_order_additions = std::size_t{1} << 20;

// The annotation kinds of PDF 1.4, which PDF/A-1 allows, and those later
// parts add; multimedia, 3D and kinds of no standard are never allowed.
constexpr std::string_view annotations_1[] = {"Text",      "Link",      "FreeText",  "Line",     "Square",
                                              "Circle",    "Polygon",   "PolyLine",  "Highlight", "Underline",
                                              "Squiggly",  "StrikeOut", "Stamp",     "Ink",       "Popup",
                                              "Widget",    "PrinterMark", "TrapNet"};
constexpr std::string_view annotations_2[] = {"Caret", "FileAttachment", "Watermark", "Redact"};
constexpr std::string_view forbidden_actions[] = {"Launch",      "Sound", "Movie",     "ResetForm",
                                                  "ImportData",  "JavaScript", "Hide", "SetOCGState",
                                                  "Rendition",   "Trans", "GoTo3DView"};
constexpr std::string_view named_actions[] = {"NextPage", "PrevPage", "FirstPage", "LastPage"};
constexpr std::string_view standard_filters[] = {"ASCIIHexDecode", "ASCII85Decode",  "FlateDecode", "RunLengthDecode",
                                                 "CCITTFaxDecode", "JBIG2Decode",    "DCTDecode",   "JPXDecode",
                                                 "LZWDecode"};
constexpr std::string_view program_keys[] = {"FontFile", "FontFile2", "FontFile3"};
constexpr std::string_view rendering_intents[] = {"RelativeColorimetric", "AbsoluteColorimetric", "Perceptual",
                                                  "Saturation"};
// The operators of content streams, sorted; validators refuse any other,
// within BX and EX too.
constexpr std::array<std::string_view, 73> content_operators = {
    "\"", "'", "B", "B*", "BDC", "BI", "BMC", "BT", "BX", "CS", "DP", "Do", "EI", "EMC", "ET", "EX", "F", "G",
    "ID", "J", "K", "M", "MP", "Q", "RG", "S", "SC", "SCN", "T*", "TD", "TJ", "TL", "Tc", "Td", "Tf", "Tj",
    "Tm", "Tr", "Ts", "Tw", "Tz", "W", "W*", "b", "b*", "c", "cm", "cs", "d", "d0", "d1", "f", "f*", "g", "gs",
    "h", "i", "j", "k", "l", "m", "n", "q", "re", "rg", "ri", "s", "sc", "scn", "sh", "v", "w", "y"};
static_assert(std::is_sorted(content_operators.begin(), content_operators.end()));
// The colorants whose halftones in a type 5 halftone take no transfer
// function; every other one needs its own.
constexpr std::string_view primary_colorants[] = {"Cyan", "Magenta", "Yellow", "Black", "Red",
                                                  "Green", "Blue", "Gray", "Default"};

bool one_of(std::string_view value, std::span<const std::string_view> list) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// An operator of content streams, or a keyword that is an operand.
bool content_keyword(std::string_view word) {
    return std::binary_search(content_operators.begin(), content_operators.end(), word) || word == "true" ||
           word == "false" || word == "null";
}

bool is_lzw(std::string_view filter) { return filter == "LZWDecode" || filter == "LZW"; }

// A subset's name: six capital letters and a plus sign before the font's.
bool subset_name(std::string_view name) {
    return name.size() > 7 && name[6] == '+' &&
           std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Calls on_dict for every dictionary inside the object (a stream's own
// first) and on_array for every array, without recursion.
template <typename OnDict, typename OnArray>
void for_each_node(const Object& root, OnDict on_dict, OnArray on_array) {
    std::vector<const Object*> pending{&root};
    while (!pending.empty()) {
        const Object* object = pending.back();
        pending.pop_back();
        if (const auto* dict = object->dict_like()) {
            on_dict(*dict);
            for (const auto& entry : *dict) pending.push_back(&entry.value);
        } else if (const auto* array = object->as_array()) {
            on_array(*array);
            for (const auto& item : *array) pending.push_back(&item);
        }
    }
}

// What a value is taken for, by what leads to it.
enum class Role : std::uint8_t {
    Catalog,
    Resources,
    ExtGState,
    SoftMask,
    ColorSpace,
    Function,
    Pattern,
    Shading,
    XObject,
    Form,  // a form XObject, or an appearance stream (which may lack /Subtype)
    Group,
    Font,
    CIDFont,
    Descriptor,
    Annotation,
    Appearance,
    Action,
    AcroForm,
    Names,
    Outline,
    FileSpec,
    EmbeddedFile,
    OutputIntent,
};

// Content streams read one after the other, with the resources they name
// things in (none: not known): the streams a page's /Contents array lists,
// kept as the array so that pages sharing a long one hold it once, or a
// single stream.
struct ContentRun {
    const Array* list;
    std::uint32_t stream;  // without a list
    const Dict* resources;
    bool page;

    auto key() const { return std::tuple{list, list != nullptr ? 0 : stream, resources, page}; }
};

class Planner {
public:
    Planner(const EditableDoc& doc, PdfaLevel level, std::uint8_t part)
        : doc_(doc), chains_(doc.objects), self_(chains_), font_use_(chains_), level_(level), part_(part) {}

    PdfaPlan run() && {
        for (const auto& [num, object] : doc_.objects) visit_stored(num, object);
        if (const Object* catalog = stored(doc_.root)) push_object(doc_.root, *catalog, Role::Catalog);
        for (const std::uint32_t page : doc_.pages) visit_page(page);
        walk();
        for (const ContentRun& run : runs_) scan_run(run);
        check_used_fonts();
        for (const auto& [num, output] : profiles_) check_profile(num, output);
        if (part_ >= 2) {
            check_page_boxes();
            mend_optional_content();
        }
        if (level_ == PdfaLevel::A4f && embedded_files_ == 0) refuse("no embedded file (PDF/A-4f needs one)", "");
        std::sort(plan_.unembedded.begin(), plan_.unembedded.end());
        plan_.unembedded.erase(std::unique(plan_.unembedded.begin(), plan_.unembedded.end()), plan_.unembedded.end());
        return std::move(plan_);
    }

private:
    // Every value is read as validators read it: through its chain of
    // references, if any.
    const Object* resolved(const Object* value) const { return chains_.resolve(value); }
    const Dict* dict_at(const Object* value) const { return chains_.dict(value); }
    const Array* array_at(const Object* value) const { return chains_.array(value); }
    std::optional<std::string_view> name_of(const Object* value) const { return chains_.name(value); }
    bool is_name(const Object* value, std::string_view name) const { return name_of(value) == name; }
    const Object* stored(std::uint32_t num) const {
        const auto it = doc_.objects.find(num);
        return it != doc_.objects.end() ? &it->second : nullptr;
    }
    parser::xref::FilterChain chain_of(const Stream& stream) const {
        static const Object null_object;
        return parser::xref::filter_chain(stream, [this](const Object& value) -> const Object& {
            const Object* object = resolved(&value);
            return object != nullptr ? *object : null_object;
        });
    }
    // A stream's data decoded, when its filters are ones that can be undone
    // here (no image filters, no encryption).
    std::optional<cos::Bytes> decoded(const Object* value) const {
        const Object* object = resolved(value);
        const Stream* stream = object != nullptr ? object->as_stream() : nullptr;
        if (stream == nullptr) return std::nullopt;
        const parser::xref::FilterChain chain = chain_of(*stream);
        const bool readable = std::none_of(chain.names.begin(), chain.names.end(), [](const std::string& name) {
            return parser::filters::is_image_filter(name) || name == "Crypt";
        });
        if (!readable) return std::nullopt;
        auto data = parser::filters::apply_filters(stream->data, chain.names, chain.params, decode_limit);
        if (!data) return std::nullopt;
        return std::move(*data);
    }

    // Each kind of fault once, with the first place it was found.
    void refuse(const std::string& what, const std::string& where) {
        if (!refused_kinds_.insert(what).second) return;
        plan_.refused.push_back(where.empty() ? what : what + " (" + where + ")");
    }
    static std::string object(std::uint32_t num) { return "object " + std::to_string(num); }
    void refuse_cmyk(std::uint32_t num) { refuse("DeviceCMYK colour (the output intent is sRGB)", object(num)); }
    void refuse_transparency(std::uint32_t num) { refuse("transparency (PDF/A-1 allows none)", object(num)); }

    // Changes to a dictionary, made when conversion goes ahead.
    void set_key(std::uint32_t holder, const Dict& dict, std::string_view key, Object value) {
        const Object* old = dict.get(key);
        if (old != nullptr && *old == value) return;
        plan_.edits.push_back({holder, &dict, std::string(key), std::move(value), std::nullopt});
    }
    void remove_key(std::uint32_t holder, const Dict& dict, std::string_view key) {
        if (dict.contains_key(key)) plan_.edits.push_back({holder, &dict, std::string(key), std::nullopt, std::nullopt});
    }

    // --- Every object the file holds: what validators ask of each stream
    // wherever it is, and references that lead nowhere.

    void visit_stored(std::uint32_t num, const Object& object) {
        // A chain of references that leads nowhere, or back into itself, is
        // null to readers; written as null, validators can read past it.
        if (object.as_reference() && resolved(&object) == nullptr) {
            plan_.mended.insert_or_assign(num, Object());
            return;
        }
        const Stream* stream = object.as_stream();
        if (stream == nullptr) return;
        check_filters(num, *stream);
        Dict dict = stream->dict;
        if (auto data = reencode_lzw(num, *stream, dict)) {
            plan_.mended.insert_or_assign(num, Object(Stream{std::move(dict), std::move(*data)}));
        }
    }

    void check_filters(std::uint32_t num, const Stream& stream) {
        for (const std::string& filter : chain_of(stream).names) {
            if (filter == "Crypt" || !one_of(filter, standard_filters)) {
                refuse("a stream filter PDF/A does not allow (/" + filter + ")", object(num));
            } else if (filter == "JPXDecode" && part_ == 1) {
                refuse("a JPEG 2000 image (PDF/A-1 allows none)", object(num));
            }
        }
        const Dict& dict = stream.dict;
        if (dict.contains_key("F") || dict.contains_key("FFilter") || dict.contains_key("FDecodeParms")) {
            refuse("stream data in an external file", object(num));
        }
    }

    // LZW data decoded (with what comes before it) and compressed with Flate.
    std::optional<cos::Bytes> reencode_lzw(std::uint32_t num, const Stream& stream, Dict& dict) {
        parser::xref::FilterChain chain = chain_of(stream);
        std::size_t last = chain.names.size();
        for (std::size_t i = 0; i < chain.names.size(); ++i) {
            if (is_lzw(chain.names[i])) last = i;
        }
        if (last == chain.names.size()) return std::nullopt;
        const std::span<const std::string> decoded_names(chain.names.data(), last + 1);
        const bool readable = std::none_of(decoded_names.begin(), decoded_names.end(), [](const std::string& name) {
            return parser::filters::is_image_filter(name) || name == "Crypt";
        });
        const std::span<const std::optional<Dict>> decoded_params(chain.params.data(),
                                                                  std::min(chain.params.size(), last + 1));
        auto data = parser::filters::apply_filters(stream.data, decoded_names, decoded_params, decode_limit);
        if (!readable || !data) {
            refuse("LZW-compressed data that cannot be decoded", object(num));
            return std::nullopt;
        }
        Array filters{Name("FlateDecode")};
        Array params{Object()};
        bool any_params = false;
        for (std::size_t i = last + 1; i < chain.names.size(); ++i) {
            filters.emplace_back(Name(chain.names[i]));
            const bool has = i < chain.params.size() && chain.params[i];
            params.push_back(has ? Object(*chain.params[i]) : Object());
            any_params = any_params || has;
        }
        if (filters.size() == 1) {
            dict.set("Filter", Name("FlateDecode"));
        } else {
            dict.set("Filter", std::move(filters));
        }
        dict.remove("DP");
        if (any_params) {
            dict.set("DecodeParms", std::move(params));
        } else {
            dict.remove("DecodeParms");
        }
        return images::flate_encode(*data);
    }

    // --- The document as readers walk it.

    struct Item {
        const Object* value;
        Role role;
        std::uint32_t holder;  // the object the value is part of
        bool whole;            // the value is that whole object
    };

    // A value to read in a role: through its chain of references, each
    // object once in each role.
    void push(const Object* value, Role role, std::uint32_t holder) {
        if (value != nullptr) pending_.push_back({value, role, holder, false});
    }
    void push_object(std::uint32_t num, const Object& value, Role role) {
        if (visited_.insert(visit_key(num, role)).second) pending_.push_back({&value, role, num, true});
    }
    static std::uint64_t visit_key(std::uint32_t num, Role role) {
        return (std::uint64_t{num} << 8) | static_cast<std::uint8_t>(role);
    }
    // The object a value stands in: the end of its chain when that is an
    // array or dictionary, else the object it is written in.
    std::uint32_t holder_of(const Object* value, std::uint32_t holder) const {
        const auto end = chains_.end_of(value);
        if (!end) return holder;
        const Object* object = chains_.object(*end);
        return object->as_array() != nullptr || object->dict_like() != nullptr ? *end : holder;
    }
    // Each element of an array, or each value of a dictionary, in a role.
    void push_each(const Object* list, Role role, std::uint32_t holder) {
        const Array* array = array_at(list);
        if (array == nullptr) return;
        const std::uint32_t at = holder_of(list, holder);
        for (const Object& item : *array) push(&item, role, at);
    }
    void push_values(const Object* dict_value, Role role, std::uint32_t holder) {
        const Dict* dict = dict_at(dict_value);
        if (dict == nullptr) return;
        const std::uint32_t at = holder_of(dict_value, holder);
        for (const auto& entry : *dict) push(&entry.value, role, at);
    }

    void walk() {
        while (!pending_.empty()) {
            Item item = pending_.back();
            pending_.pop_back();
            if (item.value->as_reference()) {
                const auto end = chains_.end_of(item.value);
                if (!end || !visited_.insert(visit_key(*end, item.role)).second) continue;
                item.value = chains_.object(*end);
                if (item.value->as_array() != nullptr || item.value->dict_like() != nullptr) {
                    item.holder = *end;
                    item.whole = true;
                }
            }
            read(item);
        }
    }

    void read(const Item& item) {
        const Object& value = *item.value;
        const std::uint32_t holder = item.holder;
        if (item.role == Role::ColorSpace) return on_color_space(value, holder, item.whole);
        if (item.role == Role::Function) return on_function(value, holder, item.whole);
        if (item.role == Role::FileSpec) return on_file_spec(value, holder, item.whole);
        const Dict* dict = value.dict_like();
        if (dict == nullptr) return;
        switch (item.role) {
            case Role::Catalog: return on_catalog(*dict, holder);
            case Role::Resources: return on_resources(*dict, holder);
            case Role::ExtGState: return on_ext_gstate(*dict, holder);
            case Role::SoftMask: return push(dict->get("G"), Role::Form, holder);
            case Role::Pattern: return on_pattern(value, *dict, holder);
            case Role::Shading:
                push(dict->get("ColorSpace"), Role::ColorSpace, holder);
                return push(dict->get("Function"), Role::Function, holder);
            case Role::XObject: return on_xobject(value, *dict, holder);
            case Role::Form: return on_form(value, *dict, holder);
            case Role::Group:
                if (part_ == 1 && is_name(dict->get("S"), "Transparency")) refuse_transparency(holder);
                return push(dict->get("CS"), Role::ColorSpace, holder);
            case Role::Font: return on_font(*dict, holder);
            case Role::CIDFont: return on_cid_font(*dict, holder);
            case Role::Descriptor: return on_descriptor(*dict);
            case Role::Annotation: return on_annotation(*dict, holder);
            case Role::Appearance: return on_appearance(value, *dict, holder);
            case Role::Action: return on_action(*dict, holder);
            case Role::AcroForm: return on_form_dictionary(*dict, holder);
            case Role::Names: return on_names(*dict, holder);
            case Role::Outline:
                push(dict->get("First"), Role::Outline, holder);
                push(dict->get("Next"), Role::Outline, holder);
                return push(dict->get("A"), Role::Action, holder);
            case Role::EmbeddedFile: return on_embedded_file(value, *dict, holder);
            case Role::OutputIntent: return on_output_intent(*dict, holder);
            case Role::ColorSpace:
            case Role::Function:
            case Role::FileSpec: return;
        }
    }

    void on_catalog(const Dict& catalog, std::uint32_t num) {
        if (part_ == 1 && catalog.contains_key("OCProperties")) {
            refuse("optional content (PDF/A-1 allows none)", "the catalog");
        }
        if (chains_.boolean(catalog.get("NeedsRendering")) == true) refuse("an XFA form", "the catalog");
        const Dict* names = dict_at(catalog.get("Names"));
        if (names != nullptr && names->contains_key("JavaScript")) refuse("JavaScript", "the catalog");
        if (catalog.contains_key("AA")) refuse("additional actions (/AA)", object(num));
        push(catalog.get("OpenAction"), Role::Action, num);
        push(catalog.get("AcroForm"), Role::AcroForm, num);
        push(catalog.get("Names"), Role::Names, num);
        push(catalog.get("Outlines"), Role::Outline, num);
        push_each(catalog.get("AF"), Role::FileSpec, num);
    }

    void visit_page(std::uint32_t num) {
        const Dict* page = dict_at(stored(num));
        if (page == nullptr) return;
        if (page->contains_key("AA")) refuse("additional actions (/AA)", object(num));
        push_each(page->get("Annots"), Role::Annotation, num);
        push(page->get("Group"), Role::Group, num);
        push_each(page->get("AF"), Role::FileSpec, num);
        push_each(page->get("OutputIntents"), Role::OutputIntent, num);
        // The resources of the page or of the ancestor it takes them from,
        // which a save copies to the page.
        const Dict* page_resources = nullptr;
        std::uint32_t at = num;
        for (int depth = 0; depth < max_inherit_depth; ++depth) {
            const Dict* node = dict_at(stored(at));
            if (node == nullptr) break;
            if (const Object* resources = node->get("Resources")) {
                push(resources, Role::Resources, at);
                page_resources = dict_at(resources);
                break;
            }
            const Object* parent = node->get("Parent");
            const auto ref = parent != nullptr ? parent->as_reference() : std::nullopt;
            if (!ref) break;
            at = ref->num;
        }
        // The page's content streams are read as readers read them, one
        // after the other.
        const Object* contents = page->get("Contents");
        if (contents == nullptr) return;
        if (const Array* list = array_at(contents)) {
            add_run({list, 0, page_resources, true});
        } else if (const auto end = chains_.end_of(contents)) {
            add_run({nullptr, *end, page_resources, true});
        }
    }
    // Content streams read in a run, each such run once.
    void add_run(const ContentRun& run) {
        if (run_keys_.insert(run.key()).second) runs_.push_back(run);
    }

    void on_resources(const Dict& resources, std::uint32_t holder) {
        font_use_.add_resources(resources);
        push_values(resources.get("ExtGState"), Role::ExtGState, holder);
        push_values(resources.get("ColorSpace"), Role::ColorSpace, holder);
        push_values(resources.get("Pattern"), Role::Pattern, holder);
        push_values(resources.get("Shading"), Role::Shading, holder);
        push_values(resources.get("XObject"), Role::XObject, holder);
        push_values(resources.get("Font"), Role::Font, holder);
    }

    // Graphics state parameters.
    void on_ext_gstate(const Dict& state, std::uint32_t holder) {
        const Object* tr2 = state.get("TR2");
        if (state.contains_key("TR") || (tr2 != nullptr && !is_name(tr2, "Default"))) {
            refuse("a transfer function", object(holder));
        }
        if (part_ == 1) {
            const Object* mask = state.get("SMask");
            if ((mask != nullptr && !is_name(mask, "None")) || !plain_opacity(state)) refuse_transparency(holder);
        }
        check_intent(state.get("RI"), holder);
        if (part_ >= 2) check_halftone(state.get("HT"), holder);
        push(state.get("SMask"), Role::SoftMask, holder);
        const Array* font = array_at(state.get("Font"));
        if (font != nullptr && !font->empty()) push(&font->front(), Role::Font, holder_of(state.get("Font"), holder));
    }
    // A rendering intent, where one is given, is one of the four standard.
    void check_intent(const Object* intent, std::uint32_t holder) {
        if (intent == nullptr) return;
        const auto name = name_of(intent);
        if (!name || !one_of(*name, rendering_intents)) refuse("a rendering intent of no standard", object(holder));
    }

    // Halftones as PDF/A-2 and later want them: of type 1, or type 5 whose
    // components are, none named, and a transfer function in a type 5
    // halftone's component exactly when it is not of a primary colorant.
    void check_halftone(const Object* value, std::uint32_t holder) {
        const Dict* halftone = dict_at(value);
        if (halftone == nullptr) return;  // /Default
        const auto allowed = [&](const Dict& dict, std::optional<std::string_view> colorant) {
            const auto type = chains_.integer(dict.get("HalftoneType"));
            const bool transfer = dict.contains_key("TransferFunction");
            const bool wants_transfer = colorant && !one_of(*colorant, primary_colorants);
            return (type == 1 || (type == 5 && !colorant)) && !dict.contains_key("HalftoneName") &&
                   transfer == wants_transfer;
        };
        bool fine = allowed(*halftone, std::nullopt);
        if (chains_.integer(halftone->get("HalftoneType")) == 5) {
            fine = !halftone->contains_key("HalftoneName");
            for (const auto& [key, component] : *halftone) {
                const Dict* dict = key.text == "Type" ? nullptr : dict_at(&component);
                if (dict != nullptr) fine = fine && allowed(*dict, key.text);
            }
        }
        if (!fine) refuse("a halftone PDF/A does not allow", object(holder_of(value, holder)));
    }

    // Opaque, and painted without blending: as PDF/A-1 wants graphics
    // states and annotations.
    bool plain_opacity(const Dict& dict) const {
        const auto opaque = [&](std::string_view key) {
            const auto number = chains_.number(dict.get(key));
            return !number || *number == 1.0;
        };
        const auto blend = name_of(dict.get("BM"));
        const bool plain_blend = !dict.contains_key("BM") || blend == "Normal" || blend == "Compatible";
        return opaque("CA") && opaque("ca") && plain_blend;
    }

    void on_color_space(const Object& space, std::uint32_t holder, bool whole) {
        if (space.as_name() != nullptr) {
            if (is_name(&space, "DeviceCMYK")) refuse_cmyk(holder);
            return;
        }
        const Array* array = space.as_array();
        if (array == nullptr || array->empty()) return;
        if (whole) {
            if (const auto loop = self_.color_space(holder)) {
                refuse("a colour space that contains itself", object(*loop));
                return;
            }
        }
        const auto family = name_of(&(*array)[0]);
        const auto at = [&](std::size_t i) { return i < array->size() ? &(*array)[i] : nullptr; };
        if (family == "DeviceCMYK") {
            refuse_cmyk(holder);
        } else if (family == "ICCBased") {
            const auto profile = chains_.end_of(at(1));
            if (!profile) {
                refuse("an ICC profile that cannot be read", object(holder));
            } else {
                profiles_.emplace(*profile, false);
            }
        } else if (family == "Indexed" || family == "Pattern") {
            push(at(1), Role::ColorSpace, holder);
        } else if (family == "Separation" || family == "DeviceN") {
            push(at(2), Role::ColorSpace, holder);
            push(at(3), Role::Function, holder);
            const Dict* attributes = family == "DeviceN" ? dict_at(at(4)) : nullptr;
            if (attributes == nullptr) return;
            const std::uint32_t in = holder_of(at(4), holder);
            push_values(attributes->get("Colorants"), Role::ColorSpace, in);
            if (const Dict* process = dict_at(attributes->get("Process"))) {
                push(process->get("ColorSpace"), Role::ColorSpace, holder_of(attributes->get("Process"), in));
            }
        }
    }

    // A function, or a list of functions standing for one.
    void on_function(const Object& function, std::uint32_t holder, bool whole) {
        if (whole) {
            if (const auto loop = self_.function(holder)) {
                refuse("a function that contains itself", object(*loop));
                return;
            }
        }
        if (const Array* list = function.as_array()) {
            for (const Object& item : *list) push(&item, Role::Function, holder);
        } else if (const Dict* dict = function.dict_like()) {
            push_each(dict->get("Functions"), Role::Function, holder);
        }
    }

    void on_pattern(const Object& value, const Dict& pattern, std::uint32_t holder) {
        const Object* type = pattern.get("PatternType");
        if (value.as_stream() != nullptr && chains_.integer(type) == 1) {
            add_run({nullptr, holder, dict_at(pattern.get("Resources")), false});
            push(pattern.get("Resources"), Role::Resources, holder);
        } else if (chains_.integer(type) == 2) {
            push(pattern.get("Shading"), Role::Shading, holder);
            push(pattern.get("ExtGState"), Role::ExtGState, holder);
        }
    }

    void on_xobject(const Object& value, const Dict& xobject, std::uint32_t holder) {
        const auto subtype = name_of(xobject.get("Subtype"));
        if (subtype == "Image") {
            on_image(value, xobject, holder);
        } else if (subtype == "Form") {
            on_form(value, xobject, holder);
        } else if (subtype == "PS") {
            refuse("PostScript", object(holder));
        }
    }

    void on_image(const Object& value, const Dict& image, std::uint32_t holder) {
        if (value.as_stream() == nullptr) return;
        if (part_ == 1) {
            if (chains_.integer(image.get("BitsPerComponent")) == 16) {
                refuse("a 16-bit image (PDF/A-1 allows none)", object(holder));
            }
            const Object* mask = image.get("SMask");
            const Object* in_data = image.get("SMaskInData");
            if ((mask != nullptr && !is_name(mask, "None")) || (in_data != nullptr && chains_.integer(in_data) != 0)) {
                refuse_transparency(holder);
            }
        }
        check_intent(image.get("Intent"), holder);
        push(image.get("ColorSpace"), Role::ColorSpace, holder);
        push(image.get("SMask"), Role::XObject, holder);
        const Object* mask = resolved(image.get("Mask"));
        if (mask != nullptr && mask->as_stream() != nullptr) push(image.get("Mask"), Role::XObject, holder);
        mend_xobject(image, holder);
    }

    void on_form(const Object& value, const Dict& form, std::uint32_t holder) {
        if (value.as_stream() == nullptr) return;
        add_run({nullptr, holder, dict_at(form.get("Resources")), false});
        if (is_name(form.get("Subtype2"), "PS") || form.contains_key("PS")) refuse("PostScript", object(holder));
        push(form.get("Resources"), Role::Resources, holder);
        push(form.get("Group"), Role::Group, holder);
        push_each(form.get("AF"), Role::FileSpec, holder);
        mend_xobject(form, holder);
    }

    // Images and forms are not interpolated and have no alternates or
    // OPI versions.
    void mend_xobject(const Dict& xobject, std::uint32_t holder) {
        if (const Object* interpolate = xobject.get("Interpolate");
            interpolate != nullptr && chains_.boolean(interpolate) != false) {
            remove_key(holder, xobject, "Interpolate");
        }
        remove_key(holder, xobject, "Alternates");
        remove_key(holder, xobject, "OPI");
    }

    // --- Fonts.

    // Whether the font's descriptor holds a font program.
    bool program_embedded(const Dict& font) const {
        const Dict* descriptor = dict_at(font.get("FontDescriptor"));
        if (descriptor == nullptr) return false;
        return std::any_of(std::begin(program_keys), std::end(program_keys), [&](std::string_view key) {
            const Object* program = resolved(descriptor->get(key));
            return program != nullptr && program->as_stream() != nullptr;
        });
    }
    bool font_embedded(const Dict& font) const {
        const auto subtype = name_of(font.get("Subtype"));
        if (subtype == "Type3") return true;
        if (subtype == "Type0") {
            const Array* descendants = array_at(font.get("DescendantFonts"));
            if (descendants == nullptr || descendants->empty()) return false;
            const Dict* first = dict_at(&descendants->front());
            return first != nullptr && program_embedded(*first);
        }
        return program_embedded(font);
    }

    // A font's own entries and programs are read wherever it is listed;
    // whether it must be embedded, when content shows text in it.
    void on_font(const Dict& font, std::uint32_t holder) {
        const auto subtype = name_of(font.get("Subtype"));
        if (subtype == "Type0") {
            const Array* descendants = array_at(font.get("DescendantFonts"));
            if (descendants != nullptr && !descendants->empty()) {
                push(&descendants->front(), Role::CIDFont, holder_of(font.get("DescendantFonts"), holder));
            }
        } else if (subtype == "Type3") {
            if (const Dict* procs = dict_at(font.get("CharProcs"))) {
                const Dict* resources = dict_at(font.get("Resources"));
                for (const auto& entry : *procs) {
                    if (const auto end = chains_.end_of(&entry.value)) add_run({nullptr, *end, resources, false});
                }
            }
            push(font.get("Resources"), Role::Resources, holder);
        } else {
            if (subtype == "Type1" || subtype == "MMType1") check_char_set(font, holder);
            push(font.get("FontDescriptor"), Role::Descriptor, holder);
        }
    }

    // PDF/A-1 wants a Type 1 font subset's descriptor to list the glyph
    // names of its program; later parts want a list that is there to be
    // right. Made again from the program as the CIDSet is, or left out
    // where the level allows when the program cannot be read.
    void check_char_set(const Dict& font, std::uint32_t holder) {
        const Object* descriptor_value = font.get("FontDescriptor");
        const Dict* descriptor = dict_at(descriptor_value);
        if (descriptor == nullptr || !char_sets_.insert(descriptor).second) return;
        const std::uint32_t at = holder_of(descriptor_value, holder);
        if (!program_readable_in(*descriptor)) return;
        const auto name = name_of(font.get("BaseFont"));
        const bool subset = name && subset_name(*name);
        const Object* listed = descriptor->get("CharSet");
        if (listed == nullptr && !(subset && part_ == 1)) return;
        const Object* file = descriptor->get("FontFile");
        const auto program = decoded(file != nullptr ? file : descriptor->get("FontFile3"));
        const auto names = program ? program_glyph_names(*program) : std::nullopt;
        if (names) {
            const Object* text = resolved(listed);
            const PdfString* string = text != nullptr ? text->as_string() : nullptr;
            if (string != nullptr && listed_glyph_names(string->bytes) == *names) return;
            set_key(at, *descriptor, "CharSet", PdfString(charset_text(*names)));
        } else if (subset && part_ == 1) {
            refuse("a Type 1 font subset whose program cannot be read", object(at));
        } else {
            remove_key(at, *descriptor, "CharSet");
        }
    }

    void on_cid_font(const Dict& font, std::uint32_t holder) {
        const auto subtype = name_of(font.get("Subtype"));
        if (subtype == "CIDFontType2" && !font.contains_key("CIDToGIDMap")) {
            set_key(holder, font, "CIDToGIDMap", Name("Identity"));
        }
        if (subtype == "CIDFontType0" || subtype == "CIDFontType2") check_cid_set(font, *subtype, holder);
        push(font.get("FontDescriptor"), Role::Descriptor, holder);
    }

    // PDF/A-1 wants a CID font subset's descriptor to list the CIDs of its
    // program; later parts want a list that is there to be right. A list
    // that is not is made again from the program, or, where the level
    // allows, left out when the program cannot be read.
    void check_cid_set(const Dict& font, std::string_view subtype, std::uint32_t holder) {
        const Object* descriptor_value = font.get("FontDescriptor");
        const Dict* descriptor = dict_at(descriptor_value);
        if (descriptor == nullptr || !cid_sets_.insert(descriptor).second) return;
        const std::uint32_t at = holder_of(descriptor_value, holder);
        if (!program_readable_in(*descriptor)) return;
        const auto cids = program_cids(font, subtype, *descriptor);
        const Object* listed = descriptor->get("CIDSet");
        if (cids) {
            if (listed != nullptr) {
                const auto data = decoded(listed);
                if (data && same_cids(listed_cids(*data), *cids)) return;
            }
            if (listed != nullptr || part_ == 1) {
                plan_.edits.push_back({at, descriptor, "CIDSet", std::nullopt, cidset_data(*cids)});
            }
            return;
        }
        if (part_ != 1) {
            remove_key(at, *descriptor, "CIDSet");
            return;
        }
        const auto name = name_of(font.get("BaseFont"));
        if (name && subset_name(*name)) refuse("a CID font subset whose program cannot be read", object(at));
    }

    // The CIDs the program holds, when it can be read.
    std::optional<CidBits> program_cids(const Dict& font, std::string_view subtype, const Dict& descriptor) const {
        if (subtype == "CIDFontType2") {
            const Object* file = descriptor.get("FontFile2");
            if (file == nullptr) file = descriptor.get("FontFile3");
            const auto program = decoded(file);
            if (!program) return std::nullopt;
            const Object* map = resolved(font.get("CIDToGIDMap"));
            if (map == nullptr || map->as_stream() == nullptr) return truetype_cids(*program, std::nullopt);
            const auto data = decoded(map);
            if (!data) return std::nullopt;
            return truetype_cids(*program, *data);
        }
        const auto program = decoded(descriptor.get("FontFile3"));
        if (!program) return std::nullopt;
        return cff_cids(*program);
    }

    void on_descriptor(const Dict& descriptor) {
        // PDF/A-1 takes bare CFF programs (Type1C, CIDFontType0C) only.
        if (part_ != 1) return;
        const Object* program = descriptor.get("FontFile3");
        const Dict* dict = dict_at(program);
        if (dict != nullptr && is_name(dict->get("Subtype"), "OpenType")) {
            refuse("an OpenType font program (PDF/A-1 allows none)", object(holder_of(program, 0)));
        }
    }

    // Whether the descriptor's program can be read (or it has none), each
    // asked once; the number of one that cannot.
    bool program_readable_in(const Dict& descriptor) { return !unreadable_program(descriptor); }
    std::optional<std::uint32_t> unreadable_program(const Dict& descriptor) {
        if (const auto known = programs_.find(&descriptor); known != programs_.end()) return known->second;
        std::optional<std::uint32_t> unreadable;
        for (const std::string_view key : program_keys) {
            const Object* value = descriptor.get(key);
            const Object* program = resolved(value);
            if (program == nullptr || program->as_stream() == nullptr) continue;
            const auto data = decoded(value);
            // A stream is an object of its own: its chain ends at it.
            if (!data || !program_readable(*data)) unreadable = chains_.end_of(value).value_or(0);
            break;
        }
        programs_.emplace(&descriptor, unreadable);
        return unreadable;
    }

    // The fonts content shows text in are embedded, in programs a font
    // reader opens: validators take a program that none opens for none.
    // Type 3 fonts are content of their own.
    void check_used_fonts() {
        for (const Dict* font : font_use_.used()) {
            if (!font_embedded(*font)) {
                const auto base = name_of(font->get("BaseFont"));
                plan_.unembedded.push_back(base ? std::string(*base) : "<unnamed>");
                continue;
            }
            const Dict* descriptor = name_of(font->get("Subtype")) == "Type3" ? nullptr : descriptor_of(*font);
            if (descriptor == nullptr) continue;
            if (const auto program = unreadable_program(*descriptor)) {
                refuse("a font program that cannot be read", object(*program));
            }
        }
    }
    // The descriptor of a simple font, or of a composite font's descendant.
    const Dict* descriptor_of(const Dict& font) const {
        if (name_of(font.get("Subtype")) == "Type0") {
            const Array* descendants = array_at(font.get("DescendantFonts"));
            const Dict* first = descendants != nullptr && !descendants->empty() ? dict_at(&descendants->front()) : nullptr;
            return first != nullptr ? dict_at(first->get("FontDescriptor")) : nullptr;
        }
        return dict_at(font.get("FontDescriptor"));
    }

    // --- Annotations, actions and forms.

    void on_annotation(const Dict& annotation, std::uint32_t holder) {
        const auto found = name_of(annotation.get("Subtype"));
        if (found && annotation.contains_key("Rect")) {
            check_annotation(annotation, *found, holder);
            // Printed, and never hidden.
            const Object* flags = annotation.get("F");
            const std::int64_t old = chains_.integer(flags).value_or(0);
            const std::int64_t wanted = (old | print_flag) & ~hiding_flags;
            if (flags == nullptr || flags->as_int() != wanted) set_key(holder, annotation, "F", wanted);
        }
        if (annotation.contains_key("AA")) refuse("additional actions (/AA)", object(holder));
        if (part_ == 1 && !plain_opacity(annotation)) refuse_transparency(holder);
        push(annotation.get("A"), Role::Action, holder);
        push(annotation.get("AP"), Role::Appearance, holder);
        push(annotation.get("FS"), Role::FileSpec, holder);
        if (found == "Widget") check_parents(annotation, holder);
    }

    void check_annotation(const Dict& dict, std::string_view subtype, std::uint32_t num) {
        const bool known = one_of(subtype, annotations_1) || (part_ >= 2 && one_of(subtype, annotations_2)) ||
                           (part_ >= 4 && subtype == "Projection");
        if (!known) refuse("an annotation of a kind PDF/A does not allow (/" + std::string(subtype) + ")", object(num));
        const Dict* ap = dict_at(dict.get("AP"));
        // A stream, or a dictionary of streams by state.
        const Object* normal = ap != nullptr ? resolved(ap->get("N")) : nullptr;
        const bool has_normal = normal != nullptr && normal->dict_like() != nullptr;
        const bool needs = part_ == 1 ? subtype == "Widget"
                                      : subtype != "Popup" && subtype != "Link" && !zero_sized(dict);
        if ((needs || ap != nullptr) && !has_normal) {
            refuse(subtype == "Widget" ? "a form field without an appearance" : "an annotation without an appearance",
                   object(num));
        }
    }

    bool zero_sized(const Dict& annotation) const {
        const Array* rect = array_at(annotation.get("Rect"));
        if (rect == nullptr) return false;
        const auto numbers = chains_.numbers(*rect);
        return numbers.size() == 4 && (numbers[0] == numbers[2] || numbers[1] == numbers[3]);
    }

    // Only the normal appearance stays: a stream, or streams by state.
    void on_appearance(const Object& value, const Dict& appearance, std::uint32_t holder) {
        if (value.as_stream() != nullptr) return;
        remove_key(holder, appearance, "D");
        remove_key(holder, appearance, "R");
        const Object* normal = appearance.get("N");
        const Object* object = resolved(normal);
        if (object == nullptr) return;
        if (object->as_stream() != nullptr) {
            push(normal, Role::Form, holder);
        } else {
            push_values(normal, Role::Form, holder);
        }
    }

    void on_action(const Dict& action, std::uint32_t holder) {
        const auto kind = name_of(action.get("S"));
        const auto type = name_of(action.get("Type"));
        if (kind && (!type || *type == "Action")) {
            if (one_of(*kind, forbidden_actions)) {
                refuse("an action PDF/A does not allow (/" + std::string(*kind) + ")", object(holder));
            } else if (*kind == "Named") {
                const auto named = name_of(action.get("N"));
                if (!named || !one_of(*named, named_actions)) refuse("a named action of no standard", object(holder));
            }
        }
        const Object* next = action.get("Next");
        if (array_at(next) != nullptr) {
            push_each(next, Role::Action, holder);
        } else {
            push(next, Role::Action, holder);
        }
    }

    void on_form_dictionary(const Dict& form, std::uint32_t holder) {
        if (form.contains_key("XFA")) refuse("an XFA form", object(holder));
        remove_key(holder, form, "NeedAppearances");
        push(form.get("DR"), Role::Resources, holder);
        walk_fields(form.get("Fields"), holder);
    }

    // The field tree: each field's additional actions and chain of parents.
    void walk_fields(const Object* fields, std::uint32_t holder) {
        walk_kids(nullptr, fields, holder, "a form field tree that contains itself", fields_seen_,
                  [&](const Dict& node, std::uint32_t at) {
                      if (node.contains_key("AA")) refuse("additional actions (/AA)", object(at));
                      check_parents(node, at);
                  });
    }

    // A tree by /Kids below a node (none: a list of top nodes), depth first
    // without recursion: each node met the first time is given to on_node,
    // and a kid that is one of its own ancestors, which makes a tree readers
    // never finish, is refused as `loop`.
    template <typename OnNode>
    void walk_kids(const Dict* parent, const Object* kids_value, std::uint32_t holder, const std::string& loop,
                   std::unordered_set<const Dict*>& seen, OnNode on_node) {
        struct Frame {
            const Dict* node;
            const Array* kids;
            std::uint32_t kids_holder;
            std::size_t next;
        };
        const Array* top = array_at(kids_value);
        if (top == nullptr) return;
        std::vector<Frame> path{{parent, top, holder_of(kids_value, holder), 0}};
        std::unordered_set<const Dict*> on_path{parent};
        while (!path.empty()) {
            Frame& frame = path.back();
            if (frame.next == frame.kids->size()) {
                on_path.erase(frame.node);
                path.pop_back();
                continue;
            }
            const Object* kid = &(*frame.kids)[frame.next++];
            const Dict* node = dict_at(kid);
            if (node == nullptr) continue;
            const std::uint32_t at = holder_of(kid, frame.kids_holder);
            if (on_path.contains(node)) {
                refuse(loop, object(at));
                continue;
            }
            if (!seen.insert(node).second) continue;
            on_node(*node, at);
            const Array* kids = array_at(node->get("Kids"));
            if (kids == nullptr) continue;
            on_path.insert(node);
            path.push_back({node, kids, holder_of(node->get("Kids"), at), 0});
        }
    }

    // A field's chain of parents must come to an end. Each field's answer
    // is kept, so that the chains of a document are walked once.
    void check_parents(const Dict& start, std::uint32_t holder) {
        std::vector<const Dict*> chain;
        std::unordered_set<const Dict*> in_chain;
        bool ends = true;
        for (const Dict* node = &start; node != nullptr; node = dict_at(node->get("Parent"))) {
            if (const auto known = parents_end_.find(node); known != parents_end_.end()) {
                ends = known->second;
                break;
            }
            if (!in_chain.insert(node).second) {
                ends = false;
                break;
            }
            chain.push_back(node);
        }
        for (const Dict* node : chain) parents_end_.emplace(node, ends);
        if (!ends) refuse("a form field tree that contains itself", object(holder));
    }

    // PDF/A-1 wants no embedded files' name tree, not even an empty one;
    // the files it names, if any, refuse the conversion.
    void on_names(const Dict& names, std::uint32_t holder) {
        const Object* files = names.get("EmbeddedFiles");
        if (files == nullptr) return;
        if (part_ == 1) remove_key(holder, names, "EmbeddedFiles");
        walk_file_tree(files, holder);
    }

    // The embedded files' name tree: the filespec dictionaries its nodes name.
    void walk_file_tree(const Object* root_value, std::uint32_t holder) {
        const Dict* root = dict_at(root_value);
        if (root == nullptr) return;
        const auto names_of = [&](const Dict& node, std::uint32_t at) {
            const Array* names = array_at(node.get("Names"));
            if (names == nullptr) return;
            const std::uint32_t names_at = holder_of(node.get("Names"), at);
            for (std::size_t i = 1; i < names->size(); i += 2) push(&(*names)[i], Role::FileSpec, names_at);
        };
        const std::uint32_t at = holder_of(root_value, holder);
        std::unordered_set<const Dict*> seen{root};
        names_of(*root, at);
        walk_kids(root, root->get("Kids"), at, "a name tree that contains itself", seen, names_of);
    }

    // --- Embedded files.

    void on_file_spec(const Object& value, std::uint32_t holder, bool whole) {
        const Dict* spec = value.dict_like();
        if (spec == nullptr || !spec->contains_key("EF")) return;
        ++embedded_files_;
        if (part_ == 1) {
            refuse("an embedded file (PDF/A-1 allows none)", object(holder));
        } else if (part_ >= 3) {
            // Associated with the document through the catalog's /AF, which
            // can name only an indirect object.
            if (!whole) {
                refuse("an embedded file whose file entry (/Filespec) is not an indirect object", object(holder));
            } else {
                plan_.associated.push_back(holder);
            }
        }
        const Object* file = spec->get("F");
        const Object* unicode = spec->get("UF");
        if (file == nullptr && unicode == nullptr) {
            set_key(holder, *spec, "F", PdfString("attachment"));
            set_key(holder, *spec, "UF", PdfString("attachment"));
        } else if (file == nullptr) {
            set_key(holder, *spec, "F", Object(*unicode));
        } else if (unicode == nullptr) {
            set_key(holder, *spec, "UF", Object(*file));
        }
        if (part_ >= 3 && !spec->contains_key("AFRelationship")) {
            set_key(holder, *spec, "AFRelationship", Name("Unspecified"));
        }
        push_values(spec->get("EF"), Role::EmbeddedFile, holder);
    }

    void on_embedded_file(const Object& value, const Dict& dict, std::uint32_t num) {
        const Stream* stream = value.as_stream();
        if (stream == nullptr) return;
        check_embedded(num, *stream);
        if (part_ >= 3 && !dict.contains_key("Subtype")) set_key(num, dict, "Subtype", Name("application/octet-stream"));
    }

    // PDF/A-2 embeds only PDF/A-1 and PDF/A-2 files, plain PDF/A-4 also
    // PDF/A-4 files; PDF/A-3, 4e and 4f embed any file.
    void check_embedded(std::uint32_t num, const Stream& stream) {
        if (part_ != 2 && level_ != PdfaLevel::A4) return;
        const parser::xref::FilterChain chain = chain_of(stream);
        const auto data = parser::filters::apply_filters(stream.data, chain.names, chain.params, decode_limit);
        std::optional<std::string> claim;
        if (data) {
            if (auto reader = parser::reader::PdfReader::parse_with_password(*data, {})) {
                claim = inspect::detect_pdfa(*reader);
            }
        }
        const char claimed_part = claim && !claim->empty() ? (*claim)[0] : '\0';
        if (claimed_part == '1' || claimed_part == '2' || (claimed_part == '4' && part_ == 4)) return;
        refuse(part_ == 2 ? "an embedded file that is not PDF/A-1 or PDF/A-2"
                          : "an embedded file that is not PDF/A-1, PDF/A-2 or PDF/A-4",
               object(num));
    }

    // --- ICC profiles.

    void on_output_intent(const Dict& intent, std::uint32_t holder) {
        const Object* profile = intent.get("DestOutputProfile");
        if (profile == nullptr) return;
        const auto end = chains_.end_of(profile);
        if (!end) {
            refuse("an ICC profile that cannot be read", object(holder));
        } else {
            profiles_.emplace(*end, true);
        }
    }

    // Validators read a profile's header, and compare its colour space with
    // the components the colour space gives it; a colour space that gives
    // none takes them from the profile.
    void check_profile(std::uint32_t num, bool output) {
        const Object* object = stored(num);
        const Stream* stream = object != nullptr ? object->as_stream() : nullptr;
        const auto data = stream != nullptr ? decoded(object) : std::nullopt;
        if (!data) {
            refuse("an ICC profile that cannot be read", this->object(num));
            return;
        }
        const Object* n = stream->dict.get("N");
        const IccUse use{part_, output, chains_.integer(n)};
        if (const auto fault = icc_fault(*data, use)) {
            refuse(*fault, this->object(num));
            return;
        }
        if (n == nullptr && !output) {
            if (const auto components = icc_components(*data)) set_key(num, stream->dict, "N", *components);
        }
    }

    // --- Content streams.

    // A run of content: each stream's operators and inline images checked
    // the first time it is read, the fonts it shows text in every time.
    void scan_run(const ContentRun& run) {
        // Once every font counts, a list read before has nothing left to
        // tell: its streams were checked the first time.
        if (every_font_counts_ && run.list != nullptr && lists_read_.contains(run.list)) return;
        FontUse::Run fonts(font_use_, run.resources, run.page);
        const std::size_t count = run.list != nullptr ? run.list->size() : 1;
        for (std::size_t at = 0; at < count; ++at) {
            const auto end = run.list != nullptr ? chains_.end_of(&(*run.list)[at]) : std::optional{run.stream};
            if (!end) continue;
            const std::uint32_t num = *end;
            const Object* object = stored(num);
            const Stream* stream = object != nullptr ? object->as_stream() : nullptr;
            if (stream == nullptr) continue;
            const bool first = scanned_.insert(num).second;
            if (!first && reread_ > reread_allowance + 2 * read_) {
                font_use_.use_all();
                every_font_counts_ = true;
                continue;
            }
            // Decoding costs the bytes stored as well as what every filter
            // produces: data that decodes to little (white space in
            // hexadecimal, compressed or not) costs its reading all the same.
            std::size_t& cost = first ? read_ : reread_;
            std::size_t produced = 0;
            const parser::xref::FilterChain chain = chain_of(*stream);
            const auto data =
                parser::filters::apply_filters(stream->data, chain.names, chain.params, decode_limit, &produced);
            cost += stream->data.size() + produced;
            if (!data) {
                if (first) refuse("a content stream that cannot be read", this->object(num));
                fonts.unreadable();
                continue;
            }
            scan_content(num, *data, first, fonts);
        }
        if (run.list != nullptr) lists_read_.insert(run.list);
        font_use_.resolve(fonts);
    }

    void scan_content(std::uint32_t num, cos::ByteView data, bool check, FontUse::Run& fonts) {
        extract::ContentLexer lexer(data);
        std::string last_name;  // the operand of ri
        while (auto token = lexer.next()) {
            if (token->kind == Token::Kind::Keyword) {
                const std::string& op = token->bytes;
                // An image without its end leaves the rest unread.
                if (op == "BI" && !lexer.inline_image()) fonts.unreadable();
                fonts.apply(op);
                if (!check) continue;
                if (op == "BI" && lexer.inline_image()) scan_inline_image(lexer.inline_image()->dict, num);
                if (op == "k" || op == "K") refuse_cmyk(num);
                if (op == "PS") {
                    refuse("PostScript", this->object(num));
                } else if (!content_keyword(op)) {
                    refuse("an operator PDF does not define", this->object(num));
                }
                if (op == "ri" && !one_of(last_name, rendering_intents)) {
                    refuse("a rendering intent of no standard", this->object(num));
                }
                last_name.clear();
                continue;
            }
            if (check && token->kind == Token::Kind::Name) {
                if (token->bytes == "DeviceCMYK") refuse_cmyk(num);
                last_name = token->bytes;
            }
            fonts.operand(std::move(*token));
        }
    }

    // The names an inline image's dictionary holds (its values, and the
    // names in its lists and dictionaries at any depth) and its
    // interpolation flag.
    void scan_inline_image(const Dict& dict, std::uint32_t num) {
        const auto scan_name = [&](const Object& value) {
            const Name* name = value.as_name();
            if (name == nullptr) return;
            if (name->text == "DeviceCMYK" || name->text == "CMYK") refuse_cmyk(num);
            if (is_lzw(name->text)) refuse("an LZW-compressed inline image", object(num));
        };
        for (const auto& [key, value] : dict) {
            scan_name(value);
            for_each_node(
                value, [&](const Dict& inner) { for (const auto& entry : inner) scan_name(entry.value); },
                [&](const Array& items) { std::for_each(items.begin(), items.end(), scan_name); });
            if ((key.text == "I" || key.text == "Interpolate") && value.as_bool() == true) {
                refuse("an interpolated inline image", object(num));
            }
            if (key.text == "Intent") check_intent(&value, num);
        }
    }

    // --- Optional content and page boxes (PDF/A-2 on).

    // The object as mended so far, copied from the document the first time.
    Object* mended_copy(std::uint32_t num) {
        if (const auto it = plan_.mended.find(num); it != plan_.mended.end()) return &it->second;
        const auto stored = doc_.objects.find(num);
        if (stored == doc_.objects.end()) return nullptr;
        return &plan_.mended.emplace(num, stored->second).first->second;
    }
    // A value to change in place: itself, or the mended copy of what its
    // chain of references leads to.
    Object* changeable(Object* value) {
        if (value == nullptr || !value->as_reference()) return value;
        const auto end = chains_.end_of(value);
        return end ? mended_copy(*end) : nullptr;
    }

    // Optional content configurations as PDF/A-2 and later want them: each
    // named, the names distinct, no automatic state changes (/AS), and an
    // /Order that lists every group. An order shared by configurations is
    // read once, and what the orders gain is bounded by what the file lists,
    // so that a small file of many configurations and groups cannot grow
    // into a large one.
    void mend_optional_content() {
        const Dict* catalog = dict_at(stored(doc_.root));
        const Dict* properties = catalog != nullptr ? dict_at(catalog->get("OCProperties")) : nullptr;
        if (properties == nullptr) return;
        std::vector<std::pair<std::string_view, const Object*>> configs;
        if (const Object* d = properties->get("D")) configs.emplace_back("D", d);
        if (const Array* more = array_at(properties->get("Configs"))) {
            for (const Object& config : *more) configs.emplace_back("", &config);
        }
        std::set<std::uint32_t> groups;
        if (const Array* all = array_at(properties->get("OCGs"))) {
            for (const Object& group : *all) {
                if (const auto end = chains_.end_of(&group)) groups.insert(*end);
            }
        }
        const std::size_t most_added = max_order_additions + 64 * (groups.size() + configs.size());
        std::size_t added = 0;
        std::set<std::string> names;
        std::map<std::string, int> next_suffix;
        std::set<std::uint32_t> mended;
        std::map<const Array*, std::vector<std::uint32_t>> unlisted_by_order;
        std::size_t index = 0;
        for (const auto& [key, value] : configs) {
            ++index;
            const Dict* config = dict_at(value);
            if (config == nullptr) continue;
            // One configuration listed twice has one name twice, which no
            // renaming mends.
            if (const auto end = chains_.end_of(value); end && !mended.insert(*end).second) {
                refuse("an optional content configuration listed twice", object(*end));
                continue;
            }
            const Object* name = resolved(config->get("Name"));
            const std::string text = name != nullptr && name->as_string() != nullptr ? name->as_string()->bytes : "";
            const std::string base =
                text.empty() ? (key == "D" ? "Default" : "Configuration " + std::to_string(index)) : text;
            std::string wanted = base;
            if (names.contains(wanted)) {
                int& n = next_suffix.try_emplace(base, 2).first->second;
                for (; names.contains(wanted = base + " (" + std::to_string(n) + ")"); ++n) {
                }
            }
            names.insert(wanted);
            const Array* order = array_at(config->get("Order"));
            auto cached = unlisted_by_order.find(order);
            if (cached == unlisted_by_order.end()) {
                cached = unlisted_by_order.emplace(order, unordered_groups(order, groups)).first;
            }
            const std::vector<std::uint32_t>& unlisted = cached->second;
            if (wanted == text && !config->contains_key("AS") && unlisted.empty()) continue;
            added += unlisted.size();
            if (added > most_added) {
                refuse("optional content orders that leave out more groups than conversion adds", "the catalog");
                return;
            }
            Dict* changed = changed_config(key, index);
            if (changed == nullptr) continue;
            changed->set("Name", PdfString::text(wanted));
            changed->remove("AS");
            if (!unlisted.empty()) {
                Object* order_copy = changeable(changed->get_mut("Order"));
                if (order_copy != nullptr && order_copy->as_array() != nullptr) {
                    for (const std::uint32_t group : unlisted) order_copy->as_array()->emplace_back(Reference{group, 0});
                }
            }
        }
    }

    // The groups that a configuration's /Order leaves out (none without an
    // /Order, which then lists nothing). The order is read depth first
    // without recursion: a nested list that is one of its own ancestors
    // makes an order validators never finish.
    std::vector<std::uint32_t> unordered_groups(const Array* order, const std::set<std::uint32_t>& groups) {
        if (order == nullptr) return {};
        struct Frame {
            const Array* list;
            std::size_t next;
        };
        std::set<std::uint32_t> listed;
        std::vector<Frame> path{{order, 0}};
        std::unordered_set<const Array*> on_path{order};
        std::unordered_set<const Array*> seen{order};
        while (!path.empty()) {
            Frame& frame = path.back();
            if (frame.next == frame.list->size()) {
                on_path.erase(frame.list);
                path.pop_back();
                continue;
            }
            const Object* item = &(*frame.list)[frame.next++];
            const auto end = chains_.end_of(item);
            if (end) listed.insert(*end);
            const Array* nested = array_at(item);
            if (nested == nullptr) continue;
            if (on_path.contains(nested)) {
                refuse("an optional content order that contains itself", end ? object(*end) : "the catalog");
                continue;
            }
            if (!seen.insert(nested).second) continue;
            on_path.insert(nested);
            path.push_back({nested, 0});
        }
        std::vector<std::uint32_t> missing;
        std::set_difference(groups.begin(), groups.end(), listed.begin(), listed.end(), std::back_inserter(missing));
        return missing;
    }

    // The configuration to change: /D, or element index - 2 of /Configs
    // (index counts /D first when it is there).
    Dict* changed_config(std::string_view key, std::size_t index) {
        Object* properties = changeable(mended_copy(doc_.root)->dict_like()->get_mut("OCProperties"));
        Dict* dict = properties != nullptr ? properties->dict_like() : nullptr;
        if (dict == nullptr) return nullptr;
        if (key == "D") {
            Object* d = changeable(dict->get_mut("D"));
            return d != nullptr ? d->dict_like() : nullptr;
        }
        Object* more = changeable(dict->get_mut("Configs"));
        Array* list = more != nullptr ? more->as_array() : nullptr;
        const std::size_t at = index - 1 - (dict->contains_key("D") ? 1 : 0);
        if (list == nullptr || at >= list->size()) return nullptr;
        Object* config = changeable(&(*list)[at]);
        return config != nullptr ? config->dict_like() : nullptr;
    }

    void check_page_boxes() {
        std::unordered_set<const Array*> judged;
        for (std::size_t index = 0; index < doc_.pages.size(); ++index) {
            for (const std::string_view box : {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"}) {
                const bool inherits = box == "MediaBox" || box == "CropBox";
                const Object* value = nullptr;
                if (inherits) {
                    value = EditableDoc::inherited_at(doc_.objects, doc_.pages[index], box);
                } else if (const Dict* page = dict_at(stored(doc_.pages[index]))) {
                    value = page->get(box);
                }
                const Array* array = array_at(value);
                // A box many pages share is judged once: a refusal names
                // the first page anyway.
                if (array == nullptr || !judged.insert(array).second) continue;
                const auto numbers = chains_.numbers(*array);
                if (numbers.size() != 4) continue;
                const double width = std::abs(numbers[2] - numbers[0]);
                const double height = std::abs(numbers[3] - numbers[1]);
                if (!(width >= smallest_box && height >= smallest_box && width <= largest_box && height <= largest_box)) {
                    refuse("a page box smaller than 3 or larger than 14400 units", "page " + std::to_string(index + 1));
                }
            }
        }
    }

    const EditableDoc& doc_;
    ReferenceChains chains_;
    SelfContaining self_;
    FontUse font_use_;
    PdfaLevel level_;
    std::uint8_t part_;
    std::vector<Item> pending_;
    std::unordered_set<std::uint64_t> visited_;  // by number and role
    std::vector<ContentRun> runs_;
    std::set<std::tuple<const Array*, std::uint32_t, const Dict*, bool>> run_keys_;
    std::unordered_set<const Array*> lists_read_;
    bool every_font_counts_ = false;
    std::unordered_set<std::uint32_t> scanned_;  // content streams checked
    std::size_t read_ = 0;    // bytes of content read once
    std::size_t reread_ = 0;  // and read again
    // ICC profile streams, by number and whether an output intent names them.
    std::set<std::pair<std::uint32_t, bool>> profiles_;
    std::unordered_set<const Dict*> cid_sets_;  // descriptors whose /CIDSet was looked at
    std::unordered_set<const Dict*> char_sets_;  // and whose /CharSet was
    std::unordered_map<const Dict*, std::optional<std::uint32_t>> programs_;  // and their programs no reader opens
    std::unordered_set<const Dict*> fields_seen_;
    std::unordered_map<const Dict*, bool> parents_end_;
    std::size_t embedded_files_ = 0;
    std::set<std::string> refused_kinds_;
    PdfaPlan plan_;
};

}  // namespace

PdfaPlan plan_pdfa(const EditableDoc& doc, PdfaLevel level) {
    const auto identification = pdfa_identification(level);
    if (!identification) return {};
    return Planner(doc, level, identification->part).run();
}

}  // namespace folivant::pdf::edit
