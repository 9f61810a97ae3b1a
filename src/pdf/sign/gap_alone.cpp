#include "pdf/sign/gap_alone.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>

#include "cos/references.hpp"
#include "pdf/verify/object_bytes.hpp"
#include "pdf/verify/object_headers.hpp"

namespace folivant::pdf::sign {

namespace {

// What starts at `at`: an object by its number, a trailer or a
// cross-reference table, by where it stands.
std::string piece_at(cos::ByteView file, std::uint64_t at) {
    const std::string where = " at byte " + std::to_string(at);
    const std::string_view text = cos::as_text(file.subspan(static_cast<std::size_t>(at)));
    if (const auto header = verify::read_header(file, static_cast<std::size_t>(at)); header && header->number) {
        return "object " + std::to_string(*header->number) + where;
    }
    if (text.starts_with("trailer")) return "the trailer" + where;
    if (text.starts_with("xref")) return "the cross-reference table" + where;
    return "the object" + where;
}

// Some of `nums` (ascending) is reached through references from the
// catalog or the document information: what optimising a document keeps.
bool in_use(const parser::reader::PdfReader& reader, const std::vector<std::uint32_t>& nums) {
    std::vector<std::uint32_t> pending;
    const auto follow = [&](const cos::object::Reference& ref) {
        pending.push_back(ref.num);
        return true;
    };
    for (const char* key : {"Root", "Info"}) {
        if (const cos::object::Object* value = reader.trailer.get(key)) cos::object::each_reference(*value, follow);
    }
    std::unordered_set<std::uint32_t> seen;
    while (!pending.empty()) {
        const std::uint32_t num = pending.back();
        pending.pop_back();
        if (!seen.insert(num).second) continue;
        if (std::ranges::binary_search(nums, num)) return true;
        if (const cos::object::Object* object = reader.get(num)) cos::object::each_reference(*object, follow);
    }
    return false;
}

}  // namespace

SignResult<void> gap_stands_alone(cos::ByteView prepared, const parser::reader::PdfReader& reader,
                                  std::uint64_t header, std::uint64_t begin, std::uint64_t end,
                                  std::span<const std::uint64_t> pictures) {
    const verify::ObjectBytes objects = verify::file_objects(prepared, reader, pictures);
    const auto intruder = objects.intruder(header, begin, end);
    if (!intruder) return {};
    static constexpr std::string_view remedy =
        ", so the signature would not verify; save the document completely first, which rewrites every length, "
        "and sign the saved file";
    if (intruder->begin == 0 && intruder->end == prepared.size()) {
        return std::unexpected(
            SignError::structure("the file is too tangled to tell where its objects end" + std::string(remedy)));
    }
    const std::string piece = piece_at(prepared, intruder->begin) + " reaches over where the signature would go";
    // A complete save writes every object the document holds with its data
    // and filters as they are; only what it leaves out (an object no
    // cross-reference section lists) no longer reads on. Optimising first
    // also leaves out what the document does not use.
    const std::vector<std::uint32_t> held = objects.numbers_at(intruder->begin);
    if (intruder->reach != verify::Reach::Layout && !held.empty()) {
        const std::string why =
            intruder->reach == verify::Reach::ImageContent
                ? "content, or a stream some reader may take for content, compressed with an image filter (DCT, JPX, "
                  "JBIG2 or CCITT fax), is read on through its decoder to the end of the file"
                : "a stream whose data end inside a string, an inline image or a compressed block is read on past "
                  "them";
        const std::string cure =
            in_use(reader, held)
                ? "a complete save writes the stream's data and filters as they are, so it does not make the file "
                  "signable"
                : "nothing the document uses refers to it, so optimising the document (which drops what nothing "
                  "uses) before a complete save makes the file signable";
        return std::unexpected(SignError::structure(piece + ", as some readers take it (" + why +
                                                    "), so the signature would not verify; " + cure));
    }
    return std::unexpected(SignError::structure(
        piece +
        ", as some readers take it (a stream whose /Length is not followed by endstream runs to the end of the "
        "file, and so may a dictionary left open, or a stream that reads on past its data)" +
        std::string(remedy)));
}

}  // namespace folivant::pdf::sign
