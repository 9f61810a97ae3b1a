/*
 * Builds the pieces of an incremental update in the classic text form: it reads the offset after
 * the input's last startxref, writes the cross-reference section in subsections of 20-byte
 * entries, and builds a new trailer. UpdateWriter gathers the appended objects in its own buffer.
 * For each one it records an XrefEntry whose offset counts from the start of the whole file,
 * because base_ holds the input's size. write_incremental_xref later lists those entries.
 * open_update_target opens and checks the input, and highest_number gives the highest object
 * number in use.
 */
#include "pdf/sign/incremental.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace folivant::pdf::sign {

namespace {

bool is_pdf_space(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// 24 chars hold any 64-bit value, which has at most 20 digits, so to_chars cannot fail here and
// its error is not checked.
void put_decimal(cos::Bytes& out, std::uint64_t value) {
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.insert(out.end(), buf, end);
}

void put_padded(cos::Bytes& out, std::uint64_t value, std::size_t width) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    // Pads with leading zeros up to width; a value already as wide or wider is written whole. For
    // example, offset 1234 at width 10 becomes 0000001234 and generation 0 at width 5 becomes
    // 00000.
    for (std::size_t i = static_cast<std::size_t>(end - digits); i < width; ++i) out.push_back('0');
    out.insert(out.end(), digits, end);
}

// The offset in ten digits, the generation in five, "n", CR LF: 20 bytes.
void put_entry(cos::Bytes& out, const XrefEntry& entry) {
    // A reader indexes the section by the fixed 20-byte entry size; ten digits cover offsets below
    // 10^10.
    put_padded(out, entry.offset, 10);
    out.push_back(' ');
    put_padded(out, entry.gen, 5);
    cos::append(out, " n\r\n");
}

}  // namespace

std::optional<std::size_t> find_startxref(cos::ByteView data) {
    constexpr std::string_view keyword = "startxref";
    const std::string_view text = cos::as_text(data);
    // rfind takes the last occurrence, so after earlier updates the final startxref is the one
    // read; e.g. "...startxref\r\n  4711\n%%EOF" yields 4711.
    const std::size_t at = text.rfind(keyword);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t pos = at + keyword.size();
    while (pos < data.size() && is_pdf_space(data[pos])) ++pos;
    std::size_t end = pos;
    while (end < data.size() && data[end] >= '0' && data[end] <= '9') ++end;
    std::size_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + end, value);
    // end == pos rejects a keyword with no digits after it. from_chars reports result_out_of_range
    // for digits too large for size_t, which also gives none.
    if (end == pos || ec != std::errc{}) return std::nullopt;
    return value;
}

void write_incremental_xref(cos::Bytes& out, std::vector<XrefEntry> entries, std::uint32_t size,
                            cos::object::Reference root, std::size_t prev, const parser::reader::PdfReader& reader,
                            std::size_t xref_offset) {
    // Sorting by number lets each run of consecutive numbers form one subsection. stable_sort
    // keeps entries with an equal number in the order they were written.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const XrefEntry& a, const XrefEntry& b) { return a.num < b.num; });
    cos::append(out, "xref\n");
    // Each pass takes a maximal run; numbers 5, 6, 7 and 12 give the header "5 3" with three
    // entries, then "12 1" with one.
    for (std::size_t i = 0; i < entries.size();) {
        std::size_t j = i + 1;
        while (j < entries.size() && entries[j].num == entries[j - 1].num + 1) ++j;
        put_decimal(out, entries[i].num);
        out.push_back(' ');
        put_decimal(out, j - i);
        out.push_back('\n');
        for (std::size_t k = i; k < j; ++k) put_entry(out, entries[k]);
        i = j;
    }

    using cos::object::Object;
    // The trailer is built fresh rather than copied from the input, so only /Size, /Root, /Prev,
    // /Info and /ID appear in it; any other key of the input's trailer is not carried over.
    cos::object::Dict trailer;
    trailer.set("Size", Object(size));
    trailer.set("Root", root);
    trailer.set("Prev", Object(static_cast<std::uint64_t>(prev)));
    // /Info is carried only when it is a reference; a direct dictionary there is dropped.
    if (const Object* info = reader.trailer.get("Info"); info != nullptr && info->as_reference()) {
        trailer.set("Info", *info);
    }
    // /ID is copied as it stands, whatever its form.
    if (const Object* id = reader.trailer.get("ID"); id != nullptr) trailer.set("ID", *id);
    cos::append(out, "trailer\n");
    Object(std::move(trailer)).write_to(out);
    cos::append(out, "\nstartxref\n");
    put_decimal(out, xref_offset);
    cos::append(out, "\n%%EOF\n");
}

