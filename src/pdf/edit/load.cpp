// Loading: the reader's objects taken over by move, references made
// generation 0, the catalog and page list found.

#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/layout_stream.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Dict;
using cos::object::Object;
using cos::object::Reference;
using parser::error::PdfError;

// /P bit 4: the document may be changed.
constexpr std::int32_t modify_bit = 8;

// Sets every reference's generation to 0 (the save writes every object with
// generation 0) and gives the object's size in values, which bounds what
// copies of pages may cost.
std::size_t reset_generations(Object& root) {
    std::size_t values = 0;
    std::vector<Object*> pending{&root};
    while (!pending.empty()) {
        Object* object = pending.back();
        pending.pop_back();
        ++values;
        auto& value = object->value();
        if (auto* ref = std::get_if<Reference>(&value)) {
            ref->gen = 0;
        } else if (auto* array = std::get_if<cos::object::Array>(&value)) {
            for (auto& element : *array) pending.push_back(&element);
        } else if (auto* dict = object->dict_like()) {
            for (auto& entry : *dict) pending.push_back(&entry.value);
            if (const auto* stream = object->as_stream()) values += stream->data.size() / 64;
        }
    }
    return values;
}

std::optional<std::uint32_t> reference_number(const Object* object) {
    if (object == nullptr) return std::nullopt;
    const auto ref = object->as_reference();
    if (!ref) return std::nullopt;
    return ref->num;
}

// The walk of collect_pages, with the budget for page copies.
class PageWalk {
public:
    PageWalk(EditableDoc& doc, std::size_t copy_budget) : doc_(doc), budget_(copy_budget) {}

    std::vector<std::uint32_t> run() {
        visit(doc_.pages_root);
        while (!stack_.empty()) {
            Frame& top = stack_.back();
            if (top.next == top.kids->size()) {
                stack_.pop_back();
                continue;
            }
            const Object& kid = (*top.kids)[top.next++];
            if (const auto num = reference_number(&kid)) {
                visit(*num);
            } else if (const Dict* direct = kid.as_dict()) {
                lift(*direct, top.node);
            }
        }
        return std::move(pages_);
    }

private:
    struct Frame {
        std::uint32_t node;
        const cos::object::Array* kids;  // map nodes stay put while others are added
        std::size_t next;
    };

    void visit(std::uint32_t num) {
        const auto it = doc_.objects.find(num);
        if (it == doc_.objects.end()) return;
        const Dict* dict = it->second.dict_like();
        if (dict == nullptr) return;
        const Object* type = dict->get("Type");
        if (type != nullptr && type->is_name("Pages")) {
            if (!visited_.insert(num).second) return;
            const Object* kids = dict->get("Kids");
            if (const auto* array = kids != nullptr ? kids->as_array() : nullptr) stack_.push_back({num, array, 0});
            return;
        }
        const bool taken = num == doc_.root || num == doc_.pages_root || !visited_.insert(num).second;
        pages_.push_back(taken ? copy_of(it->second, num) : num);
    }

    // A page written into /Kids itself becomes an object of its own, so
    // that it can be listed, edited and given attributes like any other.
    // (A /Pages node written there stays out: its kids have no parent.)
    void lift(const Dict& direct, std::uint32_t parent) {
        const Object* type = direct.get("Type");
        if (type != nullptr && type->is_name("Pages")) return;
        Object page = direct;
        reset_generations(page);
        Dict* dict = page.as_dict();
        if (!dict->contains_key("Parent")) dict->set("Parent", Reference{parent, 0});
        const std::uint32_t fresh = doc_.take_id();
        doc_.objects.emplace(fresh, std::move(page));
        pages_.push_back(fresh);
    }

    // A page of its own for a second listing; past the budget the listing
    // shares the page, as the file had it.
    std::uint32_t copy_of(const Object& page, std::uint32_t num) {
        Object copy = page;
        const std::size_t cost = reset_generations(copy);
        if (cost > budget_) return num;
        budget_ -= cost;
        const std::uint32_t fresh = doc_.take_id();
        doc_.objects.emplace(fresh, std::move(copy));
        return fresh;
    }

    EditableDoc& doc_;
    std::size_t budget_;
    std::unordered_set<std::uint32_t> visited_;
    std::vector<Frame> stack_;
    std::vector<std::uint32_t> pages_;
};

}  // namespace

std::uint32_t EditableDoc::take_id() {
    if (next_id == UINT32_MAX) throw std::length_error("object numbers exhausted");
    return next_id++;
}

parser::error::Result<EditableDoc> EditableDoc::load(parser::reader::PdfReader&& reader) {
    EditableDoc doc;
    doc.objects = std::move(reader.objects);
    if (reader.security) {
        const auto& security = *reader.security;
        // The old handler's dictionary would carry the old password hashes
        // into the new file.
        if (security.encrypt_object) doc.objects.erase(*security.encrypt_object);
        doc.save_refused = security.opened_as == parser::crypt::PasswordRole::User &&
                           (security.permissions & modify_bit) == 0;
    }
    // Number 0 is never an object; numbers past the limit are not loaded.
    doc.objects.erase(0);
    doc.objects.erase(doc.objects.upper_bound(max_object_number), doc.objects.end());
    std::size_t values = 0;
    for (auto it = doc.objects.begin(); it != doc.objects.end();) {
        if (is_layout_stream(it->second)) {
            it = doc.objects.erase(it);
            continue;
        }
        values += reset_generations(it->second);
        ++it;
    }
    doc.next_id = doc.objects.empty() ? 1 : doc.objects.rbegin()->first + 1;

    const auto root = reference_number(reader.trailer.get("Root"));
    if (!root) return std::unexpected(PdfError::syntax("no /Root"));
    doc.root = *root;
    doc.info = reference_number(reader.trailer.get("Info"));
    reader = parser::reader::PdfReader();

    const auto catalog = doc.objects.find(doc.root);
    const Dict* catalog_dict = catalog != doc.objects.end() ? catalog->second.dict_like() : nullptr;
    const auto pages_root = reference_number(catalog_dict != nullptr ? catalog_dict->get("Pages") : nullptr);
    if (!pages_root) return std::unexpected(PdfError::syntax("no /Pages"));
    doc.pages_root = *pages_root;
    doc.metadata = reference_number(catalog_dict->get("Metadata"));

    doc.pages = collect_pages(doc, values);
    // A catalog that names itself as its page tree keeps its number; the
    // flat tree goes to a new one.
    if (doc.pages_root == doc.root) doc.pages_root = doc.take_id();
    return doc;
}

std::vector<std::uint32_t> collect_pages(EditableDoc& doc, std::size_t copy_budget) {
    return PageWalk(doc, copy_budget).run();
}

}  // namespace folivant::pdf::edit
