// Arrays and dictionaries nested deep in what a page's readers read (the
// operands of any operator, an inline image's dictionary, an annotation's
// appearance) and forms nested as deep as they are followed: text
// extraction, search, rendering and redaction answer as they do on the
// same page nested shallowly, on a host thread of 256 KiB too.

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "folivant.h"
#include "pdf/extract/operand.hpp"
#include "pdf/extract/page_work.hpp"
#include "support/content_pdf.hpp"

namespace {

using fvtest::ContentPdf;

// Deep enough to have overflowed the small stack (and an 8 MB one at about
// ten times as deep) when nesting was followed by recursion. Sanitized
// builds take several times the stack for each frame, and the time.
#ifdef __SANITIZE_ADDRESS__
constexpr int deep = 20'000;
constexpr std::size_t small_stack = std::size_t{4} << 20;
#else
constexpr int deep = 100'000;
constexpr std::size_t small_stack = std::size_t{256} << 10;
#endif

std::string last() {
    const char* m = pdf_last_error_message();
    return m ? m : "<none>";
}

const std::uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

std::string arrays(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

std::string dictionaries(int levels) {
    std::string out;
    for (int i = 0; i < levels; ++i) out += "<</A ";
    out += "1";
    for (int i = 0; i < levels; ++i) out += ">>";
    return out;
}

// One answer of an export: its status, then its output or its message.
struct Answer {
    std::int32_t status = -1;
    std::string text;
    bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Answer& a) {
    return os << a.status << ": " << a.text.substr(0, 200);
}

Answer answer(std::int32_t status, std::uint8_t* out, std::size_t len) {
    if (status != 0) return {status, last()};
    Answer a{status, std::string(reinterpret_cast<const char*>(out), len)};
    pdf_buffer_free(out, len);
    return a;
}

Answer extracted(const std::string& file) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    const std::int32_t status = pdf_extract_text(bytes_of(file), file.size(), &out, &len);
    return answer(status, out, len);
}

// What each reader answers for the file; a redaction's answer is the text
// of the file it saves.
struct Answers {
    Answer text, page_text, search, render, redaction;
    bool operator==(const Answers&) const = default;
};

Answers answers(const std::string& file) {
    Answers a;
    a.text = extracted(file);
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    std::int32_t status = pdf_extract_page_text(bytes_of(file), file.size(), 0, &out, &len);
    a.page_text = answer(status, out, len);
    status = pdf_find_text_json(bytes_of(file), file.size(), "Visible", 1, &out, &len);
    a.search = answer(status, out, len);
    status = pdf_render_page_to_png(bytes_of(file), file.size(), 0, 36, &out, &len);
    a.render = answer(status, out, len);

    const std::unique_ptr<PdfEditable, void (*)(PdfEditable*)> doc(pdf_editable_load(bytes_of(file), file.size()),
                                                                    pdf_editable_free);
    const double rect[] = {72, 690, 90, 720};  // the V of Visible
    status = doc ? pdf_editable_redact(doc.get(), 0, rect, 1, nullptr) : -1;
    if (status == 0) status = pdf_editable_to_bytes(doc.get(), &out, &len);
    a.redaction = answer(status, out, len);
    if (status == 0) a.redaction = extracted(a.redaction.text);
    return a;
}

Answers answers_on_small_stack(const std::string& file) {
    struct Job {
        const std::string* file;
        Answers result;
    } job{&file, {}};
    const auto body = [](void* arg) -> void* {
        auto* j = static_cast<Job*>(arg);
        j->result = answers(*j->file);
        return nullptr;
    };
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, small_stack);
    pthread_t thread;
    EXPECT_EQ(pthread_create(&thread, &attr, body, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    return job.result;
}

const std::string page_text = "0 0 1 rg 100 600 50 50 re f BT /F1 24 Tf 72 700 Td (Visible) Tj ET\n";

// A page that shows "Visible" and holds one shape nested `levels` deep.
// Redaction refuses some by name at either depth (every inline image) or
// deep only (the keys of nested dictionaries are operands it holds, past
// the most it holds for one operator).
struct Shape {
    const char* name;
    std::function<ContentPdf(int levels)> page;
    const char* refused = nullptr;
    bool refused_shallow = false;
};

ContentPdf with(const std::string& content, std::vector<std::string> more = {}) {
    ContentPdf pdf;
    pdf.content = page_text + content;
    pdf.resources = "<< /Font << /F1 10 0 R >> >>";
    pdf.extra = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    pdf.extra.insert(pdf.extra.end(), more.begin(), more.end());
    return pdf;
}

const std::vector<Shape> shapes = {
    {"a TJ array", [](int n) { return with("BT /F1 24 Tf 72 650 Td [(Nest) " + arrays(n) + " (ed)] TJ ET"); }},
    {"an operand without operator", [](int n) { return with(arrays(n) + " n"); }},
    {"array closes without opens", [](int n) { return with("1 " + std::string(n, ']') + " n"); }},
    {"a dictionary", [](int n) { return with("/Span " + dictionaries(n) + " BDC EMC"); },
     deep > static_cast<int>(folivant::pdf::extract::OperandStack::max_operands) ? "65536 operands" : nullptr},
    {"an inline image's dictionary",
     [](int n) { return with("q 50 0 0 50 300 300 cm BI /W 1 /H 1 /BPC 8 /CS /G /D " + arrays(n) + " ID \x80 EI Q"); },
     "inline image", true},
    {"an inline image's decode parameters",
     [](int n) {
         const std::string flate("x\x9c\x6b\x00\x00\x00\x81\x00\x81", 9);  // one sample, 0x80
         return with("q 50 0 0 50 300 300 cm BI /W 1 /H 1 /BPC 8 /CS /G /F /Fl /DP " + dictionaries(n) + " ID " +
                     flate + " EI Q");
     },
     "inline image", true},
    {"a dash array", [](int n) { return with("q " + arrays(n) + " 0 d 4 w 300 100 m 500 100 l S Q"); }},
    {"a property list", [](int n) { return with("/Span << /ActualText " + arrays(n) + " >> BDC EMC"); }},
    {"an appearance stream",
     [](int n) {
         ContentPdf pdf = with("", {"<< /Type /Annot /Subtype /Stamp /Rect [300 300 400 350] /AP << /N 12 0 R >> >>",
                                    fvtest::stream_body("/Type /XObject /Subtype /Form /BBox [0 0 100 50] "
                                                        "/Resources << /Font << /F1 10 0 R >> >>",
                                                        "BT /F1 12 Tf 5 5 Td [(Stamp) " + arrays(n) + "] TJ ET")});
         pdf.page_entries = "/Annots [11 0 R]";
         return pdf;
     }},
};

TEST(ContentNesting, DeepNestingAnswersAsShallowNestingDoes) {
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::string file = shape.page(deep).bytes();
        const Answers got = answers(file);
        EXPECT_EQ(got, answers_on_small_stack(file));
        Answers shallow = answers(shape.page(2).bytes());
        if (shape.refused != nullptr && !shape.refused_shallow) shallow.redaction = got.redaction;
        EXPECT_EQ(got, shallow);

        EXPECT_EQ(got.text.status, 0) << got.text;
        EXPECT_NE(got.text.text.find("Visible"), std::string::npos) << got.text;
        EXPECT_NE(got.search.text.find("\"text\":\"Visible\""), std::string::npos) << got.search;
        EXPECT_EQ(got.render.status, 0) << got.render;
        if (shape.refused != nullptr) {
            EXPECT_EQ(got.redaction.status, PDF_STATUS_REDACT);
            EXPECT_NE(got.redaction.text.find(shape.refused), std::string::npos) << got.redaction;
        } else {
            // The V went, the rest stayed.
            EXPECT_NE(got.redaction.text.find("sible"), std::string::npos) << got.redaction;
            EXPECT_EQ(got.redaction.text.find("Visible"), std::string::npos) << got.redaction;
        }
    }
}

// Forms nest by recursion, bounded: the deepest chain followed fits the
// small stack too.
TEST(ContentNesting, FormsNestedAsDeepAsFollowedFitASmallStack) {
    const int forms = static_cast<int>(folivant::pdf::extract::max_depth);
    ContentPdf pdf;
    pdf.content = "/F Do";
    pdf.resources = "<< /XObject << /F 10 0 R >> >>";
    for (int i = 0; i < forms; ++i) {
        const bool leaf = i + 1 == forms;
        const std::string resources = leaf ? "<< /Font << /F1 " + std::to_string(10 + forms) + " 0 R >> >>"
                                           : "<< /XObject << /F " + std::to_string(11 + i) + " 0 R >> >>";
        pdf.extra.push_back(fvtest::stream_body("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources " +
                                                    resources,
                                                leaf ? "BT /F1 24 Tf 72 700 Td (Visible) Tj ET" : "/F Do"));
    }
    pdf.extra.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const Answers got = answers_on_small_stack(pdf.bytes());
    EXPECT_EQ(got, answers(pdf.bytes()));
    EXPECT_NE(got.text.text.find("Visible"), std::string::npos) << got.text;
    EXPECT_NE(got.search.text.find("\"text\":\"Visible\""), std::string::npos) << got.search;
    EXPECT_EQ(got.render.status, 0) << got.render;
}

}  // namespace
