/*
 * Decides whether XMP packet data is well-formed and extracts the texts of its elements. Reader
 * walks the text once with a cursor, keeping a stack of open elements and, for each prefix, a
 * stack of the URIs bound to it. start_tag pushes an element and its declarations, and close pops
 * them in reverse order. run fixes the order of the checks: skip the byte-order mark, check the
 * encoding and characters, read the prolog, read one root element, then read what trails it.
 * xmp_texts does not use Reader: it only slices out the text between '>' and the next '<'.
 */
#include "pdf/edit/pdfa_rules/xmp_form.hpp"

#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "cos/utf8.hpp"

namespace folivant::pdf::edit::pdfa_rules {

namespace {

constexpr std::string_view rdf_namespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view xml_namespace = "http://www.w3.org/XML/1998/namespace";

// The four XML white-space characters; no other byte counts as space here.
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool name_start(unsigned char c) {
    // Any byte at or above 0x80 passes, so multi-byte UTF-8 name characters are accepted without
    // decoding; run has already checked the whole text as UTF-8.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
bool name_char(unsigned char c) { return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Characters XML allows: no C0 control but tab, line feed and return.
bool allowed_chars(std::string_view text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // For example, a form feed (0x0C) or a NUL anywhere in the packet makes the whole check
        // fail.
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return false;
    }
    return true;
}

// Used once per check, through run; it holds only a view, so the data must outlive it.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool run() {
        // The mark is skipped by moving the cursor, not by trimming the view; the checks on the
        // next line still see it, and it is valid UTF-8 with no control byte.
        if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;
        if (!cos::utf8::is_valid(text_) || !allowed_chars(text_)) return false;
        if (!misc()) return false;
        // The root must start with a tag that is not an end tag. A document type declaration also
        // fails: element then reads "<!" and finds no name after '<'.
        if (!peek("<") || peek("</")) return false;
        if (!element()) return false;
        if (!misc()) return false;
        // Only white space, comments and processing instructions may follow the root, and an
        // rdf:RDF element must have opened somewhere in the tree.
        return at_ == text_.size() && rdf_;
    }

private:
    // An open element: its name as written, for matching its end tag, and its resolved namespace
    // URI and local part, for the RDF rules.
    struct Open {
        std::string name;
        std::size_t scopes;  // namespace declarations made at it
        std::string uri;
        std::string local;
    };

