#include "pdf/verify/ber.hpp"

#include <vector>

namespace folivant::pdf::verify::ber {

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);
constexpr std::uint8_t constructed_bit = 0x20;
constexpr std::uint8_t bit_string = 0x03;
// Tag numbers of more than this many bytes name nothing a signature holds.
constexpr std::size_t max_tag_bytes = 5;

struct Header {
    std::size_t tag_size = 0;
    std::size_t size = 0;    // identifier and length octets
    std::size_t length = 0;  // content octets, when definite
    bool indefinite = false;
    bool constructed = false;
    bool minimal = true;  // the length is written as DER writes it
};

// The identifier and length octets at `at`, the element's content within
// `limit`.
std::optional<Header> read_header(cos::ByteView bytes, std::size_t at, std::size_t limit) {
    if (at >= limit || limit - at < 2) return std::nullopt;
    Header h;
    const std::uint8_t first = bytes[at];
    // Tag 0 is the end-of-contents mark, which only closes an indefinite
    // length.
    if (first == 0) return std::nullopt;
    h.constructed = (first & constructed_bit) != 0;
    std::size_t p = at + 1;
    if ((first & 0x1F) == 0x1F) {
        while (p < limit && (bytes[p] & 0x80) != 0 && p - at < max_tag_bytes) ++p;
        if (p >= limit || (bytes[p] & 0x80) != 0) return std::nullopt;
        ++p;
    }
    h.tag_size = p - at;
    if (p >= limit) return std::nullopt;
    const std::uint8_t l = bytes[p++];
    if (l == 0x80) {
        if (!h.constructed) return std::nullopt;
        h.indefinite = true;
        h.minimal = false;
    } else if (l < 0x80) {
        h.length = l;
    } else {
        const std::size_t n = l & 0x7F;
        if (l == 0xFF || n > limit - p) return std::nullopt;
        for (std::size_t i = 0; i < n; ++i) {
            if (h.length > (none >> 8)) return std::nullopt;
            h.length = (h.length << 8) | bytes[p + i];
        }
        h.minimal = h.length >= 0x80 && bytes[p] != 0;
        p += n;
    }
    h.size = p - at;
    if (!h.indefinite && h.length > limit - p) return std::nullopt;
    return h;
}

// The universal types whose constructed form is a string cut into pieces:
// BIT STRING, OCTET STRING, ObjectDescriptor, the character strings and
// the two times.
bool is_string_type(std::uint8_t tag) {
    if ((tag & 0xC0) != 0) return false;
    const int number = tag & 0x1F;
    return number == 3 || number == 4 || number == 7 || number == 12 || (number >= 18 && number <= 28) ||
           number == 30;
}

std::size_t length_octets(std::size_t length) {
    std::size_t n = 1;
    if (length < 0x80) return n;
    for (; length != 0; length >>= 8) ++n;
    return n;
}

// One element as read, in input order (parents before their children).
struct Node {
    std::size_t at = 0;      // its first identifier octet
    std::size_t length = 0;  // its content octets in DER
    std::uint8_t tag_size = 0;
    std::uint8_t header_size = 0;
    bool constructed = false;
    bool joins = false;  // a constructed string, written as one primitive
    bool piece = false;  // part of such a string
    std::uint8_t unused_bits = 0;  // of a joined BIT STRING: its last piece's

    std::size_t encoded_size() const { return tag_size + length_octets(length) + length; }
};

struct Tree {
    std::vector<Node> nodes;
    std::size_t size = 0;  // input bytes taken
    bool der = true;       // those bytes are the DER form already
};

