/*
 * Decrypts the strings and stream data inside one object, using an explicit stack instead of
 * recursion. Walker::run pops an object; visit decrypts a string or pushes the values of an array,
 * dictionary or stream dictionary; visit_stream picks the cipher for a stream's data. Every value
 * found is decrypted with the single (num, gen) given at the start. The stack is last in, first
 * out, so siblings are visited in reverse, which is harmless because each value is decrypted on
 * its own.
 */
#include "parser/crypt/decrypt_object.hpp"

#include <vector>

namespace folivant::parser::crypt {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;
using cos::object::Stream;

namespace {

bool has_type(const Dict& dict, std::string_view type) {
    const Object* t = dict.get("Type");
    return t != nullptr && t->is_name(type);
}

// The cipher a stream's own /Crypt filter selects, when its first filter is
// /Crypt; none when it has no such filter.
std::optional<CipherKind> own_crypt_filter(const Dict& dict, const Decryptor& decryptor) {
    const Object* filter = dict.get("Filter");
    const Object* parms = dict.get("DecodeParms");
    if (filter == nullptr) return std::nullopt;
    if (const Array* filters = filter->as_array()) {
        // An empty /Filter array means no crypt filter.
        if (filters->empty()) return std::nullopt;
        filter = &filters->front();
        const Array* parms_list = parms != nullptr ? parms->as_array() : nullptr;
        // Parameters pair with filters by position, so only the first /DecodeParms entry belongs
        // to the first filter. A /DecodeParms that is not an array, next to a filter array, is
        // dropped.
        parms = parms_list != nullptr && !parms_list->empty() ? &parms_list->front() : nullptr;
    }
    if (!filter->is_name("Crypt")) return std::nullopt;
    const Dict* p = parms != nullptr ? parms->as_dict() : nullptr;
    const Object* name = p != nullptr ? p->get("Name") : nullptr;
    const auto* n = name != nullptr ? name->as_name() : nullptr;
    // Without a /Name this passes none, which gives Identity from version 4 on and RC4 below it.
    return decryptor.filter_cipher(n != nullptr ? std::optional<std::string_view>(n->text) : std::nullopt);
}

class Walker {
public:
    Walker(std::uint32_t num, std::uint16_t gen, const Decryptor& decryptor)
        : num_(num), gen_(gen), decryptor_(decryptor) {}

    void run(Object& root) {
        // The stack holds raw pointers into the tree; they stay valid because the walk changes
        // bytes only and never adds or removes elements.
        pending_.push_back(&root);
        while (!pending_.empty()) {
            Object* object = pending_.back();
            pending_.pop_back();
            visit(*object);
        }
    }

private:
    void visit(Object& object) {
        auto& value = object.value();
        if (auto* s = std::get_if<cos::object::PdfString>(&value)) {
            decrypt_string(*s);
        } else if (auto* array = std::get_if<Array>(&value)) {
            for (auto& element : *array) pending_.push_back(&element);
        } else if (auto* dict = std::get_if<Dict>(&value)) {
            push_values(*dict);
        } else if (auto* stream = std::get_if<Stream>(&value)) {
            visit_stream(*stream);
        }
    }

    void decrypt_string(cos::object::PdfString& s) {
        // The bytes go through a cos::Bytes buffer, the type decrypt_in_place takes, and are
        // copied back afterwards.
        cos::Bytes data(s.bytes.begin(), s.bytes.end());
        decryptor_.decrypt_in_place(num_, gen_, data, DataKind::String);
        s.bytes.assign(data.begin(), data.end());
        s.hex = false;
    }

    void visit_stream(Stream& stream) {
        // This check comes before push_values, so strings in a cross-reference stream's dictionary
        // are also left as stored.
        if (has_type(stream.dict, "XRef")) return;
        push_values(stream.dict);
        // Only the data is skipped here: the metadata stream's dictionary values were already
        // pushed above and still get decrypted.
        if (!decryptor_.metadata_encrypted() && has_type(stream.dict, "Metadata")) return;
        if (const auto own = own_crypt_filter(stream.dict, decryptor_)) {
            decryptor_.decrypt_with(*own, num_, gen_, stream.data);
        } else {
            decryptor_.decrypt_in_place(num_, gen_, stream.data, DataKind::Stream);
        }
    }

    // A signature dictionary's /Contents stays as written.
    void push_values(Dict& dict) {
        // The test applies to each dictionary at any depth, stream dictionaries included.
        const bool signature = dict.contains_key("ByteRange");
        for (auto& entry : dict) {
            if (signature && entry.key.text == "Contents") continue;
            pending_.push_back(&entry.value);
        }
    }

    std::uint32_t num_;
    std::uint16_t gen_;
    const Decryptor& decryptor_;
    // Objects still to visit, taken from the back.
    std::vector<Object*> pending_;
};

}  // namespace

void decrypt_object(Object& object, std::uint32_t num, std::uint16_t gen, const Decryptor& decryptor) {
    Walker(num, gen, decryptor).run(object);
}

}  // namespace folivant::parser::crypt
