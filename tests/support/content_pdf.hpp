#pragma once
// One-page files around a content stream, for the tests of the content
// interpreters: objects 1 to 4 are the catalog, the page tree, the page and
// its content; the caller's extra objects follow from number 10.

#include <string>
#include <vector>

#include "support/raw_pdf.hpp"

namespace fvtest {

// A stream object's body: the dictionary entries given, /Length, the data.
inline std::string stream_body(const std::string& entries, const std::string& data) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

struct ContentPdf {
    std::string content;
    std::string resources = "<< >>";   // the page's /Resources value; empty: none
    std::string page_entries;          // more entries of the page dictionary
    std::string media_box = "[0 0 612 792]";
    std::string pages_entries;         // more entries of the page tree node
    std::vector<std::string> extra;    // objects 10, 11, ...

    std::string bytes() const {
        RawPdf pdf;
        pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + pages_entries + " >>");
        pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox " + media_box + " /Contents 4 0 R " +
                       (resources.empty() ? "" : "/Resources " + resources) + " " + page_entries + " >>");
        pdf.obj(4, stream_body("", content));
        for (std::size_t i = 0; i < extra.size(); ++i) pdf.obj(static_cast<std::uint32_t>(10 + i), extra[i]);
        pdf.table("<< /Size " + std::to_string(10 + extra.size()) + " /Root 1 0 R >>");
        return pdf.bytes;
    }
};

// A simple font whose codes A and B are 500 units wide.
inline const std::string kSimpleFont =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /Widths [500 500] >>";

// A simple font without ToUnicode map or base encoding whose /Differences
// give code 1 fi, 2 fl, 3 ff, 4 ffi, 5 germandbls, 6 uni00E4 and 7 u1F600.
inline const std::string kDifferencesFont =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Type /Encoding "
    "/Differences [1 /fi /fl /ff /ffi /germandbls /uni00E4 /u1F600] >> >>";

}  // namespace fvtest
