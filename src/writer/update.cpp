#include "writer/update.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "parser/inspect/trailer.hpp"
#include "parser/lexer.hpp"
#include "writer/document.hpp"
#include "writer/flate.hpp"
#include "writer/stream_body.hpp"

namespace folivant::writer {

namespace {

using cos::Bytes;
using cos::ByteView;
using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::Reference;
using cos::object::Stream;
using parser::reader::PdfReader;
using parser::xref::NumberSet;

constexpr std::uint16_t never_reused = 65535;

// Calls `visit` on every reference inside `object`, stream data aside,
// without recursion; `pending` is room for the walk. `O` is Object or
// const Object.
template <typename O, typename Visit>
void each_reference(O& object, std::vector<O*>& pending, Visit&& visit) {
    pending.assign(1, &object);
    while (!pending.empty()) {
        O* current = pending.back();
        pending.pop_back();
        auto& value = current->value();
        if (auto* ref = std::get_if<Reference>(&value)) {
            visit(*ref);
        } else if (auto* array = std::get_if<Array>(&value)) {
            for (auto& element : *array) pending.push_back(&element);
        } else if (auto* dict = current->dict_like()) {
            for (auto& entry : *dict) pending.push_back(&entry.value);
        }
    }
}

void serialize(const Object& object, Bytes& out) {
    if (const auto* stream = object.as_stream()) {
        write_stream_with_length(stream->dict, stream->data, out);
    } else {
        object.write_to(out);
    }
}

void put_padded(Bytes& out, std::uint64_t value, std::size_t width) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    for (auto i = static_cast<std::size_t>(end - digits); i < width; ++i) out.push_back('0');
    out.insert(out.end(), digits, end);
}

int width_of(std::uint64_t value) {
    int width = 1;
    while (value >>= 8) ++width;
    return width;
}

void put_big_endian(Bytes& out, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Runs of consecutive numbers: calls `run(first, count)` for each, in order.
template <typename Map, typename Run>
void each_run(const Map& rows, Run&& run) {
    for (auto it = rows.begin(); it != rows.end();) {
        auto end = std::next(it);
        std::uint32_t last = it->first;
        while (end != rows.end() && end->first == last + 1) last = (end++)->first;
        run(it, end);
        it = end;
    }
}

// The file's /Size, when it is a positive integer.
std::optional<std::uint64_t> declared_size(const PdfReader& reader) {
    const Object* entry = reader.trailer.get("Size");
    const auto value = entry != nullptr ? entry->as_int() : std::nullopt;
    if (!value || *value <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(*value);
}

// A /Size that declares numbers past the highest readers take: damage.
bool size_past_limit(const PdfReader& reader) {
    const auto size = declared_size(reader);
    return size && *size > std::uint64_t{parser::xref::max_object_number} + 1;
}

// One more than the highest number the file uses: its /Size (unless past
// the limit), the numbers of its cross-reference data and object streams,
// its objects.
std::uint64_t size_of(const PdfReader& reader) {
    std::uint64_t size = std::uint64_t{reader.known_numbers.highest()} + 1;
    if (!reader.objects.empty()) {
        size = std::max<std::uint64_t>(size, reader.objects.rbegin()->first + std::uint64_t{1});
    }
    if (!size_past_limit(reader)) size = std::max(size, declared_size(reader).value_or(0));
    return size;
}

// Above that and every number a reference of the file names, dangling
// ones too: a new object there would become what they point to.
std::uint64_t first_free_of(const PdfReader& reader, std::uint64_t size) {
    std::uint64_t highest = size - 1;
    const auto note = [&](const Reference& ref) {
        if (ref.num <= parser::xref::max_object_number) highest = std::max<std::uint64_t>(highest, ref.num);
    };
    std::vector<const Object*> pending;
    for (const auto& entry : reader.trailer) each_reference(entry.value, pending, note);
    for (const auto& [num, object] : reader.objects) each_reference(object, pending, note);
    return highest + 1;
}

}  // namespace

std::optional<std::uint64_t> last_startxref(ByteView file) {
    constexpr std::string_view keyword = "startxref";
    const std::string_view text = cos::as_text(file);
    const std::size_t at = text.rfind(keyword);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t pos = at + keyword.size();
    while (pos < text.size() && parser::lexer::is_whitespace(file[pos])) ++pos;
    std::size_t end = pos;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + end, value);
    if (end == pos || ec != std::errc{}) return std::nullopt;
    // /Prev is written as an integer object.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return value;
}

Update::Update(ByteView file, const PdfReader& reader, std::uint64_t prev)
    : file_(file),
      reader_(reader),
      prev_(prev),
      // A /Size past what readers take makes them repair the file or give
      // up on it: the update stands alone as after any other damage.
      complete_(!reader.layout.chain_intact() || size_past_limit(reader)) {
    // A chain counted from a header behind other bytes counts from there,
    // and so do the readers that repair such a file.
    if (reader.layout.source != parser::reader::XrefSource::Chain) {
        origin_ = parser::inspect::find(file, "%PDF-").value_or(0);
    }
    size_ = size_of(reader);
    next_ = first_free_of(reader, size_);
    const auto& placements = reader.layout.placements;
    generations_matter_ =
        std::any_of(placements.begin(), placements.end(), [](const auto& placement) { return placement.gen != 0; });
    // After a last line without its line break the first object header
    // would sit inside the end-of-file comment.
    if (!file.empty() && file.back() != '\n' && file.back() != '\r') bytes_.push_back('\n');
}

std::optional<std::uint32_t> Update::take_number() {
    return numbers_.take(next_, [this](NumberSet& in_use) {
        in_use.add(reader_.known_numbers);
        std::vector<const Object*> pending;
        const auto note = [&](const Reference& ref) { in_use.add(ref.num); };
        for (const auto& entry : reader_.trailer) each_reference(entry.value, pending, note);
        for (const auto& [num, object] : reader_.objects) {
            in_use.add(num);
            each_reference(object, pending, note);
        }
        for (const auto& [num, row] : rows_) in_use.add(num);
    });
}

std::optional<std::uint16_t> Update::generation_of(std::uint32_t num) const {
    const auto* placement = reader_.layout.find(num);
    if (placement == nullptr) return std::nullopt;
    return placement->gen;
}

Reference Update::as_filed(Reference ref) const { return {ref.num, generation_of(ref.num).value_or(ref.gen)}; }

void Update::write_body(const Object& object, Bytes& out) const {
    // Where every object has generation 0, references are written as they
    // stand (and as the edited document makes them).
    bool stale = false;
    if (generations_matter_) {
        std::vector<const Object*> pending;
        each_reference(object, pending, [&](const Reference& ref) { stale = stale || as_filed(ref) != ref; });
    }
    if (!stale) {
        serialize(object, out);
        return;
    }
    Object copy = object;
    std::vector<Object*> pending;
    each_reference(copy, pending, [&](Reference& ref) { ref = as_filed(ref); });
    serialize(copy, out);
}

Bytes Update::body(const Object& object) const {
    Bytes out;
    write_body(object, out);
    return out;
}

// A number the update writes is never given as a new one.
void Update::claim(std::uint32_t num) { next_ = std::max<std::uint64_t>(next_, num + std::uint64_t{1}); }

std::size_t Update::open(std::uint32_t num) {
    claim(num);
    const std::uint16_t gen = generation_of(num).value_or(0);
    rows_[num] = Row{1, file_offset() - origin_, gen};
    write_decimal(num, bytes_);
    bytes_.push_back(' ');
    write_decimal(gen, bytes_);
    cos::append(bytes_, " obj\n");
    return file_offset();
}

std::size_t Update::add(std::uint32_t num, const Object& object) {
    const std::size_t at = open(num);
    write_body(object, bytes_);
    cos::append(bytes_, "\nendobj\n");
    return at;
}

std::size_t Update::add(std::uint32_t num, ByteView body) {
    const std::size_t at = open(num);
    cos::append(bytes_, body);
    cos::append(bytes_, "\nendobj\n");
    return at;
}

void Update::remove(std::uint32_t num) {
    claim(num);
    rows_[num] = Row{0, 0, never_reused};
}

// An object stream of the file that the update gives another object would
// leave the members it held unreachable: those the update does not write
// or free are written again as objects of their own.
void Update::move_members_of_replaced_streams() {
    std::unordered_set<std::uint32_t> replaced;
    for (const auto& [num, row] : rows_) {
        const Object* old = reader_.get(num);
        const Stream* stream = old != nullptr ? old->as_stream() : nullptr;
        const Object* type = stream != nullptr ? stream->dict.get("Type") : nullptr;
        if (row.type == 1 && type != nullptr && type->is_name("ObjStm")) replaced.insert(num);
    }
    if (replaced.empty()) return;
    for (const auto& placement : reader_.layout.placements) {
        const auto* in = placement.loc.stream();
        if (in == nullptr || !replaced.contains(in->stream) || rows_.contains(placement.num)) continue;
        if (const Object* member = reader_.get(placement.num)) add(placement.num, *member);
    }
}

// Every object where the reader found it, unless the update writes or
// frees it; and object 0, the head of the free list.
void Update::list_every_object() {
    rows_.try_emplace(0, Row{0, 0, never_reused});
    std::vector<std::uint32_t> unplaceable;
    for (const auto& placement : reader_.layout.placements) {
        if (rows_.contains(placement.num)) continue;
        if (const auto* in = placement.loc.stream()) {
            rows_[placement.num] = Row{2, in->stream, in->index};
        } else if (const auto offset = placement.loc.file()->offset; offset >= origin_ && heads(placement)) {
            rows_[placement.num] = Row{1, offset - origin_, placement.gen};
        } else {
            unplaceable.push_back(placement.num);
        }
    }
    // Objects no offset can name (in front of the header, or read where
    // another object's header stands): written again.
    for (const std::uint32_t num : unplaceable) add(num, *reader_.get(num));
    // A number that references name but that holds no object is free: a
    // reader that finds it in no section would go looking for it.
    const auto note = [&](const Reference& ref) {
        if (ref.num != 0 && ref.num <= parser::xref::max_object_number) rows_.try_emplace(ref.num, Row{0, 0, never_reused});
    };
    std::vector<const Object*> pending;
    for (const auto& entry : reader_.trailer) each_reference(entry.value, pending, note);
    for (const auto& [num, object] : reader_.objects) each_reference(object, pending, note);
}

// Whether the header at an object's offset names that object.
bool Update::heads(const parser::reader::Placement& placement) const {
    parser::lexer::Lexer lexer{file_};
    lexer.seek(static_cast<std::size_t>(placement.loc.file()->offset));
    const auto num = lexer.next_token();
    const auto gen = lexer.next_token();
    const auto keyword = lexer.next_token();
    using Kind = parser::lexer::Token::Kind;
    return num && num->kind == Kind::Integer && num->integer == placement.num && gen && gen->kind == Kind::Integer &&
           gen->integer == placement.gen && keyword && keyword->is_keyword("obj");
}

bool Update::follows_classic_table() const {
    if (complete_) {
        return std::none_of(rows_.begin(), rows_.end(), [](const auto& entry) { return entry.second.type == 2; });
    }
    parser::lexer::Lexer lexer{file_};
    lexer.seek(static_cast<std::size_t>(std::min<std::uint64_t>(prev_ + origin_, file_.size())));
    const auto token = lexer.peek_token();
    return token && token->is_keyword("xref");
}

void Update::write_table(const Dict& trailer) {
    cos::append(bytes_, "xref\n");
    each_run(rows_, [&](auto first, auto end) {
        write_decimal(first->first, bytes_);
        bytes_.push_back(' ');
        write_decimal(static_cast<std::uint64_t>(std::distance(first, end)), bytes_);
        bytes_.push_back('\n');
        for (auto it = first; it != end; ++it) {
            const Row& row = it->second;
            put_padded(bytes_, row.field2, 10);
            bytes_.push_back(' ');
            put_padded(bytes_, row.field3, 5);
            cos::append(bytes_, row.type == 0 ? " f\r\n" : " n\r\n");
        }
    });
    cos::append(bytes_, "trailer\n");
    Object(trailer).write_to(bytes_);
    bytes_.push_back('\n');
}

void Update::write_stream_section(std::uint32_t num, Dict dict) {
    std::uint64_t widest2 = 0;
    std::uint64_t widest3 = 0;
    for (const auto& [n, row] : rows_) {
        widest2 = std::max(widest2, row.field2);
        widest3 = std::max(widest3, row.field3);
    }
    const int width2 = width_of(widest2);
    const int width3 = width_of(widest3);
    Array index;
    each_run(rows_, [&](auto first, auto end) {
        index.emplace_back(static_cast<std::int64_t>(first->first));
        index.emplace_back(static_cast<std::int64_t>(std::distance(first, end)));
    });
    Bytes table;
    table.reserve(rows_.size() * static_cast<std::size_t>(1 + width2 + width3));
    for (const auto& [n, row] : rows_) {
        table.push_back(row.type);
        put_big_endian(table, row.field2, width2);
        put_big_endian(table, row.field3, width3);
    }
    Dict stream_dict = Dict{}.with("Type", Name("XRef"));
    for (auto& entry : dict) stream_dict.set(std::move(entry.key), std::move(entry.value));
    stream_dict.set("Index", std::move(index));
    stream_dict.set("W", Array{1, width2, width3});
    stream_dict.set("Filter", Name("FlateDecode"));
    write_decimal(num, bytes_);
    cos::append(bytes_, " 0 obj\n");
    serialize(Object(Stream{std::move(stream_dict), flate_encode(table)}), bytes_);
    cos::append(bytes_, "\nendobj\n");
}

std::expected<Bytes, std::string> Update::finish(const UpdateTrailer& trailer) {
    // An empty section is no section to a reader. One that repairs the
    // file (it lists every object) is never empty.
    if (rows_.empty() && !complete_) return Bytes(file_.begin(), file_.end());
    move_members_of_replaced_streams();
    if (complete_) list_every_object();
    const bool classic = follows_classic_table();

    // /Size counts the numbers in use, not those only named by references;
    // a complete section is all there is of them.
    std::uint64_t size = complete_ ? 1 : size_;
    if (!rows_.empty()) size = std::max<std::uint64_t>(size, rows_.rbegin()->first + std::uint64_t{1});
    std::uint32_t stream_num = 0;
    if (!classic) {
        const auto num = take_number();
        if (!num) return std::unexpected("object numbers exhausted");
        stream_num = *num;
        size = std::max<std::uint64_t>(size, stream_num + std::uint64_t{1});
    }

    Dict dict;
    dict.set("Size", static_cast<std::int64_t>(size));
    dict.set("Root", as_filed(trailer.root));
    if (!complete_) dict.set("Prev", static_cast<std::int64_t>(prev_));
    if (trailer.info) dict.set("Info", as_filed(*trailer.info));
    if (trailer.id != nullptr) dict.set("ID", *trailer.id);

    const std::uint64_t section_at = file_offset() - origin_;
    if (classic) {
        write_table(dict);
    } else {
        rows_[stream_num] = Row{1, section_at, 0};
        write_stream_section(stream_num, std::move(dict));
    }
    cos::append(bytes_, "startxref\n");
    write_decimal(section_at, bytes_);
    cos::append(bytes_, "\n%%EOF\n");

    Bytes out;
    out.reserve(file_.size() + bytes_.size());
    cos::append(out, file_);
    cos::append(out, bytes_);
    return out;
}

}  // namespace folivant::writer
