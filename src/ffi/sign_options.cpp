/*
 * Turns the host's pdf_sign_options record into pdf::sign::SignOptions; static assertions pin the
 * record's size and each field offset. Strings go through optional_cstr and are copied, and byte
 * ranges go through byte_copy. Integer fields become booleans, a certification level or optional
 * values. The policy and visible-signature parts are built only when policy_oid or visible is set.
 * split_lines breaks the visible text into its lines.
 */
#include "ffi/sign_options.hpp"

#include <cstddef>

#include "ffi/convert.hpp"

// The record's layout is part of the C interface (x86-64, natural
// alignment): hosts in other languages lay it out by hand.
static_assert(sizeof(pdf_sign_options) == 152);
// Any change to these offsets must be made together with the header and every host that lays the
// record out by hand.
static_assert(offsetof(pdf_sign_options, reason) == 0);
static_assert(offsetof(pdf_sign_options, location) == 8);
static_assert(offsetof(pdf_sign_options, name) == 16);
static_assert(offsetof(pdf_sign_options, pades) == 24);
static_assert(offsetof(pdf_sign_options, certify) == 28);
static_assert(offsetof(pdf_sign_options, reserve) == 32);
static_assert(offsetof(pdf_sign_options, policy_oid) == 40);
static_assert(offsetof(pdf_sign_options, policy_hash) == 48);
static_assert(offsetof(pdf_sign_options, policy_hash_len) == 56);
static_assert(offsetof(pdf_sign_options, policy_hash_oid) == 64);
static_assert(offsetof(pdf_sign_options, policy_uri) == 72);
static_assert(offsetof(pdf_sign_options, visible) == 80);
static_assert(offsetof(pdf_sign_options, page) == 88);
static_assert(offsetof(pdf_sign_options, rect) == 96);
static_assert(offsetof(pdf_sign_options, text) == 128);
static_assert(offsetof(pdf_sign_options, image) == 136);
static_assert(offsetof(pdf_sign_options, image_len) == 144);

namespace folivant::pdf_ffi::signing {

namespace {

// A missing or invalid string becomes nullopt. Any other string is copied, so the options never
// point into host memory.
std::optional<std::string> optional_text(const char* s) {
    const auto text = optional_cstr(s);
    if (!text) return std::nullopt;
    return std::string(*text);
}

}  // namespace

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // For "a\r\nb\n" the result is "a" then "b": the first line loses its \r, and the loop stops
    // once pos passes the final feed, so no empty last line is added. An empty line between feeds,
    // as in "a\n\nb", is kept.
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        const bool has_feed = end != std::string_view::npos;
        if (!has_feed) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // A \r is dropped only before a line feed; a \r ending an unterminated last line stays.
        if (has_feed && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        pos = has_feed ? end + 1 : end;
    }
    return lines;
}

pdf::sign::SignOptions sign_options(const pdf_sign_options* record) {
    pdf::sign::SignOptions options;
    // A null record gives default options.
    if (record == nullptr) return options;
    options.reason = optional_text(record->reason);
    options.location = optional_text(record->location);
    options.name = optional_text(record->name);
    options.pades = record->pades != 0;
    // certify values 1 to 3 become 0 to 2, so 2 gives 1; 0 or any other value means no
    // certification.
    options.certify = (record->certify >= 1 && record->certify <= 3) ? static_cast<std::uint8_t>(record->certify - 1)
                                                                     : pdf::sign::no_certification;
    // Zero leaves reserve at its default.
    if (record->reserve != 0) options.reserve = record->reserve;
    // The policy depends on policy_oid alone. Without a readable OID, the hash, hash OID and URI
    // fields are ignored.
    if (const auto oid = optional_cstr(record->policy_oid)) {
        pdf::sign::SignaturePolicy policy;
        policy.oid = std::string(*oid);
        policy.hash = byte_copy(record->policy_hash, record->policy_hash_len);
        policy.hash_oid = optional_text(record->policy_hash_oid);
        policy.uri = optional_text(record->policy_uri);
        options.policy = std::move(policy);
    }
    if (record->visible != 0) {
        pdf::sign::VisibleSignature visible;
        if (const auto text = optional_cstr(record->text)) visible.lines = split_lines(*text);
        // An image is copied only when both its pointer and its length are set.
        if (record->image != nullptr && record->image_len > 0) {
            visible.image = byte_copy(record->image, record->image_len);
        }
        visible.page = record->page;
        // The page and the four rect numbers are copied as given.
        for (std::size_t i = 0; i < 4; ++i) visible.rect[i] = record->rect[i];
        options.visible = std::move(visible);
    }
    return options;
}

}  // namespace folivant::pdf_ffi::signing
