#pragma once
// Which fonts a document's content shows text in, as validators judge
// whether a font must be embedded: a font named in resources but never in
// force where text is shown (a page that selects a font and shows nothing,
// a form's /DR, a form nobody draws) is not used.
//
// Content is read in runs: a page's content streams one after the other,
// or one form, pattern, appearance or glyph procedure. Each run follows the
// font in force across q and Q, Tf, and gs with a graphics state's /Font,
// and each text-showing operator (Tj, TJ, ', ") marks it used, unless the
// text is invisible (rendering mode 3, which validators do not count).
// Names are read in the resources the run uses; where those are not known
// (a stream without its own /Resources) or lack the name, every font listed
// under the name anywhere in the document counts. What the run cannot
// read makes every font its resources hold count. A run other than a page
// that shows text with the font it was given (a form drawn in the middle of
// text) counts every font any run selects.
//
// Each run costs in proportion to its content, and its resolution to what
// it selects; nothing recurses.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cos/object.hpp"
#include "pdf/edit/reference_chains.hpp"
#include "pdf/extract/operand.hpp"
#include "pdf/find/saved_states.hpp"

namespace folivant::pdf::edit {

class FontUse {
public:
    explicit FontUse(const ReferenceChains& chains) : chains_(chains) {}

    // A resource dictionary the document reaches: its fonts, and those its
    // graphics states set, by name. All before the first run.
    void add_resources(const cos::object::Dict& resources);

    class Run;

    // The fonts a run ended stands for.
    void resolve(const Run& run);

    // Every font counts: content that passes what is followed.
    void use_all() {
        used_.all = true;
        selected_.all = true;
    }

    // The fonts used, in the order their resources were added.
    std::vector<const cos::object::Dict*> used();

    // Text shown where the font in force is known for sure (a Tf of a name
    // and a size, the name listing one font in the resources in force, or
    // in the whole document when those are not known): each string a
    // showing operator takes, given to the sink as the content is read.
    using ShownText = std::function<void(const cos::object::Dict& font, std::string_view text)>;
    void on_shown_text(ShownText sink) { shown_text_ = std::move(sink); }
    // Whether all the text shown in the font went to the sink: none was
    // shown where it is only one of the fonts that may be in force. Asked
    // after used().
    bool text_known(const cos::object::Dict& font) const;

private:
    // A font a graphics state sets, and whether readers take it for sure
    // (its /Font is a font and a size) or only may (no size).
    struct StateFont {
        std::uint32_t font;
        bool sure;
    };
    struct Listed {
        std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> fonts;  // by name
        std::unordered_map<std::uint32_t, std::vector<StateFont>> states;     // by name, fonts or not
        std::vector<std::uint32_t> all;
    };
    struct Named {
        std::vector<std::uint32_t> fonts;
        std::vector<StateFont> states;
    };
    // Fonts marked, and the names and resources whose fonts all are.
    struct Marks {
        std::vector<bool> fonts;
        std::vector<bool> names;
        std::vector<bool> state_names;
        std::unordered_set<const cos::object::Dict*> resources;
        bool all = false;
    };

    std::uint32_t name_id(std::string_view name);
    std::optional<std::uint32_t> known_name(std::string_view name) const;
    std::uint32_t font_id(const cos::object::Dict& font);
    const Listed* listed(const cos::object::Dict* resources) const;
    void mark(Marks& marks, std::uint32_t font);
    void mark_name(Marks& marks, std::uint32_t name);
    void mark_state_name(Marks& marks, std::uint32_t name);
    void mark_resources(Marks& marks, const cos::object::Dict* resources);

    const ReferenceChains& chains_;
    std::unordered_map<std::string, std::uint32_t> name_ids_;
    std::vector<Named> names_;
    std::unordered_map<const cos::object::Dict*, std::uint32_t> font_ids_;
    std::vector<const cos::object::Dict*> fonts_;
    std::unordered_map<const cos::object::Dict*, Listed> listed_;
    Marks used_;      // in force where text is shown
    Marks selected_;  // in force anywhere
    Marks unsure_;    // may be in force where text is shown
    ShownText shown_text_;
    bool given_used_ = false;  // text shown with the font a run was given
};

// One run of content, fed its tokens, then given to resolve.
class FontUse::Run {
public:
    // `resources`: those the run names fonts in, none when not known. A
    // page starts with no font; any other run with the one it is given.
    Run(FontUse& use, const cos::object::Dict* resources, bool page);
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // The tokens of the content, in order (an inline image is skipped by
    // the caller).
    void operand(parser::lexer::Token&& token);
    void apply(std::string_view op);
    // What follows in the content cannot be read (data that does not
    // decode, an inline image without its end): it may select and show
    // text in any font of the resources, or in the font it was given.
    void unreadable();

private:
    // What a font in force comes from: a Tf, a gs, or what the run was
    // given; `prev` is what is in force where a reader may leave it at that
    // (a gs whose state sets no font, a Tf of malformed operands).
    struct Node {
        enum class Kind : std::uint8_t { Font, State, Given };
        Kind kind;
        bool maybe;
        std::uint32_t name;
        std::int32_t prev;
    };
    // No font in force, or one not known: restored past the states kept,
    // or selected past the nodes kept (text shown then counts every font).
    static constexpr std::int32_t none = -1;
    static constexpr std::int32_t unknown = -2;
    struct State {
        std::int32_t font = none;  // a node, none or unknown
        bool invisible = false;    // rendering mode 3
        bool lost = false;         // restored past the states kept
    };
    static constexpr std::size_t max_nodes = std::size_t{1} << 20;

    std::int32_t node(Node::Kind kind, bool maybe, std::uint32_t name, std::int32_t prev);
    std::int32_t sure_font(std::int32_t at);
    void select_font();
    void set_state();
    void shown();
    void restore();

    friend class FontUse;
    FontUse& use_;
    const cos::object::Dict* resources_;
    bool page_;
    bool unreadable_ = false;
    bool untracked_ = false;  // nodes were past max_nodes
    std::size_t held_ = 0;
    extract::OperandStack operands_{held_};
    std::size_t tokens_ = 0;  // since the last operator
    bool three_ = false;      // they are an integer 3
    find::SavedStates<State> saved_;
    State state_;
    std::vector<Node> nodes_;
    std::vector<bool> shown_;  // by node
    std::vector<std::int32_t> sure_;  // by node: its one font, none, or not yet asked
    std::unordered_map<std::uint64_t, std::int32_t> known_nodes_;  // by what they hold
};

}  // namespace folivant::pdf::edit
