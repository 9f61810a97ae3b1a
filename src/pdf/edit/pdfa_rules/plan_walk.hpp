#pragma once
// A document read against a PDF/A level, as validators read it: from the
// catalog and the pages, each value known by what leads to it (its role),
// each object read once in each role, through its chain of references.
// The rules of the level, each kind in a unit of its own, read what the
// walk gives them, ask it to read on (push), and write into one plan what
// cannot be mended (refuse) and what is mended.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "parser/xref/xref.hpp"
#include "pdf/edit/pdfa_mend.hpp"
#include "pdf/edit/reference_chains.hpp"

namespace folivant::pdf::edit::pdfa_rules {

// Streams are decoded to be checked or re-encoded up to this size.
inline constexpr std::size_t decode_limit = std::size_t{256} << 20;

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
    const cos::object::Array* list;
    std::uint32_t stream;  // without a list
    const cos::object::Dict* resources;
    bool page;

    auto key() const { return std::tuple{list, list != nullptr ? 0 : stream, resources, page}; }
};

bool one_of(std::string_view value, std::span<const std::string_view> list);

// A stream of the dictionary holding the data anew, compressed with Flate
// alone (its other filters and their parameters gone).
cos::object::Object flate_stream(cos::object::Dict dict, cos::ByteView data);

class PlanWalk {
public:
    PlanWalk(const EditableDoc& doc, PdfaLevel level, std::uint8_t part)
        : doc_(doc), chains_(doc.objects), level_(level), part_(part) {}
    PlanWalk(const PlanWalk&) = delete;
    PlanWalk& operator=(const PlanWalk&) = delete;

    const EditableDoc& doc() const { return doc_; }
    const ReferenceChains& chains() const { return chains_; }
    PdfaLevel level() const { return level_; }
    std::uint8_t part() const { return part_; }  // of ISO 19005
    PdfaPlan& plan() { return plan_; }

    // Every value is read as validators read it: through its chain of
    // references, if any.
    const cos::object::Object* resolved(const cos::object::Object* value) const { return chains_.resolve(value); }
    const cos::object::Dict* dict_at(const cos::object::Object* value) const { return chains_.dict(value); }
    const cos::object::Array* array_at(const cos::object::Object* value) const { return chains_.array(value); }
    std::optional<std::string_view> name_of(const cos::object::Object* value) const { return chains_.name(value); }
    bool is_name(const cos::object::Object* value, std::string_view name) const { return name_of(value) == name; }
    const cos::object::Object* stored(std::uint32_t num) const;
    parser::xref::FilterChain chain_of(const cos::object::Stream& stream) const;
    // A stream's data decoded, when its filters are ones that can be undone
    // here (no image filters, no encryption).
    std::optional<cos::Bytes> decoded(const cos::object::Object* value) const;

    // Each kind of fault once, with the first place it was found.
    void refuse(const std::string& what, const std::string& where);
    static std::string object(std::uint32_t num) { return "object " + std::to_string(num); }

    // Changes to a dictionary, made when conversion goes ahead.
    void set_key(std::uint32_t holder, const cos::object::Dict& dict, std::string_view key,
                 cos::object::Object value);
    void remove_key(std::uint32_t holder, const cos::object::Dict& dict, std::string_view key);

    // --- The walk.

    struct Item {
        const cos::object::Object* value;
        Role role;
        std::uint32_t holder;  // the object the value is part of
        bool whole;            // the value is that whole object
    };

    // A value to read in a role: through its chain of references, each
    // object once in each role.
    void push(const cos::object::Object* value, Role role, std::uint32_t holder) {
        if (value != nullptr) pending_.push_back({value, role, holder, false});
    }
    void push_object(std::uint32_t num, const cos::object::Object& value, Role role);
    // Each element of an array, or each value of a dictionary, in a role.
    void push_each(const cos::object::Object* list, Role role, std::uint32_t holder);
    void push_values(const cos::object::Object* dict_value, Role role, std::uint32_t holder);
    // The next value to read, its chain followed; none when all are read.
    std::optional<Item> next();

    // The object a value stands in: the end of its chain when that is an
    // array or dictionary, else the object it is written in.
    std::uint32_t holder_of(const cos::object::Object* value, std::uint32_t holder) const;

    // Content streams read in a run, each such run once.
    void add_run(const ContentRun& run) {
        if (run_keys_.insert(run.key()).second) runs_.push_back(run);
    }
    const std::vector<ContentRun>& runs() const { return runs_; }

    // A tree by /Kids below a node (none: a list of top nodes), depth first
    // without recursion: each node met the first time is given to on_node,
    // and a kid that is one of its own ancestors, which makes a tree readers
    // never finish, is refused as `loop`.
    template <typename OnNode>
    void walk_kids(const cos::object::Dict* parent, const cos::object::Object* kids_value, std::uint32_t holder,
                   const std::string& loop, std::unordered_set<const cos::object::Dict*>& seen, OnNode on_node);

private:
    static std::uint64_t visit_key(std::uint32_t num, Role role) {
        return (std::uint64_t{num} << 8) | static_cast<std::uint8_t>(role);
    }

    const EditableDoc& doc_;
    ReferenceChains chains_;
    PdfaLevel level_;
    std::uint8_t part_;
    std::vector<Item> pending_;
    std::unordered_set<std::uint64_t> visited_;  // by number and role
    std::vector<ContentRun> runs_;
    std::set<std::tuple<const cos::object::Array*, std::uint32_t, const cos::object::Dict*, bool>> run_keys_;
    std::set<std::string> refused_kinds_;
    PdfaPlan plan_;
};

template <typename OnNode>
void PlanWalk::walk_kids(const cos::object::Dict* parent, const cos::object::Object* kids_value,
                         std::uint32_t holder, const std::string& loop,
                         std::unordered_set<const cos::object::Dict*>& seen, OnNode on_node) {
    struct Frame {
        const cos::object::Dict* node;
        const cos::object::Array* kids;
        std::uint32_t kids_holder;
        std::size_t next;
    };
    const cos::object::Array* top = array_at(kids_value);
    if (top == nullptr) return;
    std::vector<Frame> path{{parent, top, holder_of(kids_value, holder), 0}};
    std::unordered_set<const cos::object::Dict*> on_path{parent};
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next == frame.kids->size()) {
            on_path.erase(frame.node);
            path.pop_back();
            continue;
        }
        const cos::object::Object* kid = &(*frame.kids)[frame.next++];
        const cos::object::Dict* node = dict_at(kid);
        if (node == nullptr) continue;
        const std::uint32_t at = holder_of(kid, frame.kids_holder);
        if (on_path.contains(node)) {
            refuse(loop, object(at));
            continue;
        }
        if (!seen.insert(node).second) continue;
        on_node(*node, at);
        const cos::object::Array* kids = array_at(node->get("Kids"));
        if (kids == nullptr) continue;
        on_path.insert(node);
        path.push_back({node, kids, holder_of(node->get("Kids"), at), 0});
    }
}

}  // namespace folivant::pdf::edit::pdfa_rules
