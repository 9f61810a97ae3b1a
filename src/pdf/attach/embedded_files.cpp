/*
 * Writes attachments into a document being built: for each one, an embedded-file stream holding
 * its bytes and a /Filespec dictionary that points to it. It then adds a catalog name tree and an
 * /AF array that both reference those specs. apply calls add_file_stream before add_filespec, so
 * each spec can take its stream's reference.
 */
#include "pdf/attach/embedded_files.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace folivant::pdf::attach {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::PdfString;
using cos::object::Reference;
using cos::object::Stream;

namespace {

// /Params records the data's byte count and the shared mod_date; /Subtype takes the MIME string as
// a name.
Reference add_file_stream(writer::Document& doc, const Attachment& a) {
    Dict params = Dict()
                      .with("Size", static_cast<std::int64_t>(a.data.size()))
                      .with("ModDate", PdfString(std::string(mod_date)));
    Dict dict = Dict()
                    .with("Type", Name("EmbeddedFile"))
                    .with("Subtype", Name(a.mime))
                    .with("Params", std::move(params));
    return doc.add(Stream{std::move(dict), a.data});
}

// /EF names the same stream under both /F and /UF; /F gets the plain PdfString of the name, while
// /UF and /Desc go through PdfString::text.
Reference add_filespec(writer::Document& doc, const Attachment& a, Reference file) {
    return doc.add(Dict()
                       .with("Type", Name("Filespec"))
                       .with("F", PdfString(a.name))
                       .with("UF", PdfString::text(a.name))
                       .with("Desc", PdfString::text(a.description))
                       .with("AFRelationship", Name(std::string(relationship_name(a.relationship))))
                       .with("EF", Dict().with("F", file).with("UF", file)));
}

}  // namespace

void apply(writer::Document& doc, Dict& catalog, std::span<const Attachment> attachments) {
    if (attachments.empty()) return;
    // Holds pointers to the attachments' names, which stay valid because the span outlives this
    // call.
    std::vector<std::pair<const std::string*, Reference>> named;
    Array af;
    named.reserve(attachments.size());
    af.reserve(attachments.size());
    for (const Attachment& a : attachments) {
        const Reference file = add_file_stream(doc, a);
        const Reference spec = add_filespec(doc, a, file);
        named.emplace_back(&a.name, spec);
        af.emplace_back(spec);
    }

    // Plain byte order (std::string compares as unsigned char); equal names
    // keep their attachment order.
    std::stable_sort(named.begin(), named.end(),
                     [](const auto& x, const auto& y) { return *x.first < *y.first; });
    // The flat name-tree array alternates key and spec. For example, names "b" then "a" give ("a",
    // spec_a, "b", spec_b).
    Array names;
    names.reserve(named.size() * 2);
    for (const auto& [name, spec] : named) {
        names.emplace_back(PdfString(*name));
        names.emplace_back(spec);
    }
    catalog.set("Names", Dict().with("EmbeddedFiles", Dict().with("Names", std::move(names))));
    // /AF keeps the attachment order, unlike the sorted name tree.
    catalog.set("AF", std::move(af));
}

}  // namespace folivant::pdf::attach
