// Loading: the reader's objects taken over by move, references made
// generation 0, the catalog and page list found, and new numbers placed
// above every number the file uses.

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "parser/reader/page_tree.hpp"
#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/layout_stream.hpp"
#include "pdf/edit/pdfa_claim.hpp"
#include "pdf/edit/remap.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Dict;
using cos::object::Object;
using cos::object::Reference;
using parser::error::PdfError;

// /P bit 4: the document may be changed.
constexpr std::int32_t modify_bit = 8;

// What loading learns of an object while it settles its references.
struct Settled {
    std::size_t values = 0;  // its size in values, which bounds what copies of pages may cost
    std::uint32_t highest_reference = 0;
};

// Sets every reference's generation to 0 (the save writes every object with
// generation 0) and turns a reference to a number past the limit into null:
// no object can be loaded there, and no new object may come to take it.
void settle_references(Object& root, Settled& settled) {
    std::vector<Object*> pending{&root};
    while (!pending.empty()) {
        Object* object = pending.back();
        pending.pop_back();
        ++settled.values;
        auto& value = object->value();
        if (auto* ref = std::get_if<Reference>(&value)) {
            if (ref->num > max_object_number) {
                *object = Object();
            } else {
                ref->gen = 0;
                settled.highest_reference = std::max(settled.highest_reference, ref->num);
            }
        } else if (auto* array = std::get_if<cos::object::Array>(&value)) {
            for (auto& element : *array) pending.push_back(&element);
        } else if (auto* dict = object->dict_like()) {
            for (auto& entry : *dict) pending.push_back(&entry.value);
            if (const auto* stream = object->as_stream()) settled.values += stream->data.size() / 64;
        }
    }
}

// The file identifier /ID: an array whose first element is a string; the
// second string as it stands, or the first again when there is none. An
// encrypted file holds them directly, as the security handler reads them
// (its objects' strings are decrypted, its identifier is not); any other
// may hold the array and each string as an indirect object, which readers
// take for the identifier too.
std::optional<std::pair<std::string, std::string>> file_identifier(const Dict& trailer, const ObjectMap& objects,
                                                                   bool encrypted) {
    const auto direct = [&](const Object* value) -> const Object* {
        const auto ref = value != nullptr && !encrypted ? value->as_reference() : std::nullopt;
        if (!ref) return value;
        const auto found = objects.find(ref->num);
        return found != objects.end() ? &found->second : nullptr;
    };
    const Object* id = direct(trailer.get("ID"));
    const cos::object::Array* array = id != nullptr ? id->as_array() : nullptr;
    const Object* front = array != nullptr && !array->empty() ? direct(&array->front()) : nullptr;
    if (front == nullptr || front->as_string() == nullptr) return std::nullopt;
    const std::string& first = front->as_string()->bytes;
    const Object* next = array->size() > 1 ? direct(&(*array)[1]) : nullptr;
    const auto* second = next != nullptr ? next->as_string() : nullptr;
    return std::make_pair(first, second != nullptr ? second->bytes : first);
}

std::optional<std::uint32_t> reference_number(const Object* object) {
    if (object == nullptr) return std::nullopt;
    const auto ref = object->as_reference();
    if (!ref) return std::nullopt;
    return ref->num;
}

// Turns the pages the walk found into page numbers: a page written into
// /Kids itself becomes an object of its own, so that it can be listed,
// edited and given attributes like any other; a page listed again, or kept
// at the number of the catalog or of the tree's root (both are rewritten
// at save), gets a copy under a new number, as long as copies stay within
// `copy_budget` values (later listings then share their page).
class PageNumbers {
public:
    PageNumbers(EditableDoc& doc, std::size_t copy_budget) : doc_(doc), budget_(copy_budget) {}

    std::vector<std::uint32_t> run(const std::vector<parser::reader::PageLeaf>& leaves) {
        std::vector<std::uint32_t> pages;
        pages.reserve(leaves.size());
        for (const auto& leaf : leaves) {
            if (!leaf.num) {
                pages.push_back(lift(*leaf.object, leaf.parent));
                continue;
            }
            const std::uint32_t num = *leaf.num;
            const bool taken = num == doc_.root || num == doc_.pages_root || !listed_.insert(num).second;
            pages.push_back(taken ? copy_of(*leaf.object, num) : num);
        }
        return pages;
    }

private:
    std::uint32_t lift(const Object& direct, std::optional<std::uint32_t> parent) {
        Object page = direct;
        Settled settled;
        settle_references(page, settled);
        cos::object::Dict* dict = page.dict_like();
        if (!dict->contains_key("Parent") && parent) dict->set("Parent", Reference{*parent, 0});
        const std::uint32_t fresh = doc_.take_id();
        doc_.objects.emplace(fresh, std::move(page));
        return fresh;
    }

