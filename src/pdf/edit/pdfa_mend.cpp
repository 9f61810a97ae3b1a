/*
 * Plans what PDF/A conversion must mend in a document and what refuses it, without changing the
 * document. A Planner owns one PlanWalk and one rules object per kind, each keeping a reference to
 * the walk. run first hands every stored object to the file syntax rules, then seeds the walk with
 * the catalog and the pages. It drains the walk item by item, giving each value by its role to
 * rules that push what it leads to. Checks that need the whole document (used fonts, profiles,
 * page boxes, metadata, limits) follow the walk, and the plan is moved out of it.
 */
#include "pdf/edit/pdfa_mend.hpp"

#include <algorithm>

#include "pdf/edit/pdfa_rules/actions.hpp"
#include "pdf/edit/pdfa_rules/annotations.hpp"
#include "pdf/edit/pdfa_rules/colour.hpp"
#include "pdf/edit/pdfa_rules/content.hpp"
#include "pdf/edit/pdfa_rules/embedded_files.hpp"
#include "pdf/edit/pdfa_rules/file_syntax.hpp"
#include "pdf/edit/pdfa_rules/font_agreement.hpp"
#include "pdf/edit/pdfa_rules/fonts.hpp"
#include "pdf/edit/pdfa_rules/graphics.hpp"
#include "pdf/edit/pdfa_rules/limits.hpp"
#include "pdf/edit/pdfa_rules/metadata.hpp"
#include "pdf/edit/pdfa_rules/optional_content.hpp"
#include "pdf/edit/pdfa_rules/page_boxes.hpp"
#include "pdf/edit/pdfa_rules/plan_walk.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Dict;
using cos::object::Object;
using namespace pdfa_rules;

// A page takes inherited attributes from at most this many ancestors.
constexpr int max_inherit_depth = 32;

// The document walked from its catalog and pages, each value given to the
// rules of what it is taken for; then what only the whole tells.
class Planner {
public:
    // Members are built in declaration order. That puts walk_ before every rules object that keeps
    // it, and limits_ before colour_ and content_, which also take it; reordering the fields would
    // hand them unbuilt objects.
    Planner(const EditableDoc& doc, PdfaLevel level, std::uint8_t part)
        : walk_(doc, level, part),
          limits_(walk_),
          syntax_(walk_),
          graphics_(walk_),
          colour_(walk_, limits_),
          fonts_(walk_),
          annotations_(walk_),
          actions_(walk_),
          files_(walk_),
          optional_(walk_),
          agreement_(walk_),
          content_(walk_, limits_) {
        // Each string the content shows reaches the font agreement rules with its font. The lambda
        // keeps `this`, so the Planner must stay where it was built, as plan_pdfa's temporary
        // does.
        content_.font_use().on_shown_text(
            [this](const Dict& font, std::string_view text) { agreement_.shown(font, text); });
    }

    // Callable once, on an rvalue, because the plan is moved out of the walk at the end.
    PdfaPlan run() && {
        const EditableDoc& doc = walk_.doc();
        // Every stored object, reached or not, meets the syntax rules; the other rules see only
        // what the walk reaches.
        for (const auto& [num, object] : doc.objects) syntax_.on_stored(num, object);
        if (const Object* catalog = walk_.stored(doc.root)) walk_.push_object(doc.root, *catalog, Role::Catalog);
        for (const std::uint32_t page : doc.pages) visit_page(page);
        while (const auto item = walk_.next()) read(*item);
        // Runs are scanned after the walk has added each page's run and resources; the used fonts
        // the next checks read come from this scan.
        content_.scan_runs();
        const std::vector<const Dict*> used = content_.used_fonts();
        fonts_.check_used(used);
        agreement_.check(used, content_.font_use());
        colour_.check_profiles();
        // Page boxes and optional content configurations are checked only from part 2 on.
        if (walk_.part() >= 2) {
            check_page_boxes(walk_);
            optional_.mend_configurations();
        }
        files_.check_count();
        check_metadata(walk_);
        limits_.check_saved();
        PdfaPlan& plan = walk_.plan();
        // Sorted and made distinct, as PdfaPlan promises of unembedded.
        std::sort(plan.unembedded.begin(), plan.unembedded.end());
        plan.unembedded.erase(std::unique(plan.unembedded.begin(), plan.unembedded.end()), plan.unembedded.end());
        return std::move(plan);
    }

private:
    // Colour spaces, functions and file specifications are dispatched before the dictionary test,
    // since they need not be dictionaries. Any other value that is no dictionary is skipped.
    void read(const PlanWalk::Item& item) {
        const Object& value = *item.value;
        const std::uint32_t holder = item.holder;
        if (item.role == Role::ColorSpace) return colour_.on_color_space(value, holder, item.whole);
        if (item.role == Role::Function) return colour_.on_function(value, holder, item.whole);
        if (item.role == Role::FileSpec) return files_.on_file_spec(value, holder, item.whole);
        const Dict* dict = value.dict_like();
        if (dict == nullptr) return;
        switch (item.role) {
            case Role::Catalog: return on_catalog(*dict, holder);
            case Role::Resources: return on_resources(*dict, holder);
            case Role::ExtGState: return graphics_.on_ext_gstate(*dict, holder);
            // A soft mask is read through its /G group, as a form under the same holder.
            case Role::SoftMask: return walk_.push(dict->get("G"), Role::Form, holder);
            case Role::Pattern: return graphics_.on_pattern(value, *dict, holder);
            case Role::Shading: return graphics_.on_shading(*dict, holder);
            case Role::XObject: return graphics_.on_xobject(value, *dict, holder);
            case Role::Form: return graphics_.on_form(value, *dict, holder);
            case Role::Group: return graphics_.on_group(*dict, holder);
            // The font is listed with the agreement rules before the font rules read it.
            case Role::Font:
                agreement_.listed(*dict, holder);
                return fonts_.on_font(*dict, holder);
            case Role::CIDFont: return fonts_.on_cid_font(*dict, holder);
            case Role::Descriptor: return fonts_.on_descriptor(*dict);
            case Role::Annotation: return annotations_.on_annotation(*dict, holder);
            case Role::Appearance: return annotations_.on_appearance(value, *dict, holder);
            case Role::Action: return actions_.on_action(*dict, holder);
            case Role::AcroForm: return annotations_.on_form_dictionary(*dict, holder);
            case Role::Names: return files_.on_names(*dict, holder);
            case Role::Outline: return actions_.on_outline(*dict, holder);
            case Role::EmbeddedFile: return files_.on_embedded_file(value, *dict, holder);
            case Role::OutputIntent: return colour_.on_output_intent(*dict, holder);
            case Role::ColorSpace:
            case Role::Function:
            case Role::FileSpec: return;
        }
    }

