// The whole of a new document as one file. Object numbers follow from the
// order of the writer calls below: the catalog and the page tree root,
// the fonts and images in use, the widget numbers, each page's content
// stream and dictionary, the links, then the structure tree, outline,
// form, attachments and PDF/A objects, and the information dictionary.

#include <map>
#include <set>
#include <string>

#include "cos/serialize.hpp"
#include "pdf/attach/embedded_files.hpp"
#include "pdf/document.hpp"
#include "pdf/drawable.hpp"
#include "pdf/font.hpp"
#include "pdf/form/builder.hpp"
#include "pdf/image.hpp"
#include "pdf/outline/outline.hpp"
#include "pdf/pdfa/apply.hpp"
#include "pdf/pdfa/xmp.hpp"
#include "pdf/serialize/field_text.hpp"
#include "pdf/serialize/font_usage.hpp"
#include "pdf/serialize/page_content.hpp"
#include "pdf/serialize/validate.hpp"
#include "pdf/tagtree/tree_builder.hpp"
#include "writer/document.hpp"

namespace folivant::pdf {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Null;
using cos::object::Object;
using cos::object::PdfString;
using cos::object::Reference;
using cos::object::Stream;

template <typename T>
using Result = std::expected<T, BuildError>;

using References = std::vector<Reference>;

// What each font shows, one entry per registered font. Every page is laid
// out for it and let go at once: the placed text of a whole document takes
// several times the size of the file, so a page is laid out again, the
// shapes cached, when it is written. A layout error on any page comes
// before an error in what a page shows, as when all were laid out first.
Result<std::vector<font::FontUsage>> font_usage(const Document& doc,
                                                fonts::shape::ShapeCache& shapes,
                                                bool embedded_only) {
    serialize::UsageCollector usage(doc.fonts, embedded_only);
    std::optional<BuildError> usage_error;
    for (const Page& page : doc.pages) {
        auto drawn = drawables(page, doc.fonts, doc.images.size(), shapes);
        if (!drawn) return std::unexpected(std::move(drawn.error()));
        if (usage_error) continue;
        auto added = usage.add_page(*drawn, shapes);
        if (!added) usage_error = std::move(added.error());
    }
    if (usage_error) return std::unexpected(std::move(*usage_error));
    return std::move(usage).take();
}

// The fonts that show glyphs, embedded in ascending id order.
struct EmbeddedFonts {
    text::Subsets subsets;
    // F{id} -> the Type0 font, in id order; empty when no font is embedded.
    Dict resources;
};

Result<EmbeddedFonts> embed_fonts(writer::Document& writer, const Document& doc,
                                  const std::vector<font::FontUsage>& usage,
                                  font::EmbedOptions options) {
    EmbeddedFonts out;
    for (font::FontId id = 0; id < usage.size(); ++id) {
        if (usage[id].glyphs.empty()) continue;
        auto built = font::build_font(writer, doc.fonts[id].font, usage[id], id, options);
        if (!built) return std::unexpected(BuildError{BuildError::Font{std::move(built.error())}});
        // Ids are distinct: appended without set()'s linear search for the key.
        out.resources.entries.push_back({Name("F" + std::to_string(id)), built->font});
        out.subsets.emplace(id, std::move(built->subset));
    }
    return out;
}

// Every image some page draws, written once, in ascending id order.
Result<std::map<ImageId, Reference>> embed_images(writer::Document& writer, const Document& doc) {
    std::set<ImageId> used;
    for (const Page& page : doc.pages) used.insert(page.images.begin(), page.images.end());
    // Checked before any image is written, so a bad id writes nothing.
    if (!used.empty() && *used.rbegin() >= doc.images.size()) {
        return std::unexpected(BuildError::unknown_image(*used.rbegin(), doc.images.size()));
    }
    std::map<ImageId, Reference> refs;
    for (const ImageId id : used) {
        refs.emplace_hint(refs.end(), id,
                          image::build_image(writer, doc.images[id],
                                             pdfa_forbids_transparency(doc.pdfa)));
    }
    return refs;
}

Dict page_resources(const Page& page, const EmbeddedFonts& fonts,
                    const std::map<ImageId, Reference>& images) {
    Dict resources;
    if (!fonts.resources.empty()) resources.set("Font", fonts.resources);
    if (!page.images.empty()) {
        // A page may draw very many images; their ids are distinct, so the
        // entries are appended without set()'s linear search for the key.
        Dict xobjects;
        xobjects.entries.reserve(page.images.size());
        for (const ImageId id : page.images) {
            xobjects.entries.push_back({Name("Im" + std::to_string(id)), images.at(id)});
        }
        resources.set("XObject", std::move(xobjects));
    }
    return resources;
}

Dict link_annotation(const LinkAnnot& link, std::span<const Reference> pages) {
    const auto& r = link.rect;
    Dict annot = Dict()
                     .with("Type", Name("Annot"))
                     .with("Subtype", Name("Link"))
                     .with("Rect", Array{cos::serialize::computed(r[0]), cos::serialize::computed(r[1]),
                                         cos::serialize::computed(r[2]), cos::serialize::computed(r[3])})
                     .with("F", 4)  // printed, like every annotation the builder writes
                     .with("Border", Array{0, 0, 0});
    if (const auto* uri = std::get_if<LinkTarget::Uri>(&link.target.value)) {
        annot.set("A", Dict().with("S", Name("URI")).with("URI", PdfString(uri->uri)));
    } else {
        const auto& target = std::get<LinkTarget::Page>(link.target.value);
        const Object top = target.y ? Object(cos::serialize::computed(*target.y)) : Object(Null{});
        annot.set("Dest", Array{pages[target.index], Name("XYZ"), Null{}, top, Null{}});
    }
    return annot;
}

// Adds every page's links after all pages and lists them in the page's
// /Annots, after its widgets.
void add_links(writer::Document& writer, const Document& doc, std::span<const Reference> pages) {
    for (std::size_t i = 0; i < doc.pages.size(); ++i) {
        const auto& links = doc.pages[i].links;
        if (links.empty()) continue;
        References refs;
        refs.reserve(links.size());
        for (const LinkAnnot& link : links) refs.push_back(writer.add(link_annotation(link, pages)));
        writer.patch(pages[i].num, refs);
    }
}

class Serializer {
public:
    explicit Serializer(const Document& doc)
        : doc_(doc),
          version_(pdfa_header_version(doc.pdfa, doc.version)),
          writer_(version_),
          form_(doc.fields) {}