    std::uint32_t copy_of(const Object& page, std::uint32_t num) {
        Object copy = page;
        Settled settled;
        settle_references(copy, settled);
        if (settled.values > budget_) return num;
        budget_ -= settled.values;
        const std::uint32_t fresh = doc_.take_id();
        doc_.objects.emplace(fresh, std::move(copy));
        return fresh;
    }

    EditableDoc& doc_;
    std::size_t budget_;
    std::unordered_set<std::uint32_t> listed_;
};

}  // namespace

std::uint32_t EditableDoc::take_id() {
    const auto num = try_take_id();
    if (!num) throw std::length_error("object numbers exhausted");
    return *num;
}

std::optional<std::uint32_t> EditableDoc::try_take_id() {
    return spare_numbers.take(next_id, [this](parser::xref::NumberSet& in_use) { mark_numbers_in_use(in_use); });
}

void EditableDoc::mark_numbers_in_use(parser::xref::NumberSet& in_use) const {
    in_use.add(file_numbers);
    for (const auto& [num, object] : objects) {
        in_use.add(num);
        writer::mark_references(object, in_use);
    }
    for (const auto stored : {std::optional(root), std::optional(pages_root), info, metadata, helvetica_font}) {
        if (stored) in_use.add(*stored);
    }
    for (const StampFont& font : stamp_fonts) in_use.add(font.obj_num);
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
    Settled settled;
    for (auto it = doc.objects.begin(); it != doc.objects.end();) {
        if (is_layout_stream(it->second)) {
            it = doc.objects.erase(it);
            continue;
        }
        settle_references(it->second, settled);
        ++it;
    }
    // New numbers go above every number the file uses: its objects, its
    // references (a dangling one must never come to name a new object) and
    // whatever its cross-reference data know (object streams, free rows).
    for (const auto& entry : reader.trailer) {
        if (const auto ref = entry.value.as_reference(); ref && ref->num <= max_object_number) {
            settled.highest_reference = std::max(settled.highest_reference, ref->num);
        }
    }
    const std::uint32_t highest_object = doc.objects.empty() ? 0 : doc.objects.rbegin()->first;
    doc.next_id = std::max({highest_object, settled.highest_reference, reader.known_numbers.highest()}) + 1;
    doc.file_numbers = std::move(reader.known_numbers);

    const auto root = reference_number(reader.trailer.get("Root"));
    if (!root) return std::unexpected(PdfError::syntax("no /Root"));
    doc.root = *root;
    doc.info = reference_number(reader.trailer.get("Info"));
    doc.id = file_identifier(reader.trailer, doc.objects, reader.security.has_value());
    reader = parser::reader::PdfReader();

    const auto catalog = doc.objects.find(doc.root);
    const Dict* catalog_dict = catalog != doc.objects.end() ? catalog->second.dict_like() : nullptr;
    const auto pages_root = reference_number(catalog_dict != nullptr ? catalog_dict->get("Pages") : nullptr);
    if (!pages_root) return std::unexpected(PdfError::syntax("no /Pages"));
    doc.pages_root = *pages_root;
    doc.metadata = reference_number(catalog_dict->get("Metadata"));

    auto pages = collect_pages(doc, settled.values);
    if (!pages) return std::unexpected(std::move(pages.error()));
    doc.pages = std::move(*pages);
    // A catalog that names itself as its page tree keeps its number; the
    // flat tree goes to a new one.
    if (doc.pages_root == doc.root) doc.pages_root = doc.take_id();
    doc.pdfa = claimed_level(doc);
    return doc;
}

parser::error::Result<std::vector<std::uint32_t>> collect_pages(EditableDoc& doc, std::size_t copy_budget) {
    const auto found = parser::reader::find_pages(Object(Reference{doc.pages_root, 0}), doc.objects);
    if (found.lost) {
        return std::unexpected(PdfError::syntax("the page tree holds no page, though its /Count is " +
                                                std::to_string(found.declared)));
    }
    return PageNumbers(doc, copy_budget).run(found.pages);
}

}  // namespace folivant::pdf::edit
