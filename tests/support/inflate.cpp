/*
 * Inflates one zlib stream into a buffer that doubles as it fills. Inflater owns the z_stream so
 * that inflateEnd runs on every return path once inflateInit has succeeded.
 */
#include "support/inflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace fvtest {

namespace {

// Owns a z_stream set up for inflating.
class Inflater {
public:
    Inflater() { ok_ = inflateInit(&z_) == Z_OK; }
    ~Inflater() {
        if (ok_) inflateEnd(&z_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ok() const { return ok_; }
    z_stream& stream() { return z_; }

private:
    z_stream z_{};
    bool ok_ = false;
};

}  // namespace

std::optional<cos::Bytes> inflate(cos::ByteView data, std::size_t limit) {
    Inflater inflater;
    if (!inflater.ok()) return std::nullopt;
    z_stream& z = inflater.stream();

    cos::Bytes out;
    // A first guess; the buffer grows geometrically up to the limit.
    out.resize(std::min(limit, std::max<std::size_t>(data.size() * 4, 4096)));
    std::size_t produced = 0;
    std::size_t consumed = 0;
    for (;;) {
        if (produced == out.size()) {
            // A full buffer already at limit, with the stream not ended, means the output would
            // exceed it. A limit of 0 fails here on the first pass.
            if (out.size() >= limit) return std::nullopt;
            out.resize(std::min(limit, out.size() * 2));
        }
        const std::size_t in_chunk = std::min<std::size_t>(data.size() - consumed, UINT_MAX);
        const std::size_t out_chunk = std::min<std::size_t>(out.size() - produced, UINT_MAX);
        z.next_in = const_cast<Bytef*>(data.data() + consumed);
        z.avail_in = static_cast<uInt>(in_chunk);
        z.next_out = out.data() + produced;
        z.avail_out = static_cast<uInt>(out_chunk);
        const int rc = inflate(&z, Z_NO_FLUSH);
        consumed += in_chunk - z.avail_in;
        produced += out_chunk - z.avail_out;
        if (rc == Z_STREAM_END) break;
        // Z_BUF_ERROR with output room left means zlib could make no progress because the input
        // ran out before the stream's end.
        if (rc == Z_BUF_ERROR && z.avail_out != 0) return std::nullopt;  // input ran out
        if (rc != Z_OK && rc != Z_BUF_ERROR) return std::nullopt;
    }
    out.resize(produced);
    return out;
}

}  // namespace fvtest