SignResult<UpdateTarget> open_update_target(cos::ByteView pdf, std::string_view refusal) {
    // Parsed with the empty password. A set security member marks an encrypted file, which is
    // refused before its catalog is looked at.
    auto opened = parser::reader::PdfReader::parse_with_password(pdf, {});
    if (!opened) return std::unexpected(SignError::parse(opened.error().message()));
    if (opened->security) return std::unexpected(SignError::structure(std::string(refusal)));
    const cos::object::Object* root_entry = opened->trailer.get("Root");
    const auto root = root_entry != nullptr ? root_entry->as_reference() : std::nullopt;
    if (!root) return std::unexpected(SignError::structure("no /Root"));
    // The catalog is looked up by number alone; root keeps the reference, generation included, for
    // the update to write.
    const cos::object::Object* catalog = opened->get(root->num);
    if (catalog == nullptr || catalog->dict_like() == nullptr) {
        return std::unexpected(SignError::structure("catalog not a dict"));
    }
    // The copy lets the caller change the catalog while the reader keeps the original.
    cos::object::Dict copy = *catalog->dict_like();
    return UpdateTarget{std::move(*opened), *root, std::move(copy)};
}

std::uint64_t highest_number(const parser::reader::PdfReader& reader, std::uint32_t catalog) {
    // The last key of reader.objects is taken as the highest loaded number.
    std::uint64_t n = reader.objects.empty() ? catalog : reader.objects.rbegin()->first;
    if (const cos::object::Object* size = reader.trailer.get("Size")) {
        const auto value = size->as_int();
        // The *value > 0 test keeps the subtraction from wrapping. For example, objects 1 to 40
        // loaded and /Size 52 give 51, while /Size 0 or a negative /Size is ignored.
        if (value && *value > 0 && static_cast<std::uint64_t>(*value) - 1 > n) {
            n = static_cast<std::uint64_t>(*value) - 1;
        }
    }
    return n;
}

// base_ is the input's size, so file_offset counts from the start of the whole file, not of the
// update.
UpdateWriter::UpdateWriter(cos::ByteView file) : base_(file.size()) {
    // An empty file gets no added line break; neither does one that ends in CR or LF.
    if (!file.empty() && file.back() != '\n' && file.back() != '\r') bytes_.push_back('\n');
}

cos::Bytes UpdateWriter::appended_to(cos::ByteView file) const {
    cos::Bytes out;
    out.reserve(file.size() + bytes_.size());
    cos::append(out, file);
    cos::append(out, bytes_);
    return out;
}

std::size_t UpdateWriter::open(cos::object::Reference ref) {
    // The entry is recorded before the header is written, so its offset is where "n g obj" starts
    // in the whole file. The value returned is instead the body's offset within bytes_ alone.
    entries_.push_back({ref.num, file_offset(), ref.gen});
    put_decimal(bytes_, ref.num);
    bytes_.push_back(' ');
    put_decimal(bytes_, ref.gen);
    cos::append(bytes_, " obj\n");
    return bytes_.size();
}

std::size_t UpdateWriter::add(cos::object::Reference ref, cos::ByteView body) {
    const std::size_t at = open(ref);
    // The body is copied byte for byte, so a caller can find its own markers in it by adding their
    // offsets to the value returned.
    cos::append(bytes_, body);
    cos::append(bytes_, "\nendobj\n");
    return at;
}

std::size_t UpdateWriter::add(cos::object::Reference ref, const cos::object::Object& object) {
    const std::size_t at = open(ref);
    object.write_to(bytes_);
    cos::append(bytes_, "\nendobj\n");
    return at;
}

}  // namespace folivant::pdf::sign