    Result<writer::Document> run() && {
        const bool embedded_only = doc_.pdfa != PdfaLevel::None;
        auto usage = font_usage(doc_, shapes_, embedded_only);
        if (!usage) return std::unexpected(std::move(usage.error()));
        auto field_fonts = serialize::choose_field_fonts(doc_.fields, doc_.fonts, embedded_only,
                                                         shapes_, *usage);
        if (!field_fonts) return std::unexpected(std::move(field_fonts.error()));

        const Reference catalog_ref = writer_.reserve();
        const Reference tree_root = writer_.reserve();
        auto fonts = embed_fonts(writer_, doc_, *usage,
                                 {.cidset = pdfa_writes_cidset(doc_.pdfa),
                                  .bare_cff = doc_.pdfa != PdfaLevel::None &&
                                              version_ <= HeaderVersion::V1_5});
        if (!fonts) return std::unexpected(std::move(fonts.error()));
        form_style_.embedded_only = embedded_only;
        form_style_.texts = serialize::field_texts(doc_.fields, *field_fonts, doc_.fonts,
                                                   fonts->subsets, fonts->resources, shapes_);
        auto images = embed_images(writer_, doc_);
        if (!images) return std::unexpected(std::move(images.error()));
        const auto widgets = form_.reserve(writer_, doc_.pages.size());

        References page_refs;
        page_refs.reserve(doc_.pages.size());
        for (std::size_t i = 0; i < doc_.pages.size(); ++i) {
            auto page = write_page(i, *fonts, *images, widgets[i], tree_root);
            if (!page) return std::unexpected(std::move(page.error()));
            page_refs.push_back(*page);
        }
        add_links(writer_, doc_, page_refs);

        writer_.assign(tree_root, Dict()
                                      .with("Type", Name("Pages"))
                                      .with("Kids", Array(page_refs.begin(), page_refs.end()))
                                      .with("Count", static_cast<std::int64_t>(page_refs.size())));
        InfoEntries entries = doc_.info_entries();
        if (pdfa_identification(doc_.pdfa)) {
            // As the metadata can hold them, so that the two agree.
            for (InfoEntry& entry : entries) entry.value = pdfa::xmp_text(entry.value);
        }
        writer_.assign(catalog_ref, catalog(tree_root, page_refs, entries));
        writer_.root = catalog_ref;
        if (pdfa_writes_info(doc_.pdfa)) writer_.info = writer_.add(build_info(entries));
        return std::move(writer_);
    }

private:
    Result<Reference> write_page(std::size_t index, const EmbeddedFonts& fonts,
                                 const std::map<ImageId, Reference>& images,
                                 const References& widgets, Reference tree_root) {
        const Page& page = doc_.pages[index];
        // Laid out once already, without error, by font_usage().
        auto drawn = drawables(page, doc_.fonts, doc_.images.size(), shapes_);
        if (!drawn) return std::unexpected(std::move(drawn.error()));
        // The last page's size and a little more.
        const std::size_t expected = last_content_size_ + last_content_size_ / 8;
        auto content = serialize::write_page_content(*drawn, doc_.fonts, fonts.subsets, index,
                                                     doc_.tagged, shapes_, expected);
        if (!content) return std::unexpected(std::move(content.error()));
        last_content_size_ = content->bytes.size();
        // A page much smaller than the last one gives back what it did not
        // use, which costs a copy of a small stream only.
        if (content->bytes.capacity() / 2 > content->bytes.size()) content->bytes.shrink_to_fit();
        const Reference stream = writer_.add(Stream{Dict(), std::move(content->bytes)});

        Dict dict = Dict()
                        .with("Type", Name("Page"))
                        .with("Parent", tree_root)
                        .with("MediaBox", Array{0, 0, cos::serialize::computed(page.size.width),
                                                cos::serialize::computed(page.size.height)})
                        .with("Resources", page_resources(page, fonts, images))
                        .with("Contents", stream);
        if (doc_.tagged) {
            dict.set("StructParents", static_cast<std::int64_t>(index));
            dict.set("Tabs", Name("S"));
        }
        if (!widgets.empty()) dict.set("Annots", Array(widgets.begin(), widgets.end()));
        const Reference ref = writer_.add(std::move(dict));

        for (tagtree::Leaf& leaf : content->leaves) {
            leaf.page = ref;
            tree_.leaves.push_back(std::move(leaf));
        }
        return ref;
    }