    void on_catalog(const Dict& catalog, std::uint32_t num) {
        optional_.on_catalog(catalog);
        annotations_.on_catalog(catalog);
        actions_.on_catalog(catalog, num);
        walk_.push(catalog.get("OpenAction"), Role::Action, num);
        walk_.push(catalog.get("AcroForm"), Role::AcroForm, num);
        walk_.push(catalog.get("Names"), Role::Names, num);
        walk_.push(catalog.get("Outlines"), Role::Outline, num);
        walk_.push_each(catalog.get("AF"), Role::FileSpec, num);
    }

    // A page whose stored object is no dictionary is skipped whole, contents included.
    void visit_page(std::uint32_t num) {
        const Dict* page = walk_.dict_at(walk_.stored(num));
        if (page == nullptr) return;
        check_additional_actions(walk_, *page, num);
        walk_.push_each(page->get("Annots"), Role::Annotation, num);
        walk_.push(page->get("Group"), Role::Group, num);
        walk_.push_each(page->get("AF"), Role::FileSpec, num);
        walk_.push_each(page->get("OutputIntents"), Role::OutputIntent, num);
        // The resources of the page or of the ancestor it takes them from,
        // which a save copies to the page.
        const Dict* page_resources = nullptr;
        std::uint32_t at = num;
        // Climbs /Parent references until a node holds /Resources, the nearest winning. Any of
        // these stops it with no resources: a missing or direct parent, a node that is no
        // dictionary, or max_inherit_depth steps, which also ends a loop of parents.
        for (int depth = 0; depth < max_inherit_depth; ++depth) {
            const Dict* node = walk_.dict_at(walk_.stored(at));
            if (node == nullptr) break;
            if (const Object* resources = node->get("Resources")) {
                // The holder is the node holding the dictionary. A page under a /Pages node with
                // /Resources pushes them with that node's number, not the page's.
                walk_.push(resources, Role::Resources, at);
                page_resources = walk_.dict_at(resources);
                break;
            }
            const Object* parent = node->get("Parent");
            const auto ref = parent != nullptr ? parent->as_reference() : std::nullopt;
            if (!ref) break;
            at = ref->num;
        }
        // The page's content streams are read as readers read them, one
        // after the other.
        const Object* contents = page->get("Contents");
        if (contents == nullptr) return;
        // An array of streams makes one run from its first element on. A single value makes a run
        // only when the chains find its end.
        if (const cos::object::Array* list = walk_.array_at(contents)) {
            walk_.add_run({list, 0, page_resources, true});
        } else if (const auto end = walk_.chains().end_of(contents)) {
            walk_.add_run({nullptr, *end, page_resources, true});
        }
    }

    // Resources are registered with the content rules before their entries are pushed, each
    // category's values under the role they are taken for.
    void on_resources(const Dict& resources, std::uint32_t holder) {
        content_.add_resources(resources);
        walk_.push_values(resources.get("ExtGState"), Role::ExtGState, holder);
        walk_.push_values(resources.get("ColorSpace"), Role::ColorSpace, holder);
        walk_.push_values(resources.get("Pattern"), Role::Pattern, holder);
        walk_.push_values(resources.get("Shading"), Role::Shading, holder);
        walk_.push_values(resources.get("XObject"), Role::XObject, holder);
        walk_.push_values(resources.get("Font"), Role::Font, holder);
    }

    PlanWalk walk_;
    LimitRules limits_;
    FileSyntaxRules syntax_;
    GraphicsRules graphics_;
    ColourRules colour_;
    FontRules fonts_;
    AnnotationRules annotations_;
    ActionRules actions_;
    EmbeddedFileRules files_;
    OptionalContentRules optional_;
    FontAgreementRules agreement_;
    ContentRules content_;
};

}  // namespace

// A level with no identification gets an empty plan, which refuses nothing.
PdfaPlan plan_pdfa(const EditableDoc& doc, PdfaLevel level) {
    const auto identification = pdfa_identification(level);
    if (!identification) return {};
    return Planner(doc, level, identification->part).run();
}

}  // namespace folivant::pdf::edit
