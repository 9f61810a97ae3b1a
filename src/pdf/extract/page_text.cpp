#include "pdf/extract/page_text.hpp"

#include <cmath>
#include <optional>

#include "pdf/extract/interpret.hpp"
#include "pdf/extract/operand.hpp"
#include "pdf/extract/page_source.hpp"

namespace folivant::pdf::extract {

using cos::object::Dict;
using cos::object::Object;

void show(std::string_view bytes, const FontInfo& font, std::string& out) {
    font.each_code(bytes, [&](std::uint32_t code, std::size_t) {
        if (out.size() < max_page_text) out += font.text(code);
    });
}

// The state of one content run: its own operands, current font, line-break
// hints. Nothing of it passes into a nested run or back.
class ExtractRun {
public:
    ExtractRun(TextExtractor& extractor, PageWork& work, const Dict* resources, std::string& out,
               std::uint32_t depth)
        : extractor_(extractor), work_(work), resources_(resources), out_(out), depth_(depth),
          operands_(work.operands_held) {}

    void run(cos::ByteView content, const parser::reader::StreamRole& role) {
        const bool read = interpret(
            content, color_spaces_of(work_.reader, resources_), operands_,
            [this](std::string_view op) { apply(op); },
            [this] { return out_.size() >= max_page_text || work_.reads.refused(); });
        if (!read) work_.reads.refuse(role, too_many_operands());
    }

private:
    void apply(std::string_view op) {
        if (op == "Tf") select_font();
        else if (op == "Tj") show_top();
        else if (op == "TJ") show_array();
        else if (op == "Td" || op == "TD") move_line();
        else if (op == "T*") line_feed();
        else if (op == "Tm") set_matrix();
        else if (op == "'" || op == "\"") {
            line_feed();
            show_top();
        } else if (op == "Do") draw_form();
    }

    void select_font() {
        const std::string* name = operands_.size() >= 2 ? operands_.name(1) : nullptr;
        if (name == nullptr) return;
        font_.reset();
        if (const Object* entry = work_.fonts(resources_).find(*name)) {
            font_ = extractor_.fonts_.get(work_.reader, *entry, [&](const Dict& font) {
                return FontInfo(work_.reader, font, extractor_.to_unicode_);
            });
        }
    }

    const FontInfo& font() const { return font_ != nullptr ? *font_ : extractor_.no_font(); }

    void show_top() {
        const std::string* text = operands_.string(0);
        if (text == nullptr) return;
        shown_ = true;
        show(*text, font(), out_);
    }

    void show_array() {
        const auto* items = operands_.array(0);
        if (items == nullptr) return;
        for (const Operand& item : *items) {
            if (item.is_str()) show(item.bytes, font(), out_);
            else if (item.is_num() && item.num < -100) out_.push_back(' ');
        }
        shown_ = true;
    }

    void move_line() {
        const auto ty = operands_.number(0);
        if (ty && *ty != 0 && shown_) line_feed();  // NaN counts as a move
    }

    void line_feed() {
        out_.push_back('\n');
        shown_ = false;
    }

    void set_matrix() {
        const auto f = operands_.number(0);
        if (!f) return;
        if (previous_f_ && std::fabs(*previous_f_ - *f) > 0.5 && shown_) line_feed();
        previous_f_ = *f;
    }

    void draw_form() {
        const std::string* name = operands_.name(0);
        if (name == nullptr) return;
        const auto form = work_.form(resources_, *name);
        if (!form) return;
        const auto run = work_.running.enter(*form->stream);
        if (!run) return;
        const parser::reader::StreamRole role{"form XObject", *name, form->entry};
        const cos::Bytes* data = work_.data(*form->stream, role);
        if (data == nullptr) return;
        const Object* own = form->stream->dict.get("Resources");
        const Dict* own_dict = own != nullptr ? work_.reader.resolve(*own).as_dict() : nullptr;
        out_.push_back(' ');
        if (depth_ + 1 > max_depth) return;
        extractor_.run_content(work_, *data, role, own_dict != nullptr ? own_dict : resources_, out_, depth_ + 1);
    }

    TextExtractor& extractor_;
    PageWork& work_;
    const Dict* resources_;
    std::string& out_;
    std::uint32_t depth_;
    OperandStack operands_;
    std::shared_ptr<const FontInfo> font_;
    bool shown_ = false;
    std::optional<double> previous_f_;
};

const FontInfo& TextExtractor::no_font() {
    if (no_font_ == nullptr) no_font_ = std::make_unique<const FontInfo>(FontInfo::windows_1252());
    return *no_font_;
}

void TextExtractor::run_content(PageWork& work, cos::ByteView content, const parser::reader::StreamRole& role,
                                const Dict* resources, std::string& out, std::uint32_t depth) {
    if (depth > max_depth) return;
    ExtractRun(*this, work, resources, out, depth).run(content, role);
}

std::expected<std::string, parser::reader::Refusal> TextExtractor::page_text(const Dict& page) {
    std::string out;
    if (!reads_.refused()) {
        fonts_.forget_direct();
        reads_.begin_page();
        values_.begin_page();
        PageWork work(reads_, kept_);
        run_content(work, page_content(reads_, page), content_role(page), page_resources(reader_, page), out, 0);
        annotations(work, page, out);
    }
    if (!reads_.refused() && out.size() >= max_page_text) {
        reads_.refuse({"", {}, "its text reaches the " + std::to_string(max_page_text) + " bytes one page may give", {}});
    }
    if (!reads_.refused() && out.size() > max_document_text - produced_) {
        reads_.refuse({"", {}, "with it the text of the pages passes the " + std::to_string(max_document_text) +
                                   " bytes one call may give", {}});
    }
    if (reads_.refused()) return std::unexpected(*reads_.refusal());
    produced_ += out.size();
    return out;
}

void TextExtractor::annotations(PageWork& work, const Dict& page, std::string& out) {
    const Object* annots = page.get("Annots");
    const auto* list = annots != nullptr ? reader_.resolve(*annots).as_array() : nullptr;
    if (list == nullptr) return;
    for (const Object& item : *list) {
        if (reads_.refused()) return;
        const Dict* annotation = reader_.resolve_dict(item);
        if (annotation == nullptr) continue;
        const Object* entry = normal_appearance(reader_, *annotation);
        const auto* appearance = entry != nullptr ? reader_.resolve(*entry).as_stream() : nullptr;
        if (appearance == nullptr) {
            // A field without an appearance of its own reads as its value
            // draws it.
            if (const auto drawn = values_.drawn(item, reads_)) {
                out.push_back(' ');
                run_content(work, drawn->content, {"annotation", {}, &item}, drawn->resources, out, 1);
            }
            continue;
        }
        const Object* own = appearance->dict.get("Resources");
        const Dict* resources = own != nullptr ? reader_.resolve(*own).as_dict() : nullptr;
        const auto run = work.running.enter(*appearance);
        const parser::reader::StreamRole role{"appearance stream", {}, entry};
        const cos::Bytes* data = work.data(*appearance, role);
        if (data == nullptr) continue;
        out.push_back(' ');
        run_content(work, *data, role, resources, out, 1);
    }
}

std::expected<std::string, parser::reader::Refusal> page_text(const parser::reader::PdfReader& reader,
                                                              const Dict& page) {
    return TextExtractor(reader).page_text(page);
}

}  // namespace folivant::pdf::extract
