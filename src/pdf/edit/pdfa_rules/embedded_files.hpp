#pragma once
// What PDF/A asks of embedded files: none at PDF/A-1 (not even an empty
// name tree of them); PDF/A-1 and PDF/A-2 files only at PDF/A-2, and
// PDF/A-4 files too at plain PDF/A-4; any file at PDF/A-3, 4e and 4f,
// associated with the document, of a MIME type and a relationship; at
// least one at PDF/A-4f. Each file's entry is named in /F and /UF.

#include <cstddef>
#include <cstdint>

#include "pdf/edit/pdfa_rules/plan_walk.hpp"

namespace folivant::pdf::edit::pdfa_rules {

class EmbeddedFileRules {
public:
    explicit EmbeddedFileRules(PlanWalk& walk) : walk_(walk) {}

    void on_names(const cos::object::Dict& names, std::uint32_t holder);
    void on_file_spec(const cos::object::Object& value, std::uint32_t holder, bool whole);
    void on_embedded_file(const cos::object::Object& value, const cos::object::Dict& dict, std::uint32_t num);
    // Once the walk is done.
    void check_count();

private:
    void walk_file_tree(const cos::object::Object* root_value, std::uint32_t holder);
    void check_embedded(std::uint32_t num, const cos::object::Stream& stream);

    PlanWalk& walk_;
    std::size_t embedded_files_ = 0;
};

}  // namespace folivant::pdf::edit::pdfa_rules
