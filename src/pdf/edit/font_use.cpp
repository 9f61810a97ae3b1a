#include "pdf/edit/font_use.hpp"

#include <algorithm>

#include "pdf/find/font_in_force.hpp"

namespace folivant::pdf::edit {

using cos::object::Dict;
using cos::object::Object;

void FontUse::add_resources(const Dict& resources) {
    if (listed_.contains(&resources)) return;
    Listed& listed = listed_[&resources];
    if (const Dict* fonts = chains_.dict(resources.get("Font"))) {
        for (const auto& [key, value] : *fonts) {
            const Dict* font = chains_.dict(&value);
            if (font == nullptr) continue;
            const std::uint32_t id = font_id(*font);
            const std::uint32_t name = name_id(key.text);
            listed.fonts[name].push_back(id);
            names_[name].fonts.push_back(id);
            listed.all.push_back(id);
        }
    }
    const Dict* states = chains_.dict(resources.get("ExtGState"));
    if (states == nullptr) return;
    const Resolve resolve = [this](const Object& value) -> const Object& {
        static const Object null_object;
        const Object* object = chains_.resolve(&value);
        return object != nullptr ? *object : null_object;
    };
    for (const auto& [key, value] : *states) {
        const std::uint32_t name = name_id(key.text);
        std::vector<StateFont>& set = listed.states[name];  // there, with a font or not
        const Dict* state = chains_.dict(&value);
        const cos::object::Array* pair = state != nullptr ? chains_.array(state->get("Font")) : nullptr;
        const Dict* font = pair != nullptr && !pair->empty() ? chains_.dict(&pair->front()) : nullptr;
        if (font == nullptr) continue;
        // Readers that want a size with the font keep the font in force
        // without one; others may take the font all the same.
        const StateFont entry{font_id(*font), find::state_font(*state, resolve).has_value()};
        set.push_back(entry);
        names_[name].states.push_back(entry);
        listed.all.push_back(entry.font);
    }
}

std::uint32_t FontUse::name_id(std::string_view name) {
    const auto [it, added] = name_ids_.try_emplace(std::string(name), static_cast<std::uint32_t>(names_.size()));
    if (added) names_.emplace_back();
    return it->second;
}

std::optional<std::uint32_t> FontUse::known_name(std::string_view name) const {
    const auto it = name_ids_.find(std::string(name));
    return it != name_ids_.end() ? std::optional<std::uint32_t>(it->second) : std::nullopt;
}

std::uint32_t FontUse::font_id(const Dict& font) {
    const auto [it, added] = font_ids_.try_emplace(&font, static_cast<std::uint32_t>(fonts_.size()));
    if (added) fonts_.push_back(&font);
    return it->second;
}

const FontUse::Listed* FontUse::listed(const Dict* resources) const {
    if (resources == nullptr) return nullptr;
    const auto it = listed_.find(resources);
    return it != listed_.end() ? &it->second : nullptr;
}

void FontUse::mark(Marks& marks, std::uint32_t font) {
    if (marks.fonts.size() < fonts_.size()) marks.fonts.resize(fonts_.size());
    marks.fonts[font] = true;
}

// Every font listed under the name, in any resources.
void FontUse::mark_name(Marks& marks, std::uint32_t name) {
    if (marks.names.size() < names_.size()) marks.names.resize(names_.size());
    if (marks.names[name]) return;
    marks.names[name] = true;
    for (const std::uint32_t font : names_[name].fonts) mark(marks, font);
}

// Every font a graphics state listed under the name sets, in any resources.
void FontUse::mark_state_name(Marks& marks, std::uint32_t name) {
    if (marks.state_names.size() < names_.size()) marks.state_names.resize(names_.size());
    if (marks.state_names[name]) return;
    marks.state_names[name] = true;
    for (const StateFont& state : names_[name].states) mark(marks, state.font);
}

// Every font the resources hold or set; every font at all when they are
// not known.
void FontUse::mark_resources(Marks& marks, const Dict* resources) {
    const Listed* fonts = listed(resources);
    if (fonts == nullptr) {
        marks.all = true;
        return;
    }
    if (!marks.resources.insert(resources).second) return;
    for (const std::uint32_t font : fonts->all) mark(marks, font);
}

// The fonts a run's nodes stand for, in its resources: every node's
// selected, and those of the nodes in force where text was shown used.
// Each node is followed once for each.
void FontUse::resolve(const Run& run) {
    const Listed* fonts = listed(run.resources_);
    // What the run's resources list under a name, when they are known.
    const auto listed_fonts = [&](std::uint32_t name) -> const std::vector<std::uint32_t>* {
        if (fonts == nullptr) return nullptr;
        const auto it = fonts->fonts.find(name);
        return it != fonts->fonts.end() ? &it->second : nullptr;
    };
    const auto listed_states = [&](std::uint32_t name) -> const std::vector<StateFont>* {
        if (fonts == nullptr) return nullptr;
        const auto it = fonts->states.find(name);
        return it != fonts->states.end() ? &it->second : nullptr;
    };
    const auto follow = [&](Marks& marks, bool showing) {
        std::vector<bool> seen(run.nodes_.size());
        for (std::size_t start = 0; start < run.nodes_.size(); ++start) {
            if (showing && !run.shown_[start]) continue;
            for (std::int32_t at = static_cast<std::int32_t>(start); at >= 0 && !seen[at];) {
                seen[at] = true;
                const Run::Node& node = run.nodes_[at];
                at = node.prev;
                if (node.kind == Run::Node::Kind::Given) {
                    given_used_ = given_used_ || showing;
                } else if (node.kind == Run::Node::Kind::Font) {
                    if (const auto* named = listed_fonts(node.name)) {
                        for (const std::uint32_t font : *named) mark(marks, font);
                    } else {
                        mark_name(marks, node.name);
                    }
                    if (!node.maybe) break;
                } else {
                    if (const auto* named = listed_states(node.name)) {
                        bool sure = false;
                        for (const StateFont& state : *named) {
                            mark(marks, state.font);
                            sure = sure || state.sure;
                        }
                        if (sure) break;
                    } else {
                        mark_state_name(marks, node.name);
                    }
                }
            }
        }
    };
    // Past the nodes kept, what the run selects is not known.
    selected_.all = selected_.all || run.untracked_;
    follow(selected_, false);
    follow(used_, true);
    // Text shown in a font not known for sure: its codes are not all known.
    // Marks only add up, so a node whose chain one start has marked needs no
    // second walk: each node is visited once over all starts.
    std::vector<bool> seen_unsure(run.nodes_.size());
    for (std::size_t start = 0; start < run.nodes_.size(); ++start) {
        if (!run.shown_[start] || (start < run.sure_.size() && run.sure_[start] >= 0)) continue;
        for (std::int32_t at = static_cast<std::int32_t>(start); at >= 0 && !seen_unsure[at];) {
            seen_unsure[at] = true;
            const Run::Node& node = run.nodes_[at];
            at = node.prev;
            if (node.kind == Run::Node::Kind::Given) {
                unsure_.all = true;
            } else if (node.kind == Run::Node::Kind::Font) {
                if (const auto* named = listed_fonts(node.name)) {
                    for (const std::uint32_t font : *named) mark(unsure_, font);
                } else {
                    for (const std::uint32_t font : names_[node.name].fonts) mark(unsure_, font);
                }
            } else {
                const auto* named = listed_states(node.name);
                for (const StateFont& state : named != nullptr ? *named : names_[node.name].states) {
                    mark(unsure_, state.font);
                }
            }
        }
    }
    if (run.unreadable_) {
        mark_resources(used_, run.resources_);
        mark_resources(selected_, run.resources_);
        mark_resources(unsure_, run.resources_);
        given_used_ = given_used_ || !run.page_;
    }
}

bool FontUse::text_known(const Dict& font) const {
    if (unsure_.all || given_used_) return false;
    const auto it = font_ids_.find(&font);
    return it == font_ids_.end() || it->second >= unsure_.fonts.size() || !unsure_.fonts[it->second];
}

std::vector<const Dict*> FontUse::used() {
    if (given_used_) {
        used_.all = used_.all || selected_.all;
        for (std::uint32_t font = 0; font < selected_.fonts.size(); ++font) {
            if (selected_.fonts[font]) mark(used_, font);
        }
    }
    std::vector<const Dict*> fonts;
    for (std::uint32_t font = 0; font < fonts_.size(); ++font) {
        if (used_.all || (font < used_.fonts.size() && used_.fonts[font])) fonts.push_back(fonts_[font]);
    }
    return fonts;
}

FontUse::Run::Run(FontUse& use, const Dict* resources, bool page) : use_(use), resources_(resources), page_(page) {
    if (!page) state_.font = node(Node::Kind::Given, true, 0, none);
}

void FontUse::Run::operand(parser::lexer::Token&& token) {
    // Validators take text for invisible only after an integer 3 (not
    // 3.0) alone before Tr.
    three_ = tokens_ == 0 && token.kind == parser::lexer::Token::Kind::Integer && token.integer == 3;
    ++tokens_;
    if (!operands_.push(std::move(token))) unreadable();
}

void FontUse::Run::apply(std::string_view op) {
    if (op == "q") {
        saved_.save(state_);
    } else if (op == "Q") {
        restore();
    } else if (op == "Tf") {
        select_font();
    } else if (op == "gs") {
        set_state();
    } else if (op == "Tr") {
        state_.invisible = three_ && tokens_ == 1;
    } else if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
        shown();
    }
    operands_.clear();
    tokens_ = 0;
    three_ = false;
}

