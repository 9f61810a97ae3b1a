#include "pdf/edit/pdfa_mend.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <utility>

#include "images/flate.hpp"
#include "parser/filters/filters.hpp"
#include "parser/reader/reader.hpp"
#include "parser/xref/xref.hpp"
#include "pdf/edit/reference_chains.hpp"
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

bool one_of(std::string_view value, std::span<const std::string_view> list) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool is_lzw(std::string_view filter) { return filter == "LZWDecode" || filter == "LZW"; }

// Calls on_dict for every dictionary inside the object (a stream's own
// first) and on_array for every array, without recursion. on_dict may change
// the dictionary it is given; what it leaves is then walked.
template <typename ObjectT, typename OnDict, typename OnArray>
void for_each_node(ObjectT& root, OnDict on_dict, OnArray on_array) {
    std::vector<ObjectT*> pending{&root};
    while (!pending.empty()) {
        ObjectT* object = pending.back();
        pending.pop_back();
        if (auto* dict = object->dict_like()) {
            on_dict(*dict);
            for (auto& entry : *dict) pending.push_back(&entry.value);
        } else if (auto* array = object->as_array()) {
            on_array(*array);
            for (auto& item : *array) pending.push_back(&item);
        }
    }
}

class Planner {
public:
    Planner(const EditableDoc& doc, PdfaLevel level, std::uint8_t part)
        : doc_(doc), chains_(doc.objects), level_(level), part_(part) {}

