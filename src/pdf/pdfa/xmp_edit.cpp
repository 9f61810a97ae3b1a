#include "pdf/pdfa/xmp_edit.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>

#include "pdf/pdfa/xmp.hpp"
#include "pdf/pdfa/xmp_packet.hpp"
#include "pdf/pdfa/xmp_tree.hpp"

namespace folivant::pdf::pdfa {

namespace {

constexpr std::string_view ns_xml = "http://www.w3.org/XML/1998/namespace";

// The schemas PDF/A-1 to PDF/A-3 take without an extension schema (those
// of XMP, and the PDF/A identification and extension containers).
constexpr std::array<std::string_view, 15> predefined = {
    ns_dc,
    ns_xmp,
    "http://ns.adobe.com/xap/1.0/rights/",
    "http://ns.adobe.com/xap/1.0/mm/",
    "http://ns.adobe.com/xap/1.0/bj/",
    "http://ns.adobe.com/xap/1.0/t/pg/",
    ns_pdf,
    "http://ns.adobe.com/photoshop/1.0/",
    "http://ns.adobe.com/camera-raw-settings/1.0/",
    "http://ns.adobe.com/tiff/1.0/",
    "http://ns.adobe.com/exif/1.0/",
    "http://ns.adobe.com/exif/1.0/aux/",
    ns_pdfaid,
    ns_pdfa_extension,
    // Dynamic media: from PDF/A-2 on (see known()).
    "http://ns.adobe.com/xmp/1.0/DynamicMedia/",
};

// What an attribute value holds, escaped to be written between double
// quotes.
std::string attribute_text(std::string_view value) {
    std::string out;
    for (const char c : xml(value)) {
        if (c == '"') {
            out += "&quot;";
        } else {
            out += c;
        }
    }
    return out;
}

// The packet's rdf:RDF: the root, or a child of the root x:xmpmeta.
const XmpElement* find_rdf(const XmpTree& tree) {
    const XmpElement& root = tree.at(0);
    if (root.is(ns_rdf, "RDF")) return &root;
    if (!root.is(ns_x, "xmpmeta") && !root.is(ns_x, "xapmeta")) return nullptr;
    for (const std::size_t child : root.children) {
        if (tree.at(child).is(ns_rdf, "RDF")) return &tree.at(child);
    }
    return nullptr;
}

// The namespaces the packet's extension schemas declare.
std::set<std::string> declared_schemas(const XmpTree& tree) {
    std::set<std::string> out;
    for (const XmpElement& element : tree.elements()) {
        if (element.is(ns_pdfa_schema, "namespaceURI")) {
            if (auto text = tree.simple_text(element)) out.insert(std::move(*text));
        }
        if (const XmpAttribute* a = element.attribute(ns_pdfa_schema, "namespaceURI")) out.insert(a->value);
    }
    return out;
}

class Editor {
public:
    Editor(const XmpTree& tree, const XmpElement& rdf, const XmpEdit& edit) : tree_(tree), edit_(edit) {
        // The declarations in force inside rdf:RDF, the innermost of each
        // prefix only.
        for (const XmpElement* e = &rdf; e != nullptr; e = e->parent ? &tree.at(*e->parent) : nullptr) {
            for (const XmpAttribute& a : e->attributes) {
                if (a.declaration) inherited_.try_emplace(a.declared_prefix(), &a);
            }
        }
        if (edit.part && *edit.part < 4) declared_ = declared_schemas(tree);
    }