// Reads the element at the front and everything inside it; DER lengths are
// summed up as each element closes.
std::optional<Tree> parse(cos::ByteView bytes) {
    struct Frame {
        std::size_t node;
        std::size_t end;       // its content's end, or for an indefinite length the enclosing limit
        bool indefinite;
        std::size_t string;    // the joined string this node is or lies in
    };
    Tree tree;
    std::vector<Frame> stack;
    std::size_t pos = 0;
    const auto add_to_parent = [&](std::size_t size) {
        if (!stack.empty()) tree.nodes[stack.back().node].length += size;
    };
    while (true) {
        // Close every element that ends here.
        while (!stack.empty()) {
            const Frame& top = stack.back();
            if (top.indefinite) {
                if (top.end - pos < 2 || bytes[pos] != 0 || bytes[pos + 1] != 0) break;
                pos += 2;
            } else if (pos != top.end) {
                break;
            }
            const Node& closed = tree.nodes[top.node];
            stack.pop_back();
            if (!closed.piece) add_to_parent(closed.encoded_size());
        }
        if (stack.empty() && !tree.nodes.empty()) break;

        const std::size_t limit = stack.empty() ? bytes.size() : stack.back().end;
        const auto h = read_header(bytes, pos, limit);
        if (!h) return std::nullopt;
        Node node;
        node.at = pos;
        node.tag_size = static_cast<std::uint8_t>(h->tag_size);
        node.header_size = static_cast<std::uint8_t>(h->size);
        node.constructed = h->constructed;
        if (!h->minimal) tree.der = false;

        std::size_t string = stack.empty() ? none : stack.back().string;
        if (string != none) {
            // A piece of a string must be of the string's own type.
            Node& whole = tree.nodes[string];
            if ((bytes[pos] | constructed_bit) != (bytes[whole.at] | constructed_bit) || h->tag_size != 1) {
                return std::nullopt;
            }
            node.piece = true;
            if (!node.constructed) {
                std::size_t content = h->length;
                if ((bytes[pos] & 0x1F) == bit_string) {
                    // Only the last piece may leave bits unused.
                    const std::size_t first = pos + h->size;
                    if (content == 0 || bytes[first] > 7 || (content == 1 && bytes[first] != 0) ||
                        whole.unused_bits != 0) {
                        return std::nullopt;
                    }
                    whole.unused_bits = bytes[first];
                    --content;
                }
                whole.length += content;
            }
        } else if (node.constructed && h->tag_size == 1 && is_string_type(bytes[pos])) {
            node.joins = true;
            tree.der = false;
            string = tree.nodes.size();
            if ((bytes[pos] & 0x1F) == bit_string) node.length = 1;  // the unused-bits octet
        }

        if (!node.constructed) node.length = h->length;
        tree.nodes.push_back(node);
        if (node.constructed) {
            stack.push_back({tree.nodes.size() - 1, h->indefinite ? limit : pos + h->size + h->length, h->indefinite,
                             string});
            pos += h->size;
        } else {
            if (!node.piece) add_to_parent(node.encoded_size());
            pos += h->size + h->length;
        }
    }
    tree.size = pos;
    return tree;
}

void append_length(cos::Bytes& out, std::size_t length) {
    const std::size_t n = length_octets(length);
    if (n == 1) {
        out.push_back(static_cast<std::uint8_t>(length));
        return;
    }
    out.push_back(static_cast<std::uint8_t>(0x80 | (n - 1)));
    for (std::size_t i = n - 1; i-- > 0;) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
}

cos::Bytes write_der(cos::ByteView bytes, const Tree& tree) {
    cos::Bytes out;
    out.reserve(tree.nodes.front().encoded_size());
    for (const Node& node : tree.nodes) {
        const std::size_t content_at = node.at + node.header_size;
        if (node.piece) {
            if (node.constructed) continue;
            // A primitive piece's length is still the one in the input.
            const std::size_t skip = (bytes[node.at] & 0x1F) == bit_string ? 1 : 0;
            const cos::ByteView content = bytes.subspan(content_at + skip, node.length - skip);
            out.insert(out.end(), content.begin(), content.end());
            continue;
        }
        const std::size_t tag_at = out.size();
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(node.at),
                   bytes.begin() + static_cast<std::ptrdiff_t>(node.at + node.tag_size));
        if (node.joins) out[tag_at] &= static_cast<std::uint8_t>(~constructed_bit);
        append_length(out, node.length);
        if (node.joins && (bytes[node.at] & 0x1F) == bit_string) out.push_back(node.unused_bits);
        if (!node.constructed) {
            const cos::ByteView content = bytes.subspan(content_at, node.length);
            out.insert(out.end(), content.begin(), content.end());
        }
    }
    return out;
}

}  // namespace

std::optional<Span> span(cos::ByteView bytes) {
    const auto h = read_header(bytes, 0, bytes.size());
    if (!h) return std::nullopt;
    if (!h->indefinite) return Span{h->size, h->size + h->length, false};
    const auto tree = parse(bytes);
    if (!tree) return std::nullopt;
    return Span{h->size, tree->size, true};
}

std::optional<Der> to_der(cos::ByteView bytes) {
    const auto tree = parse(bytes);
    if (!tree) return std::nullopt;
    if (tree->der) return Der{tree->size, std::nullopt};
    return Der{tree->size, write_der(bytes, *tree)};
}

}  // namespace folivant::pdf::verify::ber
