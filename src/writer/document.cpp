/*
 * Builds a PDF file from numbered object slots and writes it in one of two layouts. Slot 0 stays
 * empty so that each object's number is its index; reserve() hands out the next number, and
 * assign() or add() fills it. Before writing, check() requires a /Root and every reserved slot
 * filled, which lets the Body views dereference slots without testing them. write() keeps the
 * objects, while the rvalue write(sink) lets each go once it is written. Object streams are used
 * only when they are asked for and the file is not encrypted.
 */
#include "writer/document.hpp"

#include <charconv>
#include <stdexcept>

#include "writer/layout.hpp"

namespace folivant::writer {

using cos::Bytes;
using cos::object::Array;
using cos::object::Dict;

// Kinds outside the switch give an empty message.
std::string WriteError::message() const {
    switch (kind) {
        case Kind::Unassigned:
            return "object " + std::to_string(number) + " was reserved but never assigned";
        case Kind::NoRoot:
            return "document has no /Root catalog";
        case Kind::Refused:
            return "the output took no more of the file";
    }
    return {};
}

// The 24-byte buffer holds the 20 digits of the largest 64-bit value, so to_chars cannot run out
// of room here and its error code is ignored.
void write_decimal(std::uint64_t value, Bytes& out) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    out.insert(out.end(), buf, end);
}

// Starting with one slot keeps slot 0 empty, so the first reserved object is number 1.
Document::Document(HeaderVersion v) : objects(1), version(v) {}

// The new slot stays empty until assign() fills it, and write() refuses the document while it
// does; the generation is always 0.
Reference Document::reserve() {
    objects.emplace_back();
    return Reference{static_cast<std::uint32_t>(objects.size() - 1), 0};
}

Reference Document::add(Object object) {
    Reference ref = reserve();
    objects.back() = std::move(object);
    return ref;
}

void Document::assign(Reference ref, Object object) {
    // Slot 0 and numbers past the table belong to no reserved object.
    if (ref.num == 0 || ref.num >= objects.size()) {
        throw std::logic_error("reference does not belong to this document");
    }
    objects[ref.num] = std::move(object);
}

// Appends the references to the /Annots array of object `target`, keeping entries already there;
// an /Annots that is not an array is replaced. A missing or non-dictionary target is left alone
// without any error.
void Document::patch(std::uint32_t target, std::span<const Reference> refs) {
    if (target >= objects.size() || !objects[target]) return;
    Dict* dict = objects[target]->as_dict();
    if (dict == nullptr) return;
    Array annots;
    if (const Object* existing = dict->get("Annots"); existing && existing->as_array()) {
        annots = *existing->as_array();
    }
    for (const Reference& r : refs) annots.emplace_back(r);
    dict->set("Annots", std::move(annots));
}

void Document::set_id(std::string first, std::string second) {
    id = std::make_pair(std::move(first), std::move(second));
}

std::optional<std::uint32_t> Document::first_unassigned() const {
    for (std::size_t n = 1; n < objects.size(); ++n) {
        if (!objects[n]) return static_cast<std::uint32_t>(n);
    }
    return std::nullopt;
}

namespace {

// `count` numbers from `first` on.
std::vector<std::uint32_t> numbers_from(std::size_t first, std::size_t count) {
    std::vector<std::uint32_t> numbers(count);
    for (std::size_t k = 0; k < count; ++k) numbers[k] = static_cast<std::uint32_t>(first + k);
    return numbers;
}

// The slot table as the layout sees it; write() has checked every slot, and
// references name slots only.
class Slots final : public Body {
public:
    explicit Slots(const std::vector<std::optional<Object>>& objects) : objects_(objects) {}
    std::vector<std::uint32_t> numbers() const override { return numbers_from(1, objects_.size() - 1); }
    // Numbers past the last slot, so objects the layout creates cannot collide with existing ones:
    // with slots 0 to 4, free_numbers(2) gives 5 and 6.
    std::vector<std::uint32_t> free_numbers(std::size_t count) const override {
        return numbers_from(objects_.size(), count);
    }
    bool is_stream(std::uint32_t num) const override { return objects_[num]->as_stream() != nullptr; }
    void write_object(std::uint32_t num, Bytes& out) const override { objects_[num]->write_to(out); }

private:
    const std::vector<std::optional<Object>>& objects_;
};

// The same, letting go of each object once the layout has written it: the
// layout asks for every object once, after any is_stream() question.
class ReleasedSlots final : public Body {
public:
    explicit ReleasedSlots(std::vector<std::optional<Object>>& objects) : objects_(objects) {}
    std::vector<std::uint32_t> numbers() const override { return numbers_from(1, objects_.size() - 1); }
    std::vector<std::uint32_t> free_numbers(std::size_t count) const override {
        return numbers_from(objects_.size(), count);
    }
    bool is_stream(std::uint32_t num) const override { return objects_[num]->as_stream() != nullptr; }
    void write_object(std::uint32_t num, Bytes& out) const override {
        objects_[num]->write_to(out);
        // Resetting frees each object, stream data included, as soon as its bytes are out, so each
        // number must be asked for only once.
        objects_[num].reset();
    }

private:
    std::vector<std::optional<Object>>& objects_;
};

}  // namespace

std::size_t Document::size_hint() const {
    // Estimates the output size as 1024 bytes plus 256 per slot, slot 0 included, plus each
    // stream's data: three slots with one 1000-byte stream give 1024 + 768 + 1000 = 2792.
    constexpr std::size_t per_object = 256;
    std::size_t size = 1024;
    for (const auto& object : objects) {
        size += per_object;
        if (!object) continue;
        if (const auto* stream = object->as_stream()) size += stream->data.size();
    }
    return size;
}

std::expected<void, WriteError> Document::check() const {
    // The root is checked before the slots, so a document lacking both reports NoRoot.
    if (!root) return std::unexpected(WriteError::no_root());
    if (auto n = first_unassigned()) return std::unexpected(WriteError::unassigned(*n));
    return {};
}

std::expected<Bytes, WriteError> Document::write() const {
    if (auto ready = check(); !ready) return std::unexpected(ready.error());
    const Slots body(objects);
    const Trailer trailer{*root, info, encrypt, id};
    if (object_streams && !encrypt) return write_object_streams(body, version, trailer);
    return write_classic(body, version, trailer);
}

std::expected<void, WriteError> Document::write(const Sink& sink) && {
    if (auto ready = check(); !ready) return std::unexpected(ready.error());
    const ReleasedSlots body(objects);
    const Trailer trailer{*root, info, encrypt, id};
    const bool taken = object_streams && !encrypt
                           ? write_object_streams(body, version, trailer, sink)
                           : write_classic(body, version, trailer, sink);
    // The objects are dropped whether or not the sink took everything, so even on refusal the
    // document is left with only slot 0.
    objects.assign(1, std::nullopt);
    if (!taken) return std::unexpected(WriteError::refused());
    return {};
}

}  // namespace folivant::writer