    Dict catalog(Reference tree_root, std::span<const Reference> pages, const InfoEntries& entries) {
        Dict catalog = Dict().with("Type", Name("Catalog")).with("Pages", tree_root);
        if (version_ == HeaderVersion::V2_0) catalog.set("Version", Name("2.0"));
        if (doc_.tagged) {
            const Reference tree = std::move(tree_).build(writer_, pages.size());
            catalog.set("MarkInfo", Dict().with("Marked", true));
            catalog.set("StructTreeRoot", tree);
            catalog.set("Lang", PdfString("en-US"));
            catalog.set("ViewerPreferences", Dict().with("DisplayDocTitle", true));
        }
        if (!doc_.bookmarks.empty()) {
            catalog.set("Outlines", outline::build(writer_, pages, pages.size(), doc_.bookmarks));
            catalog.set("PageMode", Name("UseOutlines"));
        }
        if (!doc_.fields.empty()) {
            catalog.set("AcroForm", std::move(form_).build(writer_, pages, form_style_));
        }
        attach::apply(writer_, catalog, doc_.attachments);
        if (const auto id = pdfa_identification(doc_.pdfa)) {
            pdfa::apply(writer_, catalog, entries, id->part, id->conformance, id->revision,
                        doc_.zugferd);
        }
        return catalog;
    }

    const Document& doc_;
    HeaderVersion version_;
    writer::Document writer_;
    form::FormBuilder form_;
    form::AppearanceStyle form_style_;
    tagtree::TreeBuilder tree_;
    std::size_t last_content_size_ = 0;
    // Words are shaped to break lines, and runs to count the glyphs in use
    // and again to write them: each text once while the cache has room.
    fonts::shape::ShapeCache shapes_;
};

}  // namespace

std::expected<writer::Document, BuildError> Document::file_objects() const {
    if (auto error = serialize::validate(*this)) return std::unexpected(std::move(*error));
    return Serializer(*this).run();
}

std::expected<cos::Bytes, BuildError> Document::to_bytes() const {
    auto objects = file_objects();
    if (!objects) return std::unexpected(std::move(objects.error()));
    cos::Bytes bytes;
    bytes.reserve(objects->size_hint());
    auto written = std::move(*objects).write([&bytes](cos::ByteView piece) {
        cos::append(bytes, piece);
        return true;
    });
    if (!written) return std::unexpected(BuildError{BuildError::Write{written.error()}});
    return bytes;
}

}  // namespace folivant::pdf
