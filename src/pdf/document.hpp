#pragma once
// A new document under construction. Filling it only collects: pages with
// their items and links, and the document's fonts, images, form fields,
// bookmarks, attachments, information and conformance settings. Nothing is
// laid out, numbered or checked until it is serialised, so fonts, images
// and fields may be added after the pages that use them.

#include <expected>
#include <optional>
#include <vector>

#include "cos/header_version.hpp"
#include "cos/object.hpp"
#include "images/image.hpp"
#include "pdf/attachment.hpp"
#include "pdf/build_error.hpp"
#include "pdf/form/field.hpp"
#include "pdf/info.hpp"
#include "pdf/outline/bookmark.hpp"
#include "pdf/page.hpp"
#include "pdf/pdfa/zugferd_xmp.hpp"
#include "pdf/pdfa_level.hpp"
#include "pdf/registered_font.hpp"
#include "writer/document.hpp"

namespace folivant::pdf {

// A4 portrait, in points.
inline constexpr Size default_page_size{595.276, 841.89};

struct Document {
    std::vector<Page> pages;                   // index = page index
    std::vector<font::RegisteredFont> fonts;   // index = font id, resource F{id}
    std::vector<images::Image> images;         // index = image id, resource Im{id}
    std::vector<Attachment> attachments;       // embedded files
    std::vector<form::FormField> fields;       // widgets go to their pages' /Annots
    std::vector<outline::Bookmark> bookmarks;  // the outline's top level
    Info info;
    std::optional<pdfa::ZugferdXmp> zugferd;   // used only with a PDF/A level
    Size default_size = default_page_size;     // for pages made by add_page
    // Marked content, structure tree, MarkInfo, Lang, ViewerPreferences and
    // StructParents.
    bool tagged = false;
    HeaderVersion version = HeaderVersion::V1_7;  // unless the level overrides it
    PdfaLevel pdfa = PdfaLevel::None;

    // A page of the current default size; returned for further calls. The
    // reference holds until the next page is added.
    Page& add_page();
    Page& add_page_sized(double width, double height);
    // Returns the new image's id.
    ImageId add_image(images::Image image);
    Document& add_bookmark(outline::Bookmark bookmark);
    // Replaces all five texts; an absent one clears an earlier one.
    void set_info(Info new_info);

    // Title, Author, Subject and Keywords when present, then Creator and
    // the fixed Producer.
    InfoEntries info_entries() const;
    // The information dictionary of those entries.
    cos::object::Dict build_info() const;

    // The whole document as a file. Validates, lays out paragraphs, embeds
    // the fonts and images in use and writes every object; changes nothing,
    // so it can be called again and gives the same bytes.
    std::expected<cos::Bytes, BuildError> to_bytes() const;
    // The same checks and work, up to the numbered objects of the file, not
    // yet written: the caller writes them where the file goes, so that the
    // file need not be held whole.
    std::expected<writer::Document, BuildError> file_objects() const;
};

}  // namespace folivant::pdf