    bool peek(std::string_view s) const { return text_.substr(at_).starts_with(s); }
    void skip_space() {
        while (at_ < text_.size() && space(text_[at_])) ++at_;
    }
    // On failure the cursor stays where it was; on success the name is a view into the text.
    std::optional<std::string_view> name() {
        const std::size_t start = at_;
        if (at_ >= text_.size() || !name_start(static_cast<unsigned char>(text_[at_]))) return std::nullopt;
        while (at_ < text_.size() && name_char(static_cast<unsigned char>(text_[at_]))) ++at_;
        return text_.substr(start, at_ - start);
    }
    // White space, comments and processing instructions between elements.
    bool misc() {
        while (true) {
            skip_space();
            if (peek("<!--")) {
                if (!comment()) return false;
            } else if (peek("<?")) {
                if (!instruction()) return false;
            } else {
                return true;
            }
        }
    }
    bool comment() {
        // The search starts past "<!--", and "--" inside the body is rejected, so "<!-- a--b -->"
        // fails.
        const std::size_t end = text_.find("-->", at_ + 4);
        if (end == std::string_view::npos) return false;
        if (text_.substr(at_ + 4, end - at_ - 4).find("--") != std::string_view::npos) return false;
        at_ = end + 3;
        return true;
    }
    bool instruction() {
        // Skips "<?"; a target name must follow at once, so "<? x?>" fails.
        at_ += 2;
        const auto target = name();
        if (!target) return false;
        const std::size_t end = text_.find("?>", at_);
        if (end == std::string_view::npos) return false;
        const std::string_view body = text_.substr(at_, end - at_);
        // A plain substring search of the whole body: bytes= or encoding= anywhere in an xpacket
        // instruction rejects the packet.
        if (*target == "xpacket" &&
            (body.find("bytes=") != std::string_view::npos || body.find("encoding=") != std::string_view::npos)) {
            return false;
        }
        at_ = end + 2;
        return true;
    }
    // Text up to the next markup: references the five predefined entities
    // or characters, and no "]]>".
    bool text(std::string_view chars) const {
        if (chars.find("]]>") != std::string_view::npos) return false;
        // Each '&' must reach a ';' and name one of the five predefined entities or a character
        // reference.
        for (std::size_t i = chars.find('&'); i != std::string_view::npos; i = chars.find('&', i + 1)) {
            const std::size_t end = chars.find(';', i);
            if (end == std::string_view::npos) return false;
            const std::string_view ref = chars.substr(i + 1, end - i - 1);
            if (ref == "lt" || ref == "gt" || ref == "amp" || ref == "apos" || ref == "quot") continue;
            if (!ref.starts_with('#') || ref.size() < 2) return false;
            // Only a lowercase 'x' marks hex. "&#X41;" reads as decimal with the digits "X41" and
            // fails at 'X'.
            const bool hex = ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            // At most eight digits, so the value fits in 32 bits: 0xFFFFFFFF in hex, 99999999 in
            // decimal.
            if (digits.empty() || digits.size() > 8) return false;
            std::uint32_t value = 0;
            for (const char c : digits) {
                const int d = c >= '0' && c <= '9'                 ? c - '0'
                              : hex && c >= 'a' && c <= 'f'        ? c - 'a' + 10
                              : hex && c >= 'A' && c <= 'F'        ? c - 'A' + 10
                                                                   : -1;
                if (d < 0) return false;
                value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
            }
            // XML's Char ranges: "&#x1F600;" passes, while "&#0;" or "&#xFFFE;" fails.
            const bool fine = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
                              (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
            if (!fine) return false;
        }
        return true;
    }
    // The prefix "xml" is bound without a declaration. Any other prefix takes the innermost
    // binding still open; a prefix whose scopes have all closed counts as undeclared.
    std::optional<std::string> uri_of(std::string_view prefix) const {
        if (prefix == "xml") return std::string(xml_namespace);
        const auto it = namespaces_.find(std::string(prefix));
        if (it == namespaces_.end() || it->second.empty()) return std::nullopt;
        return it->second.back();
    }
    // A start tag: its attributes, and the namespaces it declares.
    bool start_tag(bool& empty) {
        ++at_;
        const auto qname = name();
        if (!qname) return false;
        std::vector<std::pair<std::string, std::string>> attributes;
        std::set<std::string> seen;
        while (true) {
            const std::size_t before = at_;
            skip_space();
            if (peek("/>") || peek(">")) break;
            // If skip_space moved nothing and the tag has not ended, there is no space before the
            // next attribute. So a="1"b="2" fails, and so does a tag cut off at the end of the
            // text.
            if (at_ == before) return false;
            const auto key = name();
            if (!key) return false;
            skip_space();
            if (!peek("=")) return false;
            ++at_;
            skip_space();
            if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) return false;
            const char quote = text_[at_];
            const std::size_t end = text_.find(quote, at_ + 1);
            if (end == std::string_view::npos) return false;
            const std::string_view value = text_.substr(at_ + 1, end - at_ - 1);
            // Attribute values may hold no '<', and their references follow the same rules as
            // text.
            if (value.find('<') != std::string_view::npos || !text(value)) return false;
            at_ = end + 1;
            // Attributes are compared by qualified name, as written, so a repeated name fails.
            if (!seen.insert(std::string(*key)).second) return false;
            attributes.emplace_back(*key, value);
        }
        empty = peek("/>");
        at_ += empty ? 2 : 1;
        Open open{std::string(*qname), 0, {}, {}};
        // Declarations are read before any name is resolved, so an element may use a prefix it
        // declares itself. Each declaration pushes onto that prefix's stack and is recorded in
        // declared_ for close to undo.
        for (const auto& [key, value] : attributes) {
            if (key == "xmlns") {
                namespaces_[""].push_back(value);
                declared_.push_back("");
                ++open.scopes;
            } else if (key.starts_with("xmlns:")) {
                if (value.empty()) return false;
                namespaces_[key.substr(6)].push_back(value);
                declared_.push_back(key.substr(6));
                ++open.scopes;
            }
        }
        // Splits at the first colon and rejects "a:" or "a:b:c". An unprefixed attribute is in no
        // namespace and needs no lookup. An unprefixed element without a default namespace gets an
        // empty URI. A prefixed name whose prefix is undeclared fails.
        const auto resolve = [&](std::string_view qualified, bool element, std::string& uri, std::string& local) {
            const std::size_t colon = qualified.find(':');
            const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
            local = std::string(colon == std::string_view::npos ? qualified : qualified.substr(colon + 1));
            if (colon != std::string_view::npos && (local.empty() || local.find(':') != std::string::npos)) return false;
            if (prefix.empty() && !element) return true;
            const auto found = uri_of(prefix);
            if (!found) return prefix.empty();
            uri = *found;
            return true;
        };
        // Attribute names are only checked for resolving; their URIs are not kept.
        for (const auto& [key, value] : attributes) {
            if (key == "xmlns" || key.starts_with("xmlns:")) continue;
            std::string uri;
            std::string local;
            if (!resolve(key, false, uri, local)) return false;
        }
        if (!resolve(open.name, true, open.uri, open.local)) return false;
        // RDF: the root of the data model, and list items only in lists.
        const bool rdf = open.uri == rdf_namespace;
        // rdf:RDF counts at any depth, not only as the root.
        if (rdf && open.local == "RDF") rdf_ = true;
        if (rdf && open.local == "li") {
            // The stack's top is still the parent here, because this element is pushed only after
            // these checks.
            const bool in_list = !stack_.empty() && stack_.back().uri == rdf_namespace &&
                                 (stack_.back().local == "Bag" || stack_.back().local == "Seq" ||
                                  stack_.back().local == "Alt");
            if (!in_list) return false;
        }
        stack_.push_back(std::move(open));
        return true;
    }
    // Pops only the declarations the closing element made, newest first. An inner rebinding of a
    // prefix then gives way to the outer binding again.
    void close() {
        for (std::size_t i = 0; i < stack_.back().scopes; ++i) {
            namespaces_[declared_.back()].pop_back();
            declared_.pop_back();
        }
        stack_.pop_back();
    }
    // Loops instead of recursing; it ends when the root's end tag empties the stack. A
    // self-closing root never enters the loop.
    bool element() {
        bool empty = false;
        if (!start_tag(empty)) return false;
        if (empty) close();
        while (!stack_.empty()) {
            const std::size_t next = text_.find('<', at_);
            // Content with no further '<' means an element was never closed.
            if (next == std::string_view::npos) return false;
            if (!text(text_.substr(at_, next - at_))) return false;
            at_ = next;
            if (peek("<!--")) {
                if (!comment()) return false;
            } else if (peek("<![CDATA[")) {
                // A CDATA section's content is skipped without checking its references.
                const std::size_t end = text_.find("]]>", at_);
                if (end == std::string_view::npos) return false;
                at_ = end + 3;
            } else if (peek("<?")) {
                if (!instruction()) return false;
            } else if (peek("</")) {
                at_ += 2;
                const auto closing = name();
                skip_space();
                // The end tag must repeat the open element's qualified name exactly; space is
                // allowed before '>'.
                if (!closing || *closing != stack_.back().name || !peek(">")) return false;
                ++at_;
                close();
            } else if (peek("<!")) {
                // Any other "<!" inside content, such as a document type declaration, is rejected.
                return false;
            } else {
                if (!start_tag(empty)) return false;
                if (empty) close();
            }
        }
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::vector<Open> stack_;
    // Prefix to stack of bound URIs; the empty prefix holds the default namespace.
    std::map<std::string, std::vector<std::string>> namespaces_;
    // The prefixes declared by all open elements, in order, so close can pop them without
    // searching.
    std::vector<std::string> declared_;
    bool rdf_ = false;
};

}  // namespace

bool xmp_well_formed(cos::ByteView data) { return Reader(cos::as_text(data)).run(); }

// Lenient: entities are not decoded, attributes are skipped with their tags, and parsing stops at
// the first unclosed '<'. For example "<a> hi </a><b/>" gives {"hi"}.
std::vector<std::string> xmp_texts(cos::ByteView data) {
    const std::string_view text = cos::as_text(data);
    std::vector<std::string> texts;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('<', at);
        std::string_view piece = text.substr(at, open == std::string_view::npos ? std::string_view::npos : open - at);
        while (!piece.empty() && space(piece.front())) piece.remove_prefix(1);
        while (!piece.empty() && space(piece.back())) piece.remove_suffix(1);
        if (!piece.empty()) texts.emplace_back(piece);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('>', open);
        if (close == std::string_view::npos) break;
        at = close + 1;
    }
    return texts;
}

}  // namespace folivant::pdf::edit::pdfa_rules