void FontUse::Run::unreadable() {
    unreadable_ = true;
    state_.font = none;
    state_.invisible = false;
}

// A Tf of a name and a size puts the font of that name in force (none when
// no resources list one); one of other operands may put any name among
// them in force, or leave the font as it was.
void FontUse::Run::select_font() {
    const auto operands = operands_.operands();
    if (operands.size() == 2 && operands[0].is_name() && operands[1].is_num()) {
        const auto name = use_.known_name(find::tf_operands(operands)->name);
        state_.font = name ? node(Node::Kind::Font, false, *name, none) : none;
        return;
    }
    for (const extract::Operand& operand : operands) {
        if (!operand.is_name()) continue;
        if (const auto name = use_.known_name(operand.bytes)) state_.font = node(Node::Kind::Font, true, *name, state_.font);
    }
}

// A gs may put in force the font its graphics state sets; states of a
// name that no resources give a font change nothing.
void FontUse::Run::set_state() {
    for (const extract::Operand& operand : operands_.operands()) {
        if (!operand.is_name()) continue;
        const auto name = use_.known_name(operand.bytes);
        if (name && !use_.names_[*name].states.empty()) state_.font = node(Node::Kind::State, true, *name, state_.font);
    }
}

void FontUse::Run::shown() {
    if (state_.invisible || state_.font == none) return;
    if (state_.font == unknown) {
        use_.use_all();
        return;
    }
    shown_[static_cast<std::size_t>(state_.font)] = true;
    if (!use_.shown_text_) return;
    const std::int32_t font = sure_font(state_.font);
    if (font < 0) return;
    const Dict& dict = *use_.fonts_[static_cast<std::size_t>(font)];
    for (const extract::Operand& operand : operands_.operands()) {
        if (operand.is_str()) use_.shown_text_(dict, operand.bytes);
        if (!operand.is_array()) continue;
        for (const extract::Operand& item : operand.items) {
            if (item.is_str()) use_.shown_text_(dict, item.bytes);
        }
    }
}

