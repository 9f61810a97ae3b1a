/*
 * Writes a whole file from a Body in one of two layouts, passing the bytes through Output. Output
 * buffers them and, given a sink, hands the buffer on in pieces. classic writes the header and
 * then each object, noting its offset. It then writes a table with one subsection per run of
 * numbers, the trailer and startxref. object_streams writes the body's streams as they stand and
 * packs every other object into one compressed object stream. It then lists all of them in a
 * cross-reference stream under two numbers taken from free_numbers. Every offset comes from
 * Output::position, which counts bytes already handed on plus those still buffered, so spilling
 * never shifts an offset.
 */
#include "writer/layout.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "writer/document.hpp"
#include "writer/flate.hpp"

namespace folivant::writer {

using cos::Bytes;
using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::PdfString;
using cos::object::Stream;

namespace {

void write_header(Bytes& out, HeaderVersion version, bool object_streams) {
    switch (version) {
        case HeaderVersion::V1_4:
            // Object streams need at least version 1.5, so a 1.4 header is raised when they are
            // used; classic always passes false.
            cos::append(out, object_streams ? "%PDF-1.5" : "%PDF-1.4");
            break;
        case HeaderVersion::V1_5: cos::append(out, "%PDF-1.5"); break;
        case HeaderVersion::V1_7: cos::append(out, "%PDF-1.7"); break;
        case HeaderVersion::V2_0: cos::append(out, "%PDF-2.0"); break;
    }
    // A comment of high bytes marks the file as binary for transfer tools.
    cos::append(out, "\n%\xE2\xE3\xCF\xD3\n");
}

void write_indirect(Bytes& out, std::uint64_t number, const Object& object) {
    write_decimal(number, out);
    cos::append(out, " 0 obj\n");
    object.write_to(out);
    cos::append(out, "\nendobj\n");
}

Object id_array(const std::pair<std::string, std::string>& id) {
    return Array{PdfString(id.first, true), PdfString(id.second, true)};
}

// Left-pads with zeros to `width`; a value with more digits is written whole. Example: 1234 at
// width 10 gives "0000001234". The 24-byte buffer holds the 20 digits of any 64-bit value, which
// is why the error code is ignored.
void write_padded(Bytes& out, std::uint64_t value, int width) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    const auto digits = static_cast<int>(end - buf);
    out.insert(out.end(), static_cast<std::size_t>(std::max(0, width - digits)), '0');
    out.insert(out.end(), buf, end);
}

// Gives 0 for 0 and 2 for 0x1234; callers raise the result to their minimum width.
int bytes_needed(std::uint64_t value) {
    int n = 0;
    while (value != 0) {
        ++n;
        value >>= 8;
    }
    return n;
}

// Writes the low `width` bytes, most significant first: 0x0102 at width 4 gives 00 00 01 02.
void put_big_endian(Bytes& out, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void write_indirect(Bytes& out, const Body& body, std::uint32_t number) {
    write_decimal(number, out);
    cos::append(out, " 0 obj\n");
    body.write_object(number, out);
    cos::append(out, "\nendobj\n");
}

// The file as it is written: a buffer handed to the sink whenever it has
// grown large, or, without a sink, the whole file.
class Output {
public:
    explicit Output(const Sink* sink) : sink_(sink) {}

    Bytes buf;  // not yet handed on

    std::uint64_t position() const { return handed_ + buf.size(); }

    // False once the sink has refused a piece.
    bool spill() {
        // The buffer is handed on only once it reaches 1 MiB (spill_size), so the sink gets few
        // large pieces; without a sink the buffer just grows.
        if (sink_ != nullptr && buf.size() >= spill_size) return flush();
        return ok_;
    }

    bool flush() {
        if (sink_ != nullptr && ok_ && !buf.empty()) {
            // After a refusal ok_ stays false, so every later spill or flush hands nothing on and
            // reports false.
            ok_ = (*sink_)(buf);
            handed_ += buf.size();
            buf.clear();
        }
        return ok_;
    }

private:
    static constexpr std::size_t spill_size = std::size_t{1} << 20;
    const Sink* sink_;
    std::uint64_t handed_ = 0;
    bool ok_ = true;
};

struct XrefRow {
    std::uint32_t num;
    std::uint8_t type;
    std::uint64_t first;
    std::uint64_t second;
};

// The runs of consecutive numbers among `numbers` (ascending): first number
// and count of each.
std::vector<std::pair<std::uint32_t, std::uint32_t>> runs_of(const std::vector<std::uint32_t>& numbers) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    for (const std::uint32_t n : numbers) {
        if (!runs.empty() && runs.back().first + runs.back().second == n) {
            ++runs.back().second;
        } else {
            runs.emplace_back(n, 1);
        }
    }
    return runs;
}


bool classic(const Body& body, HeaderVersion version, const Trailer& trailer, Output& output) {
    Bytes& out = output.buf;
    write_header(out, version, false);

    // Entry 0, the head of the free list, then every object.
    std::vector<std::uint32_t> numbers = body.numbers();
    // Putting 0 first keeps `numbers` and `offsets` on the same index; offsets[0] stays 0 and is
    // never written, since entry 0 is the free head.
    numbers.insert(numbers.begin(), 0);
    std::vector<std::uint64_t> offsets(numbers.size(), 0);
    for (std::size_t i = 1; i < numbers.size(); ++i) {
        offsets[i] = output.position();
        write_indirect(out, body, numbers[i]);
        if (!output.spill()) return false;
    }

    const std::uint64_t xref_offset = output.position();
    cos::append(out, "xref\n");
    std::size_t i = 0;
    for (const auto& [first, count] : runs_of(numbers)) {
        write_decimal(first, out);
        out.push_back(' ');
        write_decimal(count, out);
        out.push_back('\n');
        // `i` walks `numbers` in step with the runs, because runs_of covers every element of
        // `numbers` in order.
        for (std::uint32_t k = 0; k < count; ++k, ++i) {
            if (numbers[i] == 0) {
                cos::append(out, "0000000000 65535 f\r\n");
                continue;
            }
            write_padded(out, offsets[i], 10);
            cos::append(out, " 00000 n\r\n");
        }
    }

    Dict dict;
    // `numbers` is ascending, so its back is the highest number; for an empty body it holds only 0
    // and /Size is 1.
    dict.set("Size", static_cast<std::int64_t>(numbers.back()) + 1);
    dict.set("Root", trailer.root);
    if (trailer.info) dict.set("Info", *trailer.info);
    if (trailer.encrypt) dict.set("Encrypt", *trailer.encrypt);
    if (trailer.id) dict.set("ID", id_array(*trailer.id));
    cos::append(out, "trailer\n");
    Object(std::move(dict)).write_to(out);
    cos::append(out, "\nstartxref\n");
    write_decimal(xref_offset, out);
    cos::append(out, "\n%%EOF\n");
    return output.flush();
}

bool object_streams(const Body& body, HeaderVersion version, const Trailer& trailer, Output& output) {
    const std::vector<std::uint32_t> numbers = body.numbers();
    std::vector<std::uint32_t> streams;
    std::vector<std::uint32_t> packed;
    for (const std::uint32_t n : numbers) (body.is_stream(n) ? streams : packed).push_back(n);

    const bool has_objstm = !packed.empty();
    // Two numbers are asked for only when there is an object stream; with one, front and back
    // coincide and objstm_number goes unused.
    const std::vector<std::uint32_t> own = body.free_numbers(has_objstm ? 2 : 1);
    const std::uint32_t objstm_number = own.front();
    const std::uint32_t xref_number = own.back();

    // One row per number in use: entry 0 and the body's objects in ascending
    // number, then the layout's own (sorted in before the table is made).
    std::vector<XrefRow> rows;
    // Three more rows than body objects: entry 0, the object stream and the cross-reference
    // stream.
    rows.reserve(numbers.size() + 3);
    rows.push_back(XrefRow{0, 0, 0, 65535});
    for (const std::uint32_t n : numbers) rows.push_back(XrefRow{n, 0, 0, 0});
    // The binary search needs `rows` sorted by number. That holds until the layout's own rows are
    // appended below, and row_of is only called before then.
    const auto row_of = [&](std::uint32_t n) -> XrefRow& {
        return *std::lower_bound(rows.begin(), rows.end(), n,
                                 [](const XrefRow& row, std::uint32_t num) { return row.num < num; });
    };

    Bytes& out = output.buf;
    write_header(out, version, true);

    for (const std::uint32_t n : streams) {
        // A type 1 row holds a byte offset; a type 2 row holds the object stream's number and the
        // member's index in it.
        row_of(n) = XrefRow{n, 1, output.position(), 0};
        write_indirect(out, body, n);
        if (!output.spill()) return false;
    }

    if (has_objstm) {
        Bytes header;
        Bytes data;
        for (std::size_t k = 0; k < packed.size(); ++k) {
            const std::uint32_t n = packed[k];
            write_decimal(n, header);
            header.push_back(' ');
            // Each offset counts from the start of the packed data; /First gives the header's
            // length, which readers add to it. Example: if object 7 comes first, the header begins
            // "7 0 ".
            write_decimal(data.size(), header);
            header.push_back(' ');
            body.write_object(n, data);
            data.push_back('\n');
            row_of(n) = XrefRow{n, 2, objstm_number, k};
        }
        const auto first = static_cast<std::int64_t>(header.size());
        header.insert(header.end(), data.begin(), data.end());
        Stream objstm;
        objstm.dict.set("Type", Name("ObjStm"));
        objstm.dict.set("N", static_cast<std::int64_t>(packed.size()));
        objstm.dict.set("First", first);
        objstm.dict.set("Filter", Name("FlateDecode"));
        // The number/offset pairs and the objects are compressed together as one stream.
        objstm.data = flate_encode(header);
        rows.push_back(XrefRow{objstm_number, 1, output.position(), 0});
        write_indirect(out, objstm_number, Object(std::move(objstm)));
    }

    const std::uint64_t xref_offset = output.position();
    rows.push_back(XrefRow{xref_number, 1, xref_offset, 0});
    // Sorting puts the layout's own numbers among the body's, so the table rows and /Index come
    // out in ascending order.
    std::sort(rows.begin(), rows.end(), [](const XrefRow& a, const XrefRow& b) { return a.num < b.num; });

    std::uint64_t max_first = 0;
    std::uint64_t max_second = 0;
    std::vector<std::uint32_t> listed;
    listed.reserve(rows.size());
    for (const XrefRow& row : rows) {
        max_first = std::max(max_first, row.first);
        max_second = std::max(max_second, row.second);
        listed.push_back(row.num);
    }
    // Widths follow the largest value, with at least 4 and 2 bytes; an offset of 70000 needs 3
    // bytes and is written in 4.
    const int width_first = std::max(4, bytes_needed(max_first));
    const int width_second = std::max(2, bytes_needed(max_second));

    Bytes table;
    table.reserve(rows.size() * static_cast<std::size_t>(1 + width_first + width_second));
    for (const XrefRow& row : rows) {
        table.push_back(row.type);
        put_big_endian(table, row.first, width_first);
        put_big_endian(table, row.second, width_second);
    }
    Array index;
    for (const auto& [first_num, count] : runs_of(listed)) {
        index.emplace_back(static_cast<std::int64_t>(first_num));
        index.emplace_back(static_cast<std::int64_t>(count));
    }

    Stream xref;
    xref.dict.set("Type", Name("XRef"));
    // After the sort, the last row has the highest number, the layout's own numbers included.
    xref.dict.set("Size", static_cast<std::int64_t>(rows.back().num) + 1);
    xref.dict.set("Root", trailer.root);
    xref.dict.set("W", Array{1, width_first, width_second});
    xref.dict.set("Index", std::move(index));
    xref.dict.set("Filter", Name("FlateDecode"));
    if (trailer.info) xref.dict.set("Info", *trailer.info);
    if (trailer.id) xref.dict.set("ID", id_array(*trailer.id));
    xref.data = flate_encode(table);
    // The stream's own row, added above, already holds xref_offset, the position at which this
    // object's header now begins.
    write_indirect(out, xref_number, Object(std::move(xref)));

    cos::append(out, "startxref\n");
    write_decimal(xref_offset, out);
    cos::append(out, "\n%%EOF\n");
    return output.flush();
}

}  // namespace

Bytes write_classic(const Body& body, HeaderVersion version, const Trailer& trailer) {
    Output output(nullptr);
    // The result is dropped because without a sink spill and flush cannot fail.
    classic(body, version, trailer, output);
    return std::move(output.buf);
}

bool write_classic(const Body& body, HeaderVersion version, const Trailer& trailer, const Sink& sink) {
    Output output(&sink);
    return classic(body, version, trailer, output);
}

Bytes write_object_streams(const Body& body, HeaderVersion version, const Trailer& trailer) {
    Output output(nullptr);
    object_streams(body, version, trailer, output);
    return std::move(output.buf);
}

bool write_object_streams(const Body& body, HeaderVersion version, const Trailer& trailer, const Sink& sink) {
    Output output(&sink);
    return object_streams(body, version, trailer, output);
}

}  // namespace folivant::writer
