/*
 * Handlers the walk calls for the names dictionary, filespecs and embedded file streams. on_names
 * finds the embedded files' name tree and pushes each filespec it names. on_file_spec counts files
 * that have /EF, refuses or records them by part, fills /F, /UF and /AFRelationship, then pushes
 * the streams under /EF. on_embedded_file checks each stream's PDF/A claim and gives it a
 * /Subtype. check_count reads the count gathered by on_file_spec, so it must run after the walk.
 */
#include "pdf/edit/pdfa_rules/embedded_files.hpp"

#include <unordered_set>

#include "parser/filters/filters.hpp"
#include "parser/reader/reader.hpp"
#include "pdf/inspect/detect_pdfa.hpp"

namespace folivant::pdf::edit::pdfa_rules {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::PdfString;
using cos::object::Stream;

// PDF/A-1 wants no embedded files' name tree, not even an empty one; the
// files it names, if any, refuse the conversion.
void EmbeddedFileRules::on_names(const Dict& names, std::uint32_t holder) {
    const Object* files = names.get("EmbeddedFiles");
    if (files == nullptr) return;
    // The key is removed, but the tree is still walked so that any file it names is refused.
    if (walk_.part() == 1) walk_.remove_key(holder, names, "EmbeddedFiles");
    walk_file_tree(files, holder);
}

// The embedded files' name tree: the filespec dictionaries its nodes name.
void EmbeddedFileRules::walk_file_tree(const Object* root_value, std::uint32_t holder) {
    const Dict* root = walk_.dict_at(root_value);
    if (root == nullptr) return;
    const auto names_of = [&](const Dict& node, std::uint32_t at) {
        const Array* names = walk_.array_at(node.get("Names"));
        if (names == nullptr) return;
        const std::uint32_t names_at = walk_.holder_of(node.get("Names"), at);
        // /Names alternates key and value, so only the odd entries are filespecs: with four
        // entries, i takes 1 and 3.
        for (std::size_t i = 1; i < names->size(); i += 2) walk_.push(&(*names)[i], Role::FileSpec, names_at);
    };
    const std::uint32_t at = walk_.holder_of(root_value, holder);
    // The root is marked seen first, so that /Kids leading back to it counts as a loop.
    std::unordered_set<const Dict*> seen{root};
    names_of(*root, at);
    walk_.walk_kids(root, root->get("Kids"), at, "a name tree that contains itself", seen, names_of);
}

void EmbeddedFileRules::on_file_spec(const Object& value, std::uint32_t holder, bool whole) {
    const Dict* spec = value.dict_like();
    // A filespec without /EF points to an outside file, embeds nothing and is not counted.
    if (spec == nullptr || !spec->contains_key("EF")) return;
    ++embedded_files_;
    const std::uint8_t part = walk_.part();
    if (part == 1) {
        walk_.refuse("an embedded file (PDF/A-1 allows none)", PlanWalk::object(holder));
    } else if (part >= 3) {
        // Associated with the document through the catalog's /AF, which
        // can name only an indirect object.
        if (!whole) {
            walk_.refuse("an embedded file whose file entry (/Filespec) is not an indirect object",
                         PlanWalk::object(holder));
        } else {
            // The filespec's own number, kept for the catalog's /AF.
            walk_.plan().associated.push_back(holder);
        }
    }
    const Object* file = spec->get("F");
    const Object* unicode = spec->get("UF");
    // Each name fills in for the other. With only /UF present, /F gets a copy of it; with neither,
    // both get a fixed name.
    if (file == nullptr && unicode == nullptr) {
        walk_.set_key(holder, *spec, "F", PdfString("attachment"));
        walk_.set_key(holder, *spec, "UF", PdfString("attachment"));
    } else if (file == nullptr) {
        walk_.set_key(holder, *spec, "F", Object(*unicode));
    } else if (unicode == nullptr) {
        walk_.set_key(holder, *spec, "UF", Object(*file));
    }
    if (part >= 3 && !spec->contains_key("AFRelationship")) {
        walk_.set_key(holder, *spec, "AFRelationship", Name("Unspecified"));
    }
    // Each stream under /EF is pushed with the filespec as its holder.
    walk_.push_values(spec->get("EF"), Role::EmbeddedFile, holder);
}

void EmbeddedFileRules::on_embedded_file(const Object& value, const Dict& dict, std::uint32_t num) {
    const Stream* stream = value.as_stream();
    if (stream == nullptr) return;
    check_embedded(num, *stream);
    if (walk_.part() >= 3 && !dict.contains_key("Subtype")) {
        walk_.set_key(num, dict, "Subtype", Name("application/octet-stream"));
    }
}

// PDF/A-2 embeds only PDF/A-1 and PDF/A-2 files, plain PDF/A-4 also PDF/A-4
// files; PDF/A-3, 4e and 4f embed any file.
void EmbeddedFileRules::check_embedded(std::uint32_t num, const Stream& stream) {
    const std::uint8_t part = walk_.part();
    // Only PDF/A-2 and plain PDF/A-4 limit what may be embedded. Other levels return here, PDF/A-1
    // having refused the file already.
    if (part != 2 && walk_.level() != PdfaLevel::A4) return;
    const parser::xref::FilterChain chain = walk_.chain_of(stream);
    const auto data = parser::filters::apply_filters(stream.data, chain.names, chain.params, decode_limit);
    std::optional<std::string> claim;
    if (data) {
        // The file is parsed with an empty password. Data that cannot be decoded or parsed leaves
        // no claim, and the file is refused below.
        if (auto reader = parser::reader::PdfReader::parse_with_password(*data, {})) {
            claim = inspect::detect_pdfa(*reader);
        }
    }
    // The claim's first character is taken as its part; an empty or absent claim gives '\0', which
    // matches none.
    const char claimed_part = claim && !claim->empty() ? (*claim)[0] : '\0';
    // Here part 4 can only mean plain PDF/A-4, since 4e and 4f returned above.
    if (claimed_part == '1' || claimed_part == '2' || (claimed_part == '4' && part == 4)) return;
    walk_.refuse(part == 2 ? "an embedded file that is not PDF/A-1 or PDF/A-2"
                           : "an embedded file that is not PDF/A-1, PDF/A-2 or PDF/A-4",
                 PlanWalk::object(num));
}

void EmbeddedFileRules::check_count() {
    if (walk_.level() == PdfaLevel::A4f && embedded_files_ == 0) {
        // The empty place marks a refusal of the whole document, not of one object.
        walk_.refuse("no embedded file (PDF/A-4f needs one)", "");
    }
}

}  // namespace folivant::pdf::edit::pdfa_rules
