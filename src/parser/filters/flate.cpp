// FlateDecode through zlib: a zlib stream first, raw deflate as the fallback,
// both inflated incrementally into a buffer that never grows past the limit.

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "parser/filters/filters.hpp"

namespace folivant::parser::filters {

namespace {

constexpr int zlib_window = 15;   // with the two-byte header and Adler-32
constexpr int raw_window = -15;   // bare deflate data

// One zlib inflate stream, released with its owner.
class Inflater {
public:
    explicit Inflater(int window_bits) {
        ok_ = inflateInit2(&stream_, window_bits) == Z_OK;
        // The data of a stream whose only fault is its checksum are intact;
        // refusing them would lose content.
        if (ok_ && window_bits > 0) inflateValidate(&stream_, 0);
    }
    ~Inflater() {
        if (ok_) inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ok() const { return ok_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

enum class Outcome { Done, Failed, OutOfMemory, TooLarge };

struct Attempt {
    Outcome outcome = Outcome::Failed;
    cos::Bytes out;
};

// Inflates `in`, keeping at most limit + 1 bytes of output. Input that ends
// before the end-of-stream marker yields what was decoded; bytes after the
// marker are ignored.
Attempt inflate_all(cos::ByteView in, int window_bits, std::size_t limit) {
    Attempt attempt;
    Inflater inflater(window_bits);
    if (!inflater.ok()) {
        attempt.outcome = Outcome::OutOfMemory;
        return attempt;
    }
    z_stream& z = inflater.stream();
    const std::size_t cap = limit + 1;
    cos::Bytes& out = attempt.out;
    out.resize(std::min(cap, std::max<std::size_t>(4096, in.size() * 4)));
    std::size_t produced = 0;
    std::size_t consumed = 0;
    for (;;) {
        if (z.avail_in == 0 && consumed < in.size()) {
            const std::size_t chunk = std::min<std::size_t>(in.size() - consumed, UINT_MAX);
            z.next_in = const_cast<Bytef*>(in.data() + consumed);
            z.avail_in = static_cast<uInt>(chunk);
            consumed += chunk;
        }
        if (produced == out.size()) {
            if (out.size() == cap) {
                attempt.outcome = Outcome::TooLarge;
                return attempt;
            }
            out.resize(std::min(cap, out.size() * 2));
        }
        const std::size_t room = std::min<std::size_t>(out.size() - produced, UINT_MAX);
        z.next_out = out.data() + produced;
        z.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&z, Z_NO_FLUSH);
        produced += room - z.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc == Z_OK) continue;
        if (rc == Z_BUF_ERROR) {
            // No progress: either the output is full (grow it) or the input
            // is exhausted (a truncated stream: keep what came out).
            if (z.avail_out == 0) continue;
            if (z.avail_in == 0 && consumed < in.size()) continue;
            break;
        }
        attempt.outcome = rc == Z_MEM_ERROR ? Outcome::OutOfMemory : Outcome::Failed;
        return attempt;
    }
    out.resize(produced);
    attempt.outcome = produced > limit ? Outcome::TooLarge : Outcome::Done;
    return attempt;
}

error::PdfError too_large() { return error::PdfError::filter_limit("flate output exceeds size limit"); }

}  // namespace

error::Result<cos::Bytes> flate_decode(cos::ByteView data, std::size_t limit) {
    Attempt zlib = inflate_all(data, zlib_window, limit);
    if (zlib.outcome == Outcome::TooLarge) return std::unexpected(too_large());
    if (zlib.outcome == Outcome::Done && !zlib.out.empty()) return std::move(zlib.out);
    // A zlib stream that decoded to nothing may be raw deflate data whose
    // first bytes happen to pass as a zlib header; try that reading too.
    const bool zlib_empty = zlib.outcome == Outcome::Done;
    zlib.out = cos::Bytes();

    Attempt raw = inflate_all(data, raw_window, limit);
    switch (raw.outcome) {
        case Outcome::Done: return std::move(raw.out);
        case Outcome::TooLarge: return std::unexpected(too_large());
        case Outcome::OutOfMemory: return std::unexpected(error::PdfError::filter("flate: out of memory"));
        case Outcome::Failed: break;
    }
    // A well-formed zlib stream of empty content (as writers make for empty
    // pages) is empty data, not a corrupt stream.
    if (zlib_empty) return cos::Bytes();
    return std::unexpected(error::PdfError::filter("flate: corrupt deflate stream"));
}

}  // namespace folivant::parser::filters
