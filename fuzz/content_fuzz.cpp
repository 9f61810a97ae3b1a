// The content interpreters that read text, on arbitrary content: the bytes
// are the content of two pages whose fonts (a composite and a simple one)
// take their ToUnicode maps from the same bytes and whose form XObject runs
// them again, nested. Extraction and search, of one page and of both (the
// second reading the streams the first read), must neither crash nor hang,
// and the CMap reader must stay bounded.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "parser/reader/reader.hpp"
#include "pdf/extract/cmap.hpp"
#include "pdf/extract/page_text.hpp"
#include "pdf/find/search.hpp"

using namespace folivant;

namespace {

std::string object(int num, const std::string& body) {
    return std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
}

std::string stream(const std::string& entries, const std::string& data) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// No cross-reference table: the reader's recovery scan finds the objects.
std::string page_file(const std::string& content) {
    std::string file = "%PDF-1.7\n";
    file += object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file += object(2, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 /Resources 5 0 R >>");
    file += object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [<< /AP << /N 8 0 R >> >>] >>");
    file += object(4, stream("", content));
    file += object(5, "<< /Font << /F0 6 0 R /F1 7 0 R >> /XObject << /X 8 0 R >> >>");
    file += object(6, "<< /Subtype /Type0 /ToUnicode 4 0 R /DescendantFonts [<< /W [0 [500 600] 3 65535 250] >>] >>");
    file += object(7, "<< /Subtype /TrueType /FirstChar 32 /Widths [250 300 400] /ToUnicode 4 0 R >>");
    file += object(8, stream("/Subtype /Form /Matrix [0.5 0 0 0.5 10 10]", content));
    file += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    (void)pdf::extract::parse_cmap(cos::as_bytes(content));
    const std::string file = page_file(content);
    const auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(file), {});
    if (!reader) return 0;
    const auto pages = reader->pages();
    if (pages.empty()) return 0;
    (void)pdf::extract::page_text(*reader, pages[0]);
    std::vector<pdf::find::TextHit> hits;
    (void)pdf::find::find_on_page(*reader, pages[0], 0, "a\xC4\xB0", false, hits);
    pdf::extract::TextExtractor extractor(*reader);
    pdf::find::TextFinder finder(*reader, "a\xC4\xB0", false);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (!extractor.page_text(pages[i])) break;
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (!finder.find_on_page(pages[i], i, hits)) break;
    }
    return 0;
}