// The one font a node puts in force for sure: a Tf of a name and a size
// whose name lists one font (in the run's resources, or anywhere when
// those are not known); -1 for none. Asked once for each node.
std::int32_t FontUse::Run::sure_font(std::int32_t at) {
    const auto index = static_cast<std::size_t>(at);
    if (sure_.size() <= index) sure_.resize(index + 1, -2);
    if (sure_[index] != -2) return sure_[index];
    std::int32_t sure = -1;
    const Node& node = nodes_[index];
    if (node.kind == Node::Kind::Font && !node.maybe) {
        const Listed* fonts = use_.listed(resources_);
        const auto listed = fonts != nullptr ? fonts->fonts.find(node.name) : decltype(fonts->fonts.end()){};
        const std::vector<std::uint32_t>& named = fonts != nullptr && listed != fonts->fonts.end()
                                                      ? listed->second
                                                      : use_.names_[node.name].fonts;
        if (!named.empty() &&
            std::all_of(named.begin(), named.end(), [&](std::uint32_t font) { return font == named.front(); })) {
            sure = static_cast<std::int32_t>(named.front());
        }
    }
    sure_[index] = sure;
    return sure;
}

// A Q without its q restores nothing in a page; in a form, a reader may
// take it back to the state the form was drawn in.
void FontUse::Run::restore() {
    if (saved_.depth() == 0) {
        if (page_) return;
        state_.font = node(Node::Kind::Given, true, 0, state_.font);
        state_.invisible = false;
        return;
    }
    saved_.restore(0, state_);
    if (state_.lost) state_ = State{unknown, false, false};
}

// Nodes that hold the same are one: a run that selects the same fonts
// again and again adds none.
std::int32_t FontUse::Run::node(Node::Kind kind, bool maybe, std::uint32_t name, std::int32_t prev) {
    if (maybe && prev == unknown) return unknown;
    const std::uint64_t key = (std::uint64_t{name} << 32) | (static_cast<std::uint64_t>(prev + 1) << 3) |
                              (maybe ? 4u : 0u) | static_cast<std::uint64_t>(kind);
    if (const auto it = known_nodes_.find(key); it != known_nodes_.end()) return it->second;
    if (nodes_.size() >= max_nodes) {
        untracked_ = true;
        return unknown;
    }
    const auto at = static_cast<std::int32_t>(nodes_.size());
    nodes_.push_back({kind, maybe, name, prev});
    shown_.push_back(false);
    known_nodes_.emplace(key, at);
    return at;
}

}  // namespace folivant::pdf::edit
