#pragma once
// The operand stack of the content interpreters that read text: numbers,
// strings, names and arrays as the tokeniser gives them, until an operator
// takes them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "parser/lexer.hpp"

namespace folivant::pdf::extract {

// Operand arrays nest at most this deep in every content reader (rendering
// counts its dictionaries too); arrays deeper still are read past, by a
// count, and dropped. No operator takes operands nested nearly as deep,
// and what is kept can be taken apart without deep recursion.
inline constexpr std::size_t max_operand_nesting = 200;

struct Operand {
    enum class Kind : std::uint8_t { Num, Str, Name, Array, ArrayStart };

    Kind kind = Kind::Num;
    double num = 0;               // Num
    std::string bytes;            // Str (unescaped), Name (without the slash)
    std::vector<Operand> items;   // Array

    bool is_num() const { return kind == Kind::Num; }
    bool is_str() const { return kind == Kind::Str; }
    bool is_name() const { return kind == Kind::Name; }
    bool is_array() const { return kind == Kind::Array; }
};

class OperandStack {
public:
    // Operands the stacks of one page hold at once, array elements
    // included: a form's run holds its own while the run that drew it holds
    // those of its Do. No operator takes nearly as many (a TJ array holds a
    // string or number per element); the bound keeps what operands without
    // operator hold in proportion to one operator's worth, each taking
    // about 80 bytes however few the content spends on it.
    static constexpr std::size_t max_held = std::size_t{1} << 20;
    // The bound of readers that keep the newest operands only (the
    // rewriter of redacted content); this stack holds max_held instead.
    static constexpr std::size_t max_operands = 1u << 16;

    // A stack whose operands count in `page_held`, what the stacks of its
    // page hold together.
    explicit OperandStack(std::size_t& page_held) : page_held_(page_held) {}
    ~OperandStack() { page_held_ -= held_; }
    OperandStack(const OperandStack&) = delete;
    OperandStack& operator=(const OperandStack&) = delete;

    // Takes a token other than a keyword: numbers, strings and names are
    // pushed, brackets open and close arrays (those nested past
    // max_operand_nesting are read past), dictionary brackets empty the
    // stack. False, and nothing pushed, when the page's stacks hold
    // max_held operands: the caller fails rather than read the operator
    // without them.
    [[nodiscard]] bool push(parser::lexer::Token&& token);

    // The operand `depth` places below the top (0 = the top), if any.
    const Operand* at(std::size_t depth) const;
    std::optional<double> number(std::size_t depth) const;
    // A number operand, or 0 when it is missing or of another kind.
    double number_or_zero(std::size_t depth) const { return number(depth).value_or(0.0); }
    const std::string* string(std::size_t depth) const;
    const std::string* name(std::size_t depth) const;
    const std::vector<Operand>* array(std::size_t depth) const;

    std::size_t size() const { return stack_.size(); }
    // The operands in the order written (an array left open by its
    // marker).
    std::span<const Operand> operands() const { return stack_; }
    void clear() {
        stack_.clear();
        open_arrays_ = 0;
        skipped_ = 0;
        page_held_ -= held_;
        held_ = 0;
    }

private:
    void close_array();

    std::vector<Operand> stack_;
    std::size_t open_arrays_ = 0;  // ArrayStart markers on the stack
    std::size_t skipped_ = 0;      // arrays open past max_operand_nesting
    std::size_t& page_held_;
    std::size_t held_ = 0;  // operands on the stack and in its arrays
};

}  // namespace folivant::pdf::extract
