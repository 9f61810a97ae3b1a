#pragma once
// An XMP packet read as the XML it is: its elements with their expanded
// names (namespace and local name), attributes and where each lies in the
// text, so that an edit can keep what it does not own byte for byte.
// Packets are small and simple; what XML allows beyond what packets use (a
// document type declaration, with its entities) is not read.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace folivant::pdf::pdfa {

struct XmpAttribute {
    std::string_view qname;  // as written
    std::string_view ns;     // none for an unprefixed attribute and a declaration
    std::string_view local;
    std::string_view raw;    // the whole attribute, name to closing quote
    std::string value;       // entity references resolved
    bool declaration = false;  // xmlns or xmlns:prefix
    // The prefix a declaration binds ("" for the default namespace).
    std::string_view declared_prefix() const;
    // The prefix of its name ("" without one).
    std::string_view prefix() const;
};

struct XmpElement {
    std::string_view qname;
    std::string_view ns;  // the namespace its prefix (or the default) is bound to
    std::string_view local;
    std::vector<XmpAttribute> attributes;
    std::size_t begin = 0;          // the "<" of its start tag
    std::size_t content_begin = 0;  // after the start tag
    std::size_t content_end = 0;    // the "<" of its end tag (content_begin when empty)
    std::size_t end = 0;            // after its end tag
    std::optional<std::size_t> parent;
    std::vector<std::size_t> children;  // elements, in order
    bool has_text = false;              // character data other than white space

    // The prefix of its name ("" without one: the default namespace).
    std::string_view prefix() const;
    bool is(std::string_view namespace_uri, std::string_view name) const {
        return ns == namespace_uri && local == name;
    }
    const XmpAttribute* attribute(std::string_view namespace_uri, std::string_view name) const;
};

class XmpTree {
public:
    // None when the text is not a well-formed XML document of the kind
    // packets are (UTF-8, no document type declaration, every prefix
    // declared, one root element).
    static std::optional<XmpTree> read(std::string_view text);

    std::string_view text() const { return text_; }
    const std::vector<XmpElement>& elements() const { return elements_; }
    const XmpElement& at(std::size_t index) const { return elements_[index]; }
    // The element's character data, entity references and character data
    // sections resolved; none when it holds elements.
    std::optional<std::string> simple_text(const XmpElement& element) const;

private:
    std::string_view text_;
    std::vector<XmpElement> elements_;  // in document order; the root first
    // Each namespace once, however many names are in it: what the names'
    // `ns` point into.
    std::unordered_set<std::string> namespaces_;
};

// XML character data or an attribute value with its references resolved
// (the five predefined entities and character references); none when it
// holds any other reference.
std::optional<std::string> resolve_references(std::string_view raw);

}  // namespace folivant::pdf::pdfa
