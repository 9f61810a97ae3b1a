/*
 * Turns a composite font's /Encoding into the codes it reads: an identity CMap directly, or a
 * predefined CMap by name or an embedded CMap stream followed by each CMap it uses in turn. read
 * walks that chain from the font's own CMap outward, collecting each program and its writing mode,
 * and stops at the first use it cannot follow. It then cuts the chain where the code space ranges
 * would pass CidCodes::max_code_ranges and merges it. Parsed predefined programs stay in
 * predefined_, and the codes of fonts naming a CMap stay in named_, so fonts naming the same CMap
 * share one CidCodes.
 */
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
    // Every two-byte code maps onto the CID equal to it: code 0x0102 gives CID 258.
    program.code_space.push_back({2, {0, 0}, {0xFF, 0xFF}});
    program.cids.push_back({0, 0xFFFF, 0, true});
    return program;
}

// " (object 12)" for a CMap stored under a number, nothing for a direct one.
std::string stored_at(const Object& entry) {
    const auto ref = entry.as_reference();
    return ref ? " (object " + std::to_string(ref->num) + ")" : std::string();
}

}  // namespace

const CidProgram* FontCMaps::predefined(std::string_view name) {
    // Names this library does not hold are not cached, so they are looked up again on every call.
    if (const auto it = predefined_.find(name); it != predefined_.end()) return it->second.get();
    const auto data = predefined_cmap(name);
    if (!data) return nullptr;
    auto program = std::make_unique<const CidProgram>(parse_cid_cmap(*data));
    // The programs sit behind unique_ptr, so the pointers handed out stay valid as the map grows.
    return predefined_.emplace(std::string(name), std::move(program)).first->second.get();
}

std::expected<std::shared_ptr<const CidCodes>, std::string> FontCMaps::codes(const cos::object::Dict& font,
                                                                             const Resolve& resolve,
                                                                             const DecodeCMap& decode) {
    const Object* encoding = font.get("Encoding");
    if (encoding == nullptr) return std::make_shared<const CidCodes>();
    const auto* name = resolve(*encoding).as_name();
    // Anything but a name is read afresh for each font, since only names key named_.
    if (name == nullptr) return read(*encoding, resolve, decode);
    if (const auto it = named_.find(name->text); it != named_.end()) return it->second;
    auto codes = read(*encoding, resolve, decode);
    // Only successes are cached; a failing name is read, and fails, again each time.
    if (codes) named_.emplace(name->text, *codes);
    return codes;
}