    PdfaPlan run() && {
        find_roles();
        for (const auto& [num, object] : doc_.objects) visit(num, object);
        for (const std::uint32_t num : content_) scan_content(num);
        for (const std::uint32_t num : profiles_) check_profile(num);
        if (part_ >= 2) {
            check_page_boxes();
            mend_optional_content();
        }
        if (level_ == PdfaLevel::A4f && embedded_files_ == 0) refuse("no embedded file (PDF/A-4f needs one)", "");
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
    parser::xref::FilterChain chain_of(const Stream& stream) const {
        static const Object null_object;
        return parser::xref::filter_chain(stream, [this](const Object& value) -> const Object& {
            const Object* object = resolved(&value);
            return object != nullptr ? *object : null_object;
        });
    }

    // Each kind of fault once, with the first place it was found.
    void refuse(const std::string& what, const std::string& where) {
        if (!refused_kinds_.insert(what).second) return;
        plan_.refused.push_back(where.empty() ? what : what + " (" + where + ")");
    }
    static std::string object(std::uint32_t num) { return "object " + std::to_string(num); }

    // Content streams, indirect appearance dictionaries and embedded file
    // streams, known by what refers to them.
    void find_roles() {
        page_set_.insert(doc_.pages.begin(), doc_.pages.end());
        for (const std::uint32_t page : doc_.pages) {
            const Dict* dict = dict_at(resolved_page(page));
            if (const Array* annots = dict != nullptr ? array_at(dict->get("Annots")) : nullptr) {
                for (const Object& annot : *annots) add_ref(page_annotations_, &annot);
            }
            const Object* contents = dict != nullptr ? dict->get("Contents") : nullptr;
            if (contents == nullptr) continue;
            const Array* list = array_at(contents);
            if (list == nullptr) add_ref(content_, contents);
            for (const Object& item : list != nullptr ? *list : Array{}) add_ref(content_, &item);
        }
        for (const auto& [num, object] : doc_.objects) {
            for_each_node(
                object,
                [&](const Dict& dict) {
                    const auto subtype = name_of(dict.get("Subtype"));
                    const Object* pattern = dict.get("PatternType");
                    if (object.as_stream() != nullptr && &dict == object.dict_like() &&
                        (subtype == "Form" || (pattern != nullptr && chains_.integer(pattern) == 1))) {
                        content_.insert(num);
                    }
                    if (const Object* ap = dict.get("AP"); ap != nullptr && dict.contains_key("Rect")) {
                        add_ref(appearance_dicts_, ap);
                        add_appearance_streams(dict_at(ap));
                    }
                    if (const Dict* procs = dict_at(dict.get("CharProcs"))) {
                        for (const auto& entry : *procs) add_ref(content_, &entry.value);
                    }
                    if (const Dict* files = dict_at(dict.get("EF"))) {
                        for (const auto& entry : *files) add_ref(embedded_streams_, &entry.value);
                    }
                },
                [](const Array&) {});
        }
    }
    const Object* resolved_page(std::uint32_t page) const {
        const auto it = doc_.objects.find(page);
        return it != doc_.objects.end() ? &it->second : nullptr;
    }
    // The number of the object a reference leads to, at the end of its
    // chain.
    void add_ref(std::set<std::uint32_t>& into, const Object* value) const {
        if (const auto end = chains_.end_of(value)) into.insert(*end);
    }
    void add_appearance_streams(const Dict* ap) {
        if (ap == nullptr) return;
        for (const auto& entry : *ap) {
            const Object* value = resolved(&entry.value);
            if (value != nullptr && value->as_stream() == nullptr) {
                // A dictionary of states, each an appearance stream.
                if (const Dict* states = value->dict_like()) {
                    for (const auto& state : *states) add_ref(content_, &state.value);
                }
            } else {
                add_ref(content_, &entry.value);
            }
        }
    }

    void visit(std::uint32_t num, const Object& stored) {
        // A chain of references that leads nowhere, or back into itself, is
        // null to readers; written as null, validators can read past it.
        if (stored.as_reference() && resolved(&stored) == nullptr) {
            plan_.mended.insert_or_assign(num, Object());
            return;
        }
        const Stream* stream = stored.as_stream();
        // The dictionaries are checked and mended on a copy; stream data is
        // not copied unless it changes.
        Object copy = stream != nullptr ? Object(stream->dict) : stored;
        const Dict* top = copy.dict_like();
        bool changed = false;
        for_each_node(
            copy,
            [&](Dict& dict) {
                const bool is_top = &dict == top;
                check_dict(dict, num, is_top);
                changed = mend_dict(dict, num, is_top) || changed;
            },
            [&](const Array& array) {
                for (const Object& item : array) {
                    if (is_name(&item, "DeviceCMYK")) refuse_cmyk(object(num));
                }
                if (array.size() >= 2 && is_name(&array[0], "ICCBased")) {
                    const auto profile = chains_.end_of(&array[1]);
                    if (profile) profiles_.insert(*profile);
                    if (!profile) refuse("an ICC profile that cannot be read", object(num));
                }
            });
        std::optional<cos::Bytes> data;
        if (stream != nullptr) {
            Dict& dict = *copy.as_dict();
            check_stream(num, *stream, dict);
            if (embedded_streams_.contains(num)) check_embedded(num, *stream);
            data = reencode_lzw(num, *stream, dict);
            if (data) changed = true;
        }
        if (!changed) return;
        if (stream != nullptr) {
            copy = Stream{std::move(*copy.as_dict()), data ? std::move(*data) : stream->data};
        }
        plan_.mended.insert_or_assign(num, std::move(copy));
    }

    // An ICC colour space's profile must be one: validators read its
    // header.
    void check_profile(std::uint32_t num) {
        const auto it = doc_.objects.find(num);
        const Stream* stream = it != doc_.objects.end() ? it->second.as_stream() : nullptr;
        std::optional<cos::Bytes> data;
        if (stream != nullptr) {
            const parser::xref::FilterChain chain = chain_of(*stream);
            const bool readable = std::none_of(chain.names.begin(), chain.names.end(), [](const std::string& name) {
                return parser::filters::is_image_filter(name) || name == "Crypt";
            });
            if (readable) {
                auto decoded = parser::filters::apply_filters(stream->data, chain.names, chain.params, decode_limit);
                if (decoded) data = std::move(*decoded);
            }
        }
        constexpr std::size_t header_size = 128;
        const bool profile = data && data->size() >= header_size && std::string_view(
                                 reinterpret_cast<const char*>(data->data()) + 36, 4) == "acsp";
        if (!profile) refuse("an ICC profile that cannot be read", object(num));
    }

    void refuse_cmyk(const std::string& where) {
        refuse("DeviceCMYK colour (the output intent is sRGB)", where);
    }

    void check_dict(const Dict& dict, std::uint32_t num, bool is_top) {
        for (const auto& entry : dict) {
            if (is_name(&entry.value, "DeviceCMYK") && entry.key.text != "Alternate") refuse_cmyk(object(num));
        }
        const auto subtype = name_of(dict.get("Subtype"));
        // Readers, and validators, meet annotations through the pages.
        const bool on_page = is_top ? page_annotations_.contains(num) : page_set_.contains(num);
        if (subtype && dict.contains_key("Rect") && on_page) check_annotation(dict, *subtype, num);
        if (dict.contains_key("EF")) check_file_spec(num, is_top);
        if (dict.contains_key("Fields") && dict.contains_key("XFA")) refuse("an XFA form", object(num));
        if (dict.contains_key("AA")) refuse("additional actions (/AA)", object(num));
        check_action(dict, num);
        check_graphics_state(dict, num);
        if (is_top && num == doc_.root) check_catalog(dict);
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

    void check_file_spec(std::uint32_t num, bool is_top) {
        ++embedded_files_;
        if (part_ == 1) {
            refuse("an embedded file (PDF/A-1 allows none)", object(num));
        } else if (part_ >= 3) {
            // Associated with the document through the catalog's /AF, which
            // can name only an indirect object.
            if (!is_top) {
                refuse("an embedded file whose file entry (/Filespec) is not an indirect object", object(num));
            } else {
                plan_.associated.push_back(num);
            }
        }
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

    void check_action(const Dict& dict, std::uint32_t num) {
        const auto kind = name_of(dict.get("S"));
        const auto type = name_of(dict.get("Type"));
        if (!kind || (type && *type != "Action")) return;
        if (one_of(*kind, forbidden_actions)) {
            refuse("an action PDF/A does not allow (/" + std::string(*kind) + ")", object(num));
        } else if (*kind == "Named") {
            const auto named = name_of(dict.get("N"));
            if (!named || !one_of(*named, named_actions)) refuse("a named action of no standard", object(num));
        }
    }

    void refuse_transparency(std::uint32_t num) { refuse("transparency (PDF/A-1 allows none)", object(num)); }

    // Graphics state parameters, and the opacity of annotations. (A soft
    // mask may have a transfer function.)
    void check_graphics_state(const Dict& dict, std::uint32_t num) {
        const bool soft_mask = name_of(dict.get("Type")) == "Mask" || dict.contains_key("G");
        const Object* tr2 = dict.get("TR2");
        if (!soft_mask && (dict.contains_key("TR") || (tr2 != nullptr && !is_name(tr2, "Default")))) {
            refuse("a transfer function", object(num));
        }
        if (part_ != 1) return;
        if (name_of(dict.get("S")) == "Transparency") refuse_transparency(num);  // a transparency group
        const Object* mask = dict.get("SMask");
        const Object* in_data = dict.get("SMaskInData");
        const auto opaque = [&](std::string_view key) {
            const auto number = chains_.number(dict.get(key));
            return !number || *number == 1.0;
        };
        const auto blend = name_of(dict.get("BM"));
        const bool plain_blend = !dict.contains_key("BM") || blend == "Normal" || blend == "Compatible";
        if ((mask != nullptr && !is_name(mask, "None")) || (in_data != nullptr && chains_.integer(in_data) != 0) ||
            !opaque("CA") || !opaque("ca") || !plain_blend) {
            refuse_transparency(num);
        }
    }

    void check_catalog(const Dict& catalog) {
        if (part_ == 1 && catalog.contains_key("OCProperties")) {
            refuse("optional content (PDF/A-1 allows none)", "the catalog");
        }
        if (chains_.boolean(catalog.get("NeedsRendering")) == true) {
            refuse("an XFA form", "the catalog");
        }
        const Dict* names = dict_at(catalog.get("Names"));
        if (names != nullptr && names->contains_key("JavaScript")) refuse("JavaScript", "the catalog");
    }

    void check_stream(std::uint32_t num, const Stream& stream, const Dict& dict) {
        for (const std::string& filter : chain_of(stream).names) {
            if (filter == "Crypt" || !one_of(filter, standard_filters)) {
                refuse("a stream filter PDF/A does not allow (/" + filter + ")", object(num));
            } else if (filter == "JPXDecode" && part_ == 1) {
                refuse("a JPEG 2000 image (PDF/A-1 allows none)", object(num));
            }
        }
        if (dict.contains_key("F") || dict.contains_key("FFilter") || dict.contains_key("FDecodeParms")) {
            refuse("stream data in an external file", object(num));
        }
        const auto subtype = name_of(dict.get("Subtype"));
        if (subtype == "PS" || name_of(dict.get("Subtype2")) == "PS" || (subtype == "Form" && dict.contains_key("PS"))) {
            refuse("PostScript", object(num));
        }
        // PDF/A-1 takes bare CFF programs (Type1C, CIDFontType0C) only.
        if (subtype == "OpenType" && part_ == 1) refuse("an OpenType font program (PDF/A-1 allows none)", object(num));
        if (subtype == "Image" && part_ == 1) {
            if (chains_.integer(dict.get("BitsPerComponent")) == 16) {
                refuse("a 16-bit image (PDF/A-1 allows none)", object(num));
            }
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
        auto decoded = parser::filters::apply_filters(stream.data, decoded_names, decoded_params, decode_limit);
        if (!readable || !decoded) {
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
        return images::flate_encode(*decoded);
    }

    bool mend_dict(Dict& dict, std::uint32_t num, bool is_top) {
        bool changed = false;
        const auto remove = [&](std::string_view key) { changed = dict.remove(key).has_value() || changed; };
        const auto set = [&](std::string_view key, Object value) {
            const Object* old = dict.get(key);
            if (old != nullptr && *old == value) return;
            dict.set(Name(key), std::move(value));
            changed = true;
        };
        // A copy: setting keys below may move the dictionary's entries.
        const auto found = name_of(dict.get("Subtype"));
        const std::optional<std::string> subtype = found ? std::optional<std::string>(*found) : std::nullopt;
        if (subtype && dict.contains_key("Rect")) {
            // Printed, and never hidden.
            const Object* flags = dict.get("F");
            const std::int64_t old = chains_.integer(flags).value_or(0);
            if (flags == nullptr || flags->as_int() != ((old | print_flag) & ~hiding_flags)) {
                set("F", (old | print_flag) & ~hiding_flags);
            }
            if (Object* ap = dict.get_mut("AP"); ap != nullptr && ap->as_dict() != nullptr) {
                changed = only_normal(*ap->as_dict()) || changed;
            }
        }
        if (is_top && appearance_dicts_.contains(num)) changed = only_normal(dict) || changed;
        if (dict.contains_key("Fields")) remove("NeedAppearances");
        if (subtype == "CIDFontType2" && !dict.contains_key("CIDToGIDMap")) set("CIDToGIDMap", Name("Identity"));
        if (dict.contains_key("EF")) mend_file_spec(dict, set);
        if (is_top && embedded_streams_.contains(num) && part_ >= 3 &&
            !dict.contains_key("Subtype")) {
            set("Subtype", Name("application/octet-stream"));
        }
        if (is_top && (subtype == "Image" || subtype == "Form")) {
            if (const Object* interpolate = dict.get("Interpolate");
                interpolate != nullptr && chains_.boolean(interpolate) != false) {
                remove("Interpolate");
            }
            remove("Alternates");
            remove("OPI");
        }
        return changed;
    }

    static bool only_normal(Dict& appearance) {
        const bool had_d = appearance.remove("D").has_value();
        const bool had_r = appearance.remove("R").has_value();
        return had_d || had_r;
    }

    template <typename Set>
    void mend_file_spec(const Dict& spec, Set& set) {
        const Object* file = spec.get("F");
        const Object* unicode = spec.get("UF");
        if (file == nullptr && unicode == nullptr) {
            set("F", PdfString("attachment"));
            set("UF", PdfString("attachment"));
        } else if (file == nullptr) {
            set("F", Object(*unicode));
        } else if (unicode == nullptr) {
            set("UF", Object(*file));
        }
        if (part_ >= 3 && !spec.contains_key("AFRelationship")) {
            set("AFRelationship", Name("Unspecified"));
        }
    }

    // Operators and inline images of a content stream.
    void scan_content(std::uint32_t num) {
        const auto it = doc_.objects.find(num);
        const Stream* stream = it != doc_.objects.end() ? it->second.as_stream() : nullptr;
        if (stream == nullptr) return;
        const parser::xref::FilterChain chain = chain_of(*stream);
        const auto data = parser::filters::apply_filters(stream->data, chain.names, chain.params, decode_limit);
        if (!data) {
            refuse("a content stream that cannot be read", object(num));
            return;
        }
        extract::ContentLexer lexer(*data);
        while (const auto token = lexer.next()) {
            if (token->kind == Token::Kind::Keyword) {
                const std::string& op = token->bytes;
                if (op == "BI" && lexer.inline_image()) scan_inline_image(lexer.inline_image()->dict, num);
                if (op == "k" || op == "K") refuse_cmyk(object(num));
                if (op == "PS") refuse("PostScript", object(num));
            } else if (token->kind == Token::Kind::Name && token->bytes == "DeviceCMYK") {
                refuse_cmyk(object(num));
            }
        }
    }

    // The names an inline image's dictionary holds (its values, and the
    // names in its lists and dictionaries at any depth) and its
    // interpolation flag.
    void scan_inline_image(const Dict& dict, std::uint32_t num) {
        const auto scan_name = [&](const Object& value) {
            const Name* name = value.as_name();
            if (name == nullptr) return;
            if (name->text == "DeviceCMYK" || name->text == "CMYK") refuse_cmyk(object(num));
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
        }
    }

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
    // /Order that lists every group.
    void mend_optional_content() {
        const Dict* catalog = dict_at(resolved_page(doc_.root));
        const Dict* properties = catalog != nullptr ? dict_at(catalog->get("OCProperties")) : nullptr;
        if (properties == nullptr) return;
        std::vector<std::pair<std::string_view, const Object*>> configs;
        if (const Object* d = properties->get("D")) configs.emplace_back("D", d);
        if (const Array* more = array_at(properties->get("Configs"))) {
            for (const Object& config : *more) configs.emplace_back("", &config);
        }
        std::set<std::uint32_t> groups;
        if (const Array* all = array_at(properties->get("OCGs"))) {
            for (const Object& group : *all) add_ref(groups, &group);
        }
        std::set<std::string> names;
        std::size_t index = 0;
        for (const auto& [key, value] : configs) {
            ++index;
            const Dict* config = dict_at(value);
            if (config == nullptr) continue;
            const Object* name = resolved(config->get("Name"));
            const std::string text = name != nullptr && name->as_string() != nullptr ? name->as_string()->bytes : "";
            const std::string base =
                text.empty() ? (key == "D" ? "Default" : "Configuration " + std::to_string(index)) : text;
            std::string wanted = base;
            for (int n = 2; names.contains(wanted); ++n) wanted = base + " (" + std::to_string(n) + ")";
            names.insert(wanted);
            const std::vector<std::uint32_t> unlisted = unordered_groups(*config, groups);
            if (wanted == text && !config->contains_key("AS") && unlisted.empty()) continue;
            Dict* changed = changed_config(key, index);
            if (changed == nullptr) continue;
            changed->set("Name", PdfString::text(wanted));
            changed->remove("AS");
            if (!unlisted.empty()) {
                Object* order = changeable(changed->get_mut("Order"));
                if (order != nullptr && order->as_array() != nullptr) {
                    for (const std::uint32_t group : unlisted) order->as_array()->emplace_back(Reference{group, 0});
                }
            }
        }
    }

    // The groups that a configuration's /Order leaves out (none without an
    // /Order, which then lists nothing).
    std::vector<std::uint32_t> unordered_groups(const Dict& config, const std::set<std::uint32_t>& groups) const {
        const Array* order = array_at(config.get("Order"));
        if (order == nullptr) return {};
        std::set<std::uint32_t> listed;
        std::vector<const Array*> pending{order};
        std::set<const Array*> seen;
        while (!pending.empty()) {
            const Array* array = pending.back();
            pending.pop_back();
            if (!seen.insert(array).second) continue;
            for (const Object& item : *array) {
                add_ref(listed, &item);
                if (const Array* nested = array_at(&item)) pending.push_back(nested);
            }
        }
        std::vector<std::uint32_t> missing;
        std::set_difference(groups.begin(), groups.end(), listed.begin(), listed.end(), std::back_inserter(missing));
        return missing;
    }

    // The configuration to change: /D, or element index - 2 of /Configs
    // (index counts /D first when it is there).
    Dict* changed_config(std::string_view key, std::size_t index) {
        Object* properties = changeable(changeable_catalog()->dict_like()->get_mut("OCProperties"));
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
    Object* changeable_catalog() { return mended_copy(doc_.root); }

    void check_page_boxes() {
        for (std::size_t index = 0; index < doc_.pages.size(); ++index) {
            for (const std::string_view box : {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"}) {
                const bool inherits = box == "MediaBox" || box == "CropBox";
                std::optional<Object> value;
                if (inherits) {
                    value = EditableDoc::inherited(doc_.objects, doc_.pages[index], box);
                } else if (const Dict* page = dict_at(resolved_page(doc_.pages[index]))) {
                    if (const Object* own = page->get(box)) value = *own;
                }
                const Array* array = value ? array_at(&*value) : nullptr;
                const auto numbers = array != nullptr ? chains_.numbers(*array) : std::vector<double>{};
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
    PdfaLevel level_;
    std::uint8_t part_;
    std::set<std::uint32_t> page_set_;
    std::set<std::uint32_t> page_annotations_;  // listed by a page's /Annots
    std::set<std::uint32_t> content_;
    std::set<std::uint32_t> appearance_dicts_;
    std::set<std::uint32_t> embedded_streams_;
    std::set<std::uint32_t> profiles_;  // streams ICC colour spaces name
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