    // The node as it is kept, on a line of its own; empty when it goes.
    std::string node(std::size_t index) const {
        const XmpElement& node = tree_.at(index);
        const bool description = node.is(ns_rdf, "Description");
        std::string attributes;
        bool holds = !description;
        for (const XmpAttribute& a : node.attributes) {
            const bool property = description && !a.declaration && a.ns != ns_rdf && a.ns != ns_xml;
            if (property && goes(a.ns, a.local)) continue;
            holds = holds || property;
            attributes += ' ';
            attributes += a.raw;
        }
        std::string content;
        if (description) {
            for (const std::size_t child : node.children) {
                const XmpElement& p = tree_.at(child);
                if (goes(p.ns, p.local)) continue;
                holds = true;
                content += tree_.text().substr(p.begin, p.end - p.begin);
            }
        } else {
            content = tree_.text().substr(node.content_begin, node.content_end - node.content_begin);
        }
        if (!holds) return {};
        for (const std::string_view prefix : relied_on(index)) {
            attributes += ' ';
            attributes += inherited_.at(prefix)->raw;
        }
        return "<" + std::string(node.qname) + attributes + ">" + content + "</" + std::string(node.qname) + ">\n";
    }

private:
    // The prefixes the node's names (its own and those inside it) take from
    // the declarations around rdf:RDF.
    std::set<std::string_view> relied_on(std::size_t index) const {
        const XmpElement& node = tree_.at(index);
        std::set<std::string_view> used;
        for (std::size_t i = index; i < tree_.elements().size() && tree_.at(i).begin < node.end; ++i) {
            const XmpElement& element = tree_.at(i);
            used.insert(element.prefix());
            for (const XmpAttribute& a : element.attributes) {
                if (!a.declaration && !a.prefix().empty()) used.insert(a.prefix());
            }
        }
        for (const XmpAttribute& a : node.attributes) {
            if (a.declaration) used.erase(a.declared_prefix());
        }
        // What the new frame declares itself needs no second declaration.
        std::erase_if(used, [&](std::string_view prefix) {
            const auto it = inherited_.find(prefix);
            return it == inherited_.end() || (prefix == "rdf" && it->second->value == ns_rdf) ||
                   (prefix == "x" && it->second->value == ns_x);
        });
        return used;
    }

    bool goes(std::string_view ns, std::string_view local) const {
        if (edit_.identification && ns == ns_pdfaid) return true;
        for (const XmpName& name : edit_.replaced) {
            if (name.ns == ns && name.local == local) return true;
        }
        return edit_.part && *edit_.part < 4 && !known(ns);
    }

    bool known(std::string_view ns) const {
        const auto end = *edit_.part >= 2 ? predefined.end() : predefined.end() - 1;
        return std::find(predefined.begin(), end, ns) != end || declared_.contains(std::string(ns));
    }

    const XmpTree& tree_;
    const XmpEdit& edit_;
    std::unordered_map<std::string_view, const XmpAttribute*> inherited_;
    std::set<std::string> declared_;
};

}  // namespace

std::optional<XmpName> entry_property(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, XmpName>, 8> properties = {{
        {"Title", {ns_dc, "title"}},
        {"Author", {ns_dc, "creator"}},
        {"Subject", {ns_dc, "description"}},
        {"Keywords", {ns_pdf, "Keywords"}},
        {"Producer", {ns_pdf, "Producer"}},
        {"Creator", {ns_xmp, "CreatorTool"}},
        {"CreationDate", {ns_xmp, "CreateDate"}},
        {"ModDate", {ns_xmp, "ModifyDate"}},
    }};
    for (const auto& [entry, name] : properties) {
        if (entry == key) return name;
    }
    return std::nullopt;
}

std::optional<std::string> edit_xmp(std::string_view packet, const XmpEdit& edit) {
    const auto tree = XmpTree::read(packet);
    if (!tree) return std::nullopt;
    const XmpElement* rdf = find_rdf(*tree);
    if (rdf == nullptr) return std::nullopt;

    // Every top-level description is about one subject: the new ones take
    // the packet's.
    std::string about;
    for (const std::size_t index : rdf->children) {
        if (const XmpAttribute* a = tree->at(index).attribute(ns_rdf, "about")) {
            about = attribute_text(a->value);
            break;
        }
    }
    std::string descriptions = edit.written ? edit.written(about) : std::string();
    // Each node takes the declarations it relies on along: a packet that
    // would grow far past its size by that (one long namespace relied on by
    // very many nodes) is not taken.
    const std::size_t allowance = descriptions.size() + 2 * packet.size() + (std::size_t{1} << 16);
    const Editor editor(*tree, *rdf, edit);
    for (const std::size_t index : rdf->children) {
        descriptions += editor.node(index);
        if (descriptions.size() > allowance) return std::nullopt;
    }
    return packet_of(descriptions);
}

}  // namespace folivant::pdf::pdfa