std::expected<std::shared_ptr<const CidCodes>, std::string> FontCMaps::read(const Object& encoding,
                                                                            const Resolve& resolve,
                                                                            const DecodeCMap& decode) {
    const auto fail = [](std::string why) { return std::unexpected(std::move(why)); };

    std::vector<const CidProgram*> chain;  // the font's own CMap first
    std::vector<std::optional<bool>> modes;  // by chain entry: vertical, when it says
    std::vector<CidProgram> embedded;
    // There is one step per entry at most and max_uses + 1 steps, so emplace_back never
    // reallocates and the pointers in chain stay valid.
    embedded.reserve(max_uses + 1);  // the chain points into it
    // Compared by address, so a CMap reached twice ends the chain instead of looping.
    std::vector<const void*> met;    // the streams and predefined CMaps read
    const auto seen = [&](const void* cmap) { return std::find(met.begin(), met.end(), cmap) != met.end(); };

    const Object* next = &encoding;  // as stored
    std::string next_name;           // else what a usecmap names
    for (int step = 0; step <= max_uses && (next != nullptr || !next_name.empty()); ++step) {
        // The font's own CMap must be read; a CMap it uses that cannot be
        // is skipped, and the chain ends there.
        const bool own = step == 0;
        const Object* entry = next;
        const Object* value = entry != nullptr ? &resolve(*entry) : nullptr;
        std::optional<std::string> name;
        // With no entry due, the name is the one the previous program's usecmap gave.
        if (value == nullptr) name = std::move(next_name);
        else if (const auto* n = value->as_name()) name = n->text;
        next = nullptr;
        next_name.clear();

        if (name) {
            if (*name == "Identity-H" || *name == "Identity-V") {
                const bool vertical = *name == "Identity-V";
                // As the font's own CMap an identity needs no chain; as a used one it ends the
                // chain, since it uses nothing.
                if (own) return std::make_shared<const CidCodes>(CidCodes::identity(vertical));
                chain.push_back(&embedded.emplace_back(identity_program()));
                modes.emplace_back(vertical);
                break;
            }
            const CidProgram* program = predefined(*name);
            if (program == nullptr && own) return fail("CMap /" + *name + " is unknown");
            if (program == nullptr || seen(program)) break;
            met.push_back(program);
            chain.push_back(program);
            // A predefined program's mode comes only from its own /WMode.
            modes.push_back(program->wmode ? std::optional<bool>(*program->wmode == 1) : std::nullopt);
            next_name = program->uses;
            continue;
        }
        const auto* stream = value->as_stream();
        if (stream == nullptr && own) {
            return fail("/Encoding" + stored_at(*entry) + " is neither a CMap name nor a CMap stream");
        }
        if (stream == nullptr || seen(stream)) break;
        const auto data = decode(*stream, *entry);
        if (!data && own) return fail("embedded CMap" + stored_at(*entry) + " does not decode");
        if (!data) break;
        met.push_back(stream);
        const CidProgram& program = embedded.emplace_back(parse_cid_cmap(*data));
        chain.push_back(&program);
        std::optional<bool> mode;
        // The dictionary's /WMode wins over the program's: /WMode 0 there with /WMode 1 in the
        // program reads horizontal, and any number but 1 reads horizontal.
        if (const Object* stored = stream->dict.get("WMode")) {
            if (const auto number = resolve(*stored).as_number()) mode = *number == 1;
        }
        if (!mode && program.wmode) mode = *program.wmode == 1;
        modes.push_back(mode);
        // The dictionary's /UseCMap holds over the program's usecmap; a null
        // entry is none.
        const Object* use = stream->dict.get("UseCMap");
        if (use != nullptr && !resolve(*use).is_null()) next = use;
        else next_name = program.uses;
    }

    // CMaps used past what the code space ranges may number are skipped too.
    std::size_t kept = 0;
    // Counts CMaps from the font's own until one would pass the limit: were it 100, programs of
    // 60, 30 and 20 ranges give kept = 2.
    for (std::size_t ranges = 0; kept < chain.size(); ++kept) {
        ranges += chain[kept]->code_space.size();
        if (ranges > CidCodes::max_code_ranges) break;
    }
    const Object& value = resolve(encoding);
    // Step 0 returned unless the own value was a name or a stream, so as_name() is not null here.
    const std::string own = value.as_stream() != nullptr ? "embedded CMap" + stored_at(encoding)
                                                         : "CMap /" + value.as_name()->text;
    // Only the own CMap's ranges alone can pass the limit at the first count.
    if (kept == 0) {
        return fail(own + " has more than " + std::to_string(CidCodes::max_code_ranges) + " code space ranges");
    }
    chain.resize(kept);
    modes.resize(kept);

    // The writing mode of the first CMap that gives one.
    bool vertical = false;
    // Modes are in chain order, own CMap first, so the font's own mode wins; when none gives one
    // the font reads horizontal.
    for (const auto& mode : modes) {
        if (mode) {
            vertical = *mode;
            break;
        }
    }
    // Reversed before merging: the most deeply used CMap first, the font's own last.
    std::reverse(chain.begin(), chain.end());
    auto merged = CidCodes::merged(chain, vertical);
    if (!merged) return fail(own + " has no code space range");
    return std::make_shared<const CidCodes>(std::move(*merged));
}

}  // namespace folivant::pdf::extract
