#include "pdf/extract/font_cmap.hpp"

#include <algorithm>
#include <vector>

#include "pdf/extract/predefined_cmaps.hpp"

namespace folivant::pdf::extract {

namespace {

using cos::object::Object;

// Identity-H as a program, for an embedded CMap that uses it.
CidProgram identity_program() {
    CidProgram program;
    program.code_space.push_back({2, {0, 0}, {0xFF, 0xFF}});
    program.cids.push_back({0, 0xFFFF, 0, true});
    return program;
}

// How a refusal names a CMap stored at `entry`.
std::string described(const Object& entry, const Resolve& resolve) {
    if (const auto* name = resolve(entry).as_name()) return "/" + name->text;
    std::string text = resolve(entry).as_stream() != nullptr ? "the embedded CMap" : "an /Encoding that is no CMap";
    if (const auto ref = entry.as_reference()) text += " (object " + std::to_string(ref->num) + ")";
    return text;
}

}  // namespace

const CidProgram* FontCMaps::predefined(std::string_view name) {
    if (const auto it = predefined_.find(name); it != predefined_.end()) return it->second.get();
    const auto data = predefined_cmap(name);
    if (!data) return nullptr;
    auto program = std::make_unique<const CidProgram>(parse_cid_cmap(*data));
    return predefined_.emplace(std::string(name), std::move(program)).first->second.get();
}

std::expected<std::shared_ptr<const CidCodes>, std::string> FontCMaps::codes(const cos::object::Dict& font,
                                                                             const Resolve& resolve,
                                                                             const DecodeCMap& decode) {
    const Object* encoding = font.get("Encoding");
    if (encoding == nullptr) return std::make_shared<const CidCodes>();
    const auto* name = resolve(*encoding).as_name();
    if (name == nullptr) return read(*encoding, resolve, decode);
    if (const auto it = named_.find(name->text); it != named_.end()) return it->second;
    auto codes = read(*encoding, resolve, decode);
    if (codes) named_.emplace(name->text, *codes);
    return codes;
}

std::expected<std::shared_ptr<const CidCodes>, std::string> FontCMaps::read(const Object& start, const Resolve& resolve,
                                                                            const DecodeCMap& decode) {
    const Object* encoding = &start;
    const auto fail = [&](std::string what) { return std::unexpected(std::move(what)); };

    std::vector<const CidProgram*> chain;  // the font's own CMap first
    std::vector<CidProgram> embedded;
    embedded.reserve(max_steps + 1);  // the chain points into it
    std::optional<bool> vertical;
    const Object* next = encoding;  // as stored
    std::string next_name;          // what a usecmap names
    for (int step = 0; next != nullptr || !next_name.empty(); ++step) {
        if (step == max_steps) {
            return fail("a chain of more than " + std::to_string(max_steps) + " CMaps from " +
                        described(*encoding, resolve));
        }
        const Object* value = next != nullptr ? &resolve(*next) : nullptr;
        std::string name = value != nullptr && value->as_name() != nullptr ? value->as_name()->text : next_name;
        if (!name.empty()) {
            if (name == "Identity-H" || name == "Identity-V") {
                if (!vertical) vertical = name == "Identity-V";
                if (chain.empty()) return std::make_shared<const CidCodes>(CidCodes::identity(*vertical));
                chain.push_back(&embedded.emplace_back(identity_program()));
                break;
            }
            const CidProgram* program = predefined(name);
            if (program == nullptr) return fail("/" + name);
            chain.push_back(program);
            if (!vertical && program->wmode) vertical = *program->wmode == 1;
            next = nullptr;
            next_name = program->uses;
            continue;
        }
        const auto* stream = value != nullptr ? value->as_stream() : nullptr;
        if (stream == nullptr) return fail(described(*next, resolve));
        const auto data = decode(*stream, *next);
        if (!data) return fail(described(*next, resolve));
        const CidProgram& program = embedded.emplace_back(parse_cid_cmap(*data));
        chain.push_back(&program);
        if (const Object* mode = stream->dict.get("WMode"); mode != nullptr && !vertical) {
            if (const auto number = resolve(*mode).as_number()) vertical = *number == 1;
        }
        if (!vertical && program.wmode) vertical = *program.wmode == 1;
        next = stream->dict.get("UseCMap");
        next_name = next == nullptr ? program.uses : std::string();
    }
    std::reverse(chain.begin(), chain.end());
    auto merged = CidCodes::merged(chain, vertical.value_or(false));
    if (!merged) return fail(described(*encoding, resolve));
    return std::make_shared<const CidCodes>(std::move(*merged));
}

}  // namespace folivant::pdf::extract
