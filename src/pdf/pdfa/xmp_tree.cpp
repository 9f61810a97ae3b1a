/*
 * Parses an XMP packet's XML into a flat vector of elements with namespace-resolved names. Each
 * element keeps byte offsets into the source, so callers can copy an element or its content back
 * out as written. Reader walks the text once, skips processing instructions and comments, and
 * rejects document type declarations and any text or second element outside the single root. It
 * keeps a stack of open elements and a Scope of prefix bindings that each start tag pushes and its
 * end tag pops. Elements are appended at their start tags, so a parent precedes its children and
 * each subtree is a contiguous run after its root.
 */
#include "pdf/pdfa/xmp_tree.hpp"

#include <unordered_map>

#include "cos/utf8.hpp"

namespace folivant::pdf::pdfa {

namespace {

constexpr std::string_view xml_namespace = "http://www.w3.org/XML/1998/namespace";

// The four XML whitespace characters; all_blank of empty text is true.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool all_blank(std::string_view text) {
    for (const char c : text) {
        if (!is_blank(c)) return false;
    }
    return true;
}

// The prefix of a qualified name, empty without one.
std::string_view prefix_of(std::string_view qname) {
    // Splits at the first colon: "rdf:about" gives "rdf", "about" gives "".
    const std::size_t colon = qname.find(':');
    return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

std::string_view local_of(std::string_view qname) {
    const std::size_t colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// "xmlns" declares the default namespace and "xmlns:p" the prefix p; a name such as "xmlnsx" is no
// declaration.
bool is_declaration(std::string_view qname) { return qname == "xmlns" || qname.starts_with("xmlns:"); }

// The namespaces in scope while the text is read: each prefix with the
// namespaces it was bound to, the innermost last.
class Scope {
public:
    // The xml prefix is bound from the start, so xml:lang resolves without a declaration.
    Scope() { bindings_["xml"].emplace_back(xml_namespace); }

    // Bindings stack per prefix, so a nested redeclaration shadows the outer one and unbind brings
    // that one back. The views are kept, so the URIs must outlive the Scope; start_tag passes
    // views into the reader's namespace set.
    void bind(std::string_view prefix, std::string_view uri) { bindings_[std::string(prefix)].push_back(uri); }
    void unbind(std::string_view prefix) {
        const auto it = bindings_.find(std::string(prefix));
        if (it != bindings_.end() && !it->second.empty()) it->second.pop_back();
    }
    // None for a prefix nothing binds; the default namespace may be unbound
    // (then an unprefixed name has none).
    std::optional<std::string_view> lookup(std::string_view prefix) const {
        const auto it = bindings_.find(std::string(prefix));
        if (it == bindings_.end() || it->second.empty()) {
            // An unbound default prefix yields the empty namespace rather than a failure; any
            // other unbound prefix fails.
            return prefix.empty() ? std::optional<std::string_view>(std::string_view()) : std::nullopt;
        }
        return it->second.back();
    }

private:
    std::unordered_map<std::string, std::vector<std::string_view>> bindings_;
};

// Reads the text from its start; fails on the first thing it does not take.
class Reader {
public:
    // The namespace set is filled during reading and must outlive the elements, whose namespace
    // views point into it.
    Reader(std::string_view text, std::unordered_set<std::string>& namespaces)
        : text_(text), namespaces_(namespaces) {}

    std::optional<std::vector<XmpElement>> run() {
        // These three leading bytes are skipped before parsing.
        if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
        while (pos_ < text_.size()) {
            if (!step()) return std::nullopt;
        }
        // Fails when an element is still open at the end or when the text held no element at all.
        if (!open_.empty() || elements_.empty()) return std::nullopt;
        return std::move(elements_);
    }

private:
    // The prefixes this element declared, unbound again when it closes.
    struct Open {
        std::size_t index;
        std::vector<std::string_view> declared;
    };

    // Fails when the terminator never comes, e.g. for an unterminated comment.
    bool skip_past(std::string_view end) {
        const std::size_t found = text_.find(end, pos_);
        if (found == std::string_view::npos) return false;
        pos_ = found + end.size();
        return true;
    }

    bool step() {
        if (text_[pos_] != '<') return character_data();
        const std::string_view rest = text_.substr(pos_);
        if (rest.starts_with("<?")) return skip_past("?>");
        if (rest.starts_with("<!--")) return skip_past("-->");
        if (rest.starts_with("<![CDATA[")) {
            // Character data sections are refused outside the root; inside it they only mark the
            // element as holding text.
            if (open_.empty()) return false;
            elements_[open_.back().index].has_text = true;
            return skip_past("]]>");
        }
        if (rest.starts_with("<!")) return false;  // a document type declaration
        if (rest.starts_with("</")) return end_tag();
        return start_tag();
    }

    bool character_data() {
        // Reads up to the next '<' or the end. Whitespace is allowed anywhere, but other text
        // outside every element fails. References in the text are not checked here.
        const std::size_t next = std::min(text_.find('<', pos_), text_.size());
        const std::string_view data = text_.substr(pos_, next - pos_);
        pos_ = next;
        if (all_blank(data)) return true;
        if (open_.empty()) return false;
        elements_[open_.back().index].has_text = true;
        return true;
    }

    // Stops at a blank, '/', '>', '=' or '<', and may return an empty name, which the callers
    // reject where a name is required.
    std::string_view name() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !is_blank(text_[pos_]) && text_[pos_] != '/' && text_[pos_] != '>' &&
               text_[pos_] != '=' && text_[pos_] != '<') {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    void skip_blanks() {
        while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
    }

    // The name must equal the innermost open element's qualified name exactly, prefix included.
    // E.g. "<a>x</a>" at offset 0 gives content_begin 3, content_end 4 and end 8.
    bool end_tag() {
        const std::size_t begin = pos_;
        pos_ += 2;
        const std::string_view qname = name();
        skip_blanks();
        if (open_.empty() || pos_ >= text_.size() || text_[pos_] != '>') return false;
        XmpElement& element = elements_[open_.back().index];
        if (element.qname != qname) return false;
        element.content_end = begin;
        element.end = ++pos_;
        close();
        return true;
    }

    void close() {
        for (const std::string_view prefix : open_.back().declared) scope_.unbind(prefix);
        open_.pop_back();
    }

    // Reads name = quoted value pairs until '>' or "/>". The value must close with the same quote
    // it opens with, may hold no '<', and its references must resolve. raw keeps the attribute
    // exactly as written, spacing and quotes included.
    bool attributes(XmpElement& element, bool& empty) {
        while (true) {
            skip_blanks();
            if (pos_ >= text_.size()) return false;
            if (text_[pos_] == '>') {
                ++pos_;
                return true;
            }
            if (text_.substr(pos_).starts_with("/>")) {
                pos_ += 2;
                empty = true;
                return true;
            }
            const std::size_t start = pos_;
            const std::string_view qname = name();
            skip_blanks();
            if (qname.empty() || pos_ >= text_.size() || text_[pos_] != '=') return false;
            ++pos_;
            skip_blanks();
            if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) return false;
            const std::size_t close = text_.find(text_[pos_], pos_ + 1);
            if (close == std::string_view::npos) return false;
            const std::string_view inner = text_.substr(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
            if (inner.find('<') != std::string_view::npos) return false;
            auto value = resolve_references(inner);
            if (!value) return false;
            XmpAttribute attribute;
            attribute.qname = qname;
            attribute.local = local_of(qname);
            attribute.raw = text_.substr(start, pos_ - start);
            attribute.value = std::move(*value);
            attribute.declaration = is_declaration(qname);
            element.attributes.push_back(std::move(attribute));
        }
    }

    // The element's own declarations are bound before its names are resolved, so an element may
    // use a prefix it declares itself.
    bool start_tag() {
        XmpElement element;
        element.begin = pos_;
        ++pos_;
        element.qname = name();
        if (element.qname.empty()) return false;
        bool empty = false;
        if (!attributes(element, empty)) return false;

        std::vector<std::string_view> declared;
        for (const XmpAttribute& attribute : element.attributes) {
            if (!attribute.declaration) continue;
            // The URI is stored in the namespace set, and the binding views the set's string;
            // unordered_set nodes do not move when the set grows, so the views stay valid.
            scope_.bind(attribute.declared_prefix(), *namespaces_.insert(attribute.value).first);
            declared.push_back(attribute.declared_prefix());
        }
        // A failure ends the reading: the scope need not be put back.
        auto ns = scope_.lookup(prefix_of(element.qname));
        if (!ns) return false;
        element.ns = *ns;
        element.local = local_of(element.qname);
        for (XmpAttribute& attribute : element.attributes) {
            const std::string_view prefix = prefix_of(attribute.qname);
            // An unprefixed attribute takes no namespace, whatever the default namespace is.
            if (attribute.declaration || prefix.empty()) continue;
            auto bound = scope_.lookup(prefix);
            if (!bound) return false;
            attribute.ns = *bound;
        }

        // One root element.
        if (open_.empty() && !elements_.empty()) return false;
        // The new element's index becomes a child of the innermost open element, and that element
        // its parent.
        const std::size_t index = elements_.size();
        if (!open_.empty()) {
            element.parent = open_.back().index;
            elements_[open_.back().index].children.push_back(index);
        }
        // The offsets point just past the start tag. That is final for an empty element; otherwise
        // end_tag later sets content_end and end.
        element.content_begin = pos_;
        element.content_end = pos_;
        element.end = pos_;
        elements_.push_back(std::move(element));
        open_.push_back({index, std::move(declared)});
        // An empty element closes at once, so its declarations are unbound before its siblings are
        // read.
        if (empty) close();
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::vector<XmpElement> elements_;
    std::vector<Open> open_;
    std::unordered_set<std::string>& namespaces_;
    Scope scope_;
};

}  // namespace

// Meaningful for declarations only: "xmlns" gives "" and "xmlns:dc" gives the text after its six
// characters, "dc".
std::string_view XmpAttribute::declared_prefix() const {
    return qname == "xmlns" ? std::string_view() : qname.substr(6);
}

std::string_view XmpAttribute::prefix() const { return prefix_of(qname); }

std::string_view XmpElement::prefix() const { return prefix_of(qname); }

// Matches by namespace URI and local name, so any prefix bound to the URI finds the attribute;
// declarations are never returned.
const XmpAttribute* XmpElement::attribute(std::string_view namespace_uri, std::string_view name) const {
    for (const XmpAttribute& a : attributes) {
        if (!a.declaration && a.ns == namespace_uri && a.local == name) return &a;
    }
    return nullptr;
}

// The whole text must be valid UTF-8 before parsing. Reader fills the tree's own namespace set, so
// the elements' namespace views point into the tree.
std::optional<XmpTree> XmpTree::read(std::string_view text) {
    if (!cos::utf8::is_valid(text)) return std::nullopt;
    XmpTree tree;
    auto elements = Reader(text, tree.namespaces_).run();
    if (!elements) return std::nullopt;
    tree.text_ = text;
    tree.elements_ = std::move(*elements);
    // The set's strings stay where they are when the tree moves.
    return tree;
}

// None when the element has child elements. Otherwise references are resolved and character data
// sections copied verbatim, while comments and processing instructions drop out; e.g.
// "a&amp;b<![CDATA[<c>]]>" gives "a&b<c>".
std::optional<std::string> XmpTree::simple_text(const XmpElement& element) const {
    if (!element.children.empty()) return std::nullopt;
    std::string_view rest = text_.substr(element.content_begin, element.content_end - element.content_begin);
    std::string out;
    while (!rest.empty()) {
        const std::size_t open = std::min(rest.find('<'), rest.size());
        auto part = resolve_references(rest.substr(0, open));
        if (!part) return std::nullopt;
        out += *part;
        rest.remove_prefix(open);
        if (rest.empty()) break;
        // Only character data sections, comments and processing
        // instructions remain between elements' tags.
        const bool data = rest.starts_with("<![CDATA[");
        // Anything else starting with '<' in childless content can only be a processing
        // instruction.
        const std::string_view end = data ? "]]>" : rest.starts_with("<!--") ? "-->" : "?>";
        const std::size_t start = data ? 9 : 0;
        const std::size_t close = rest.find(end, start);
        if (close == std::string_view::npos) return std::nullopt;
        if (data) out += rest.substr(start, close - start);
        rest.remove_prefix(close + end.size());
    }
    return out;
}

// Expands the five predefined entities and numeric references. A missing ';', any other named
// reference or a malformed number fails; e.g. "&#x41;&#65;" gives "AA".
std::optional<std::string> resolve_references(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const std::size_t amp = raw.find('&', pos);
        if (amp == std::string_view::npos) {
            out += raw.substr(pos);
            break;
        }
        out += raw.substr(pos, amp - pos);
        const std::size_t semi = raw.find(';', amp);
        if (semi == std::string_view::npos) return std::nullopt;
        const std::string_view ref = raw.substr(amp + 1, semi - amp - 1);
        pos = semi + 1;
        if (ref == "lt") {
            out += '<';
        } else if (ref == "gt") {
            out += '>';
        } else if (ref == "amp") {
            out += '&';
        } else if (ref == "quot") {
            out += '"';
        } else if (ref == "apos") {
            out += '\'';
        } else if (ref.size() >= 2 && ref[0] == '#') {
            // Only a lowercase 'x' marks hexadecimal: in "&#X41;" the 'X' is read as a decimal
            // digit and fails.
            const bool hex = ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            // At most eight digits keep the value within std::uint32_t: 99999999 in decimal or
            // 0xFFFFFFFF in hexadecimal.
            if (digits.empty() || digits.size() > 8) return std::nullopt;
            std::uint32_t code = 0;
            for (const char c : digits) {
                std::uint32_t digit = 0;
                if (c >= '0' && c <= '9') {
                    digit = static_cast<std::uint32_t>(c - '0');
                } else if (hex && c >= 'a' && c <= 'f') {
                    digit = static_cast<std::uint32_t>(c - 'a' + 10);
                } else if (hex && c >= 'A' && c <= 'F') {
                    digit = static_cast<std::uint32_t>(c - 'A' + 10);
                } else {
                    return std::nullopt;
                }
                code = code * (hex ? 16 : 10) + digit;
            }
            // Zero, values above U+10FFFF and surrogates are refused.
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
            cos::utf8::append_utf8(out, static_cast<char32_t>(code));
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace folivant::pdf::pdfa
