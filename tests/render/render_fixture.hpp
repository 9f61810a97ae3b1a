#pragma once
// Small hand-written pages for the renderer's tests, and the objects the
// function and colour-space tests parse.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cos/object.hpp"
#include "parser/reader/reader.hpp"
#include "render/page.hpp"
#include "support/raw_pdf.hpp"

namespace fvtest {

namespace fr = folivant::render;
using folivant::cos::object::Array;
using folivant::cos::object::Dict;
using folivant::cos::object::Name;
using folivant::cos::object::Object;
using folivant::cos::object::Stream;

struct PageSpec {
    std::string content;
    std::string resources = "<< >>";
    std::string media_box = "[0 0 100 100]";
    std::string page_entries;                // more entries of the page dictionary
    std::vector<std::string> extra_objects;  // objects 5, 6, ...
};

inline PageSpec spec(std::string content, std::string media_box = "[0 0 100 100]", std::string page_entries = "",
                     std::string resources = "<< >>", std::vector<std::string> extra_objects = {}) {
    PageSpec s;
    s.content = std::move(content);
    s.media_box = std::move(media_box);
    s.page_entries = std::move(page_entries);
    s.resources = std::move(resources);
    s.extra_objects = std::move(extra_objects);
    return s;
}

// Catalog 1, page tree 2, page 3, content 4, then the extra objects.
inline folivant::cos::Bytes page_pdf(const PageSpec& spec) {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox " + spec.media_box + " /Resources " + spec.resources +
                   " /Contents 4 0 R " + spec.page_entries + " >>");
    pdf.obj(4, "<< /Length " + std::to_string(spec.content.size()) + " >>\nstream\n" + spec.content + "\nendstream");
    std::uint32_t num = 5;
    for (const auto& body : spec.extra_objects) pdf.obj(num++, body);
    pdf.table("<< /Size " + std::to_string(num) + " /Root 1 0 R >>");
    return pdf.data();
}

inline folivant::parser::reader::PdfReader open_pdf(const folivant::cos::Bytes& bytes) {
    auto reader = folivant::parser::reader::PdfReader::parse_with_password(bytes, {});
    EXPECT_TRUE(reader.has_value());
    return std::move(*reader);
}

// The first page rendered at `scale` with no background.
inline fr::canvas::Pixmap render_spec(const PageSpec& spec, float scale = 1) {
    const auto reader = open_pdf(page_pdf(spec));
    const auto pages = reader.pages();
    fr::RenderOptions options;
    options.scale = scale;
    auto pixmap = fr::render_page(reader, pages.at(0), options);
    EXPECT_TRUE(pixmap.has_value());
    return std::move(*pixmap);
}

using Rgba = std::array<std::uint8_t, 4>;

// The colours the probes expect, and no paint at all.
inline constexpr Rgba clear{0, 0, 0, 0};
inline constexpr Rgba black{0, 0, 0, 255};
inline constexpr Rgba white{255, 255, 255, 255};
inline constexpr Rgba red{255, 0, 0, 255};
inline constexpr Rgba green{0, 255, 0, 255};
inline constexpr Rgba blue{0, 0, 255, 255};

// A pixel of a page rendered in page units (origin at the lower left).
inline Rgba at(const fr::canvas::Pixmap& pixmap, std::uint32_t x, std::uint32_t y_from_bottom) {
    return pixmap.pixel(x, pixmap.height() - 1 - y_from_bottom);
}

inline Object stream_object(Dict dict, const std::string& data) {
    return Object(Stream{std::move(dict), folivant::cos::to_bytes(data)});
}

}  // namespace fvtest
