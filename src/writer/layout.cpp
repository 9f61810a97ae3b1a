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

void write_padded(Bytes& out, std::uint64_t value, int width) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    const auto digits = static_cast<int>(end - buf);
    out.insert(out.end(), static_cast<std::size_t>(std::max(0, width - digits)), '0');
    out.insert(out.end(), buf, end);
}

int bytes_needed(std::uint64_t value) {
    int n = 0;
    while (value != 0) {
        ++n;
        value >>= 8;
    }
    return n;
}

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
        if (sink_ != nullptr && buf.size() >= spill_size) return flush();
        return ok_;
    }

    bool flush() {
        if (sink_ != nullptr && ok_ && !buf.empty()) {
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
    std::uint8_t type;
    std::uint64_t first;
    std::uint64_t second;
};


bool classic(const Body& body, HeaderVersion version, const Trailer& trailer, Output& output) {
    Bytes& out = output.buf;
    write_header(out, version, false);

    const std::size_t slots = std::size_t{body.count()} + 1;
    std::vector<std::uint64_t> offsets(slots, 0);
    for (std::uint32_t n = 1; n < slots; ++n) {
        offsets[n] = output.position();
        write_indirect(out, body, n);
        if (!output.spill()) return false;
    }

    const std::uint64_t xref_offset = output.position();
    cos::append(out, "xref\n0 ");
    write_decimal(slots, out);
    cos::append(out, "\n0000000000 65535 f\r\n");
    for (std::size_t n = 1; n < slots; ++n) {
        write_padded(out, offsets[n], 10);
        cos::append(out, " 00000 n\r\n");
    }

    Dict dict;
    dict.set("Size", static_cast<std::int64_t>(slots));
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
    const std::size_t slots = std::size_t{body.count()} + 1;
    std::vector<std::uint32_t> streams;
    std::vector<std::uint32_t> packed;
    for (std::size_t n = 1; n < slots; ++n) {
        (body.is_stream(static_cast<std::uint32_t>(n)) ? streams : packed).push_back(static_cast<std::uint32_t>(n));
    }

    const bool has_objstm = !packed.empty();
    const std::uint64_t objstm_number = slots;
    const std::uint64_t xref_number = has_objstm ? slots + 1 : slots;
    const std::uint64_t size = xref_number + 1;

    std::vector<XrefRow> rows(size, XrefRow{0, 0, 0});
    rows[0] = XrefRow{0, 0, 65535};

    Bytes& out = output.buf;
    write_header(out, version, true);

    for (const std::uint32_t n : streams) {
        rows[n] = XrefRow{1, output.position(), 0};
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
            write_decimal(data.size(), header);
            header.push_back(' ');
            body.write_object(n, data);
            data.push_back('\n');
            rows[n] = XrefRow{2, objstm_number, k};
        }
        const auto first = static_cast<std::int64_t>(header.size());
        header.insert(header.end(), data.begin(), data.end());
        Stream objstm;
        objstm.dict.set("Type", Name("ObjStm"));
        objstm.dict.set("N", static_cast<std::int64_t>(packed.size()));
        objstm.dict.set("First", first);
        objstm.dict.set("Filter", Name("FlateDecode"));
        objstm.data = flate_encode(header);
        rows[objstm_number] = XrefRow{1, output.position(), 0};
        write_indirect(out, objstm_number, Object(std::move(objstm)));
    }

    const std::uint64_t xref_offset = output.position();
    rows[xref_number] = XrefRow{1, xref_offset, 0};

    std::uint64_t max_first = 0;
    std::uint64_t max_second = 0;
    for (const XrefRow& row : rows) {
        max_first = std::max(max_first, row.first);
        max_second = std::max(max_second, row.second);
    }
    const int width_first = std::max(4, bytes_needed(max_first));
    const int width_second = std::max(2, bytes_needed(max_second));

    Bytes table;
    table.reserve(rows.size() * static_cast<std::size_t>(1 + width_first + width_second));
    for (const XrefRow& row : rows) {
        table.push_back(row.type);
        put_big_endian(table, row.first, width_first);
        put_big_endian(table, row.second, width_second);
    }

    Stream xref;
    xref.dict.set("Type", Name("XRef"));
    xref.dict.set("Size", static_cast<std::int64_t>(size));
    xref.dict.set("Root", trailer.root);
    xref.dict.set("W", Array{1, width_first, width_second});
    xref.dict.set("Index", Array{0, static_cast<std::int64_t>(size)});
    xref.dict.set("Filter", Name("FlateDecode"));
    if (trailer.info) xref.dict.set("Info", *trailer.info);
    if (trailer.id) xref.dict.set("ID", id_array(*trailer.id));
    xref.data = flate_encode(table);
    write_indirect(out, xref_number, Object(std::move(xref)));

    cos::append(out, "startxref\n");
    write_decimal(xref_offset, out);
    cos::append(out, "\n%%EOF\n");
    return output.flush();
}

}  // namespace

Bytes write_classic(const Body& body, HeaderVersion version, const Trailer& trailer) {
    Output output(nullptr);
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
