#pragma once
// Verification of the signatures of a file: for each signature dictionary,
// what its container says about the signer, whether the digest it signs is
// that of the bytes it claims to cover, and whether the signature over that
// digest verifies with the signer certificate's RSA key, labelled as what
// was checked and with the certificate its signed attributes name. No
// certificate chain, validity period, revocation or time is checked.
// Nothing here fails: what cannot be read is left absent or false.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/reader/reader.hpp"
#include "pdf/verify/object_bytes.hpp"

namespace folivant::pdf::verify {

using ByteRange = std::array<std::uint64_t, 4>;

struct SignatureReport {
    std::string sub_filter;
    std::optional<std::string> field_name;
    std::optional<std::string> signer;
    std::optional<std::string> issuer;
    std::optional<std::string> serial_number;
    std::optional<std::string> valid_from;
    std::optional<std::string> valid_to;
    std::optional<std::string> algorithm;
    std::optional<std::string> signing_time;
    std::size_t cert_count = 0;
    ByteRange byte_range{};
    bool has_timestamp = false;
    bool covers_whole_document = false;
    bool digest_valid = false;
    bool signature_valid = false;
};

// A resolved /ByteRange value: exactly four integers, none negative.
std::optional<ByteRange> byte_range_array(const cos::object::Object& object);

// What the verification of one file shares across its signatures.
struct FileContext {
    // The whole input, which the reader was opened from.
    cos::ByteView file;
    // The reader opened from it, when there is one: each signature
    // dictionary found in the file must be the one it holds, where its
    // layout places it. Without a reader no gap is in place.
    const parser::reader::PdfReader* reader = nullptr;
    // field_names_by_value of the reader.
    std::unordered_map<std::uint32_t, std::vector<std::string>> field_names;
    // The extents of the file, once objects() has found them.
    std::optional<ObjectBytes> object_bytes;
    // The signature dictionaries used as something else, once
    // used_otherwise() has walked the objects.
    std::optional<std::unordered_set<std::uint32_t>> misused;
    // Bytes the verification may still read, digesting ranges, decoding
    // containers and finding each dictionary in the file. Each signature
    // reads up to about twice the file and its container, and a file can
    // hold a signature dictionary every few dozen bytes, all sharing one
    // container; past this allowance nothing more verifies.
    std::uint64_t read_budget = 0;

    explicit FileContext(cos::ByteView bytes, const parser::reader::PdfReader* opened = nullptr);

    // Takes `size` bytes from the allowance, when it has them.
    bool spend(std::uint64_t size);

    // Which bytes belong to which object under every reading of the file
    // (nothing without a reader), found by one scan on first use: a file
    // without signatures never pays for it.
    const ObjectBytes& objects();

    // signatures_used_otherwise of the reader (none without one), on first
    // use.
    const std::unordered_set<std::uint32_t>& used_otherwise();
};

// Verifies the signature dictionary `object_number`, whose /ByteRange,
// /Contents bytes and /SubFilter text are given. Unless the gap between the
// ranges is that dictionary's own /Contents as it stands in the file, where
// the reader placed it, and in no other extent of the file
// (gap_is_own_contents), and the dictionary is used as nothing but a
// signature (signatures_used_otherwise), neither the digest nor the
// signature is valid and the whole document is not covered. Nor is it
// covered when anything but zeros follows the container in /Contents, or
// when the gap holds anything but hexadecimal digits, an even number of
// them (gap_holds_digits_only): those bytes are signed by no one. The
// report names the first field whose value it is.
SignatureReport verify_one(FileContext& context, std::uint32_t object_number, const ByteRange& byte_range,
                           cos::ByteView contents, std::string_view sub_filter);

// Every signature dictionary of the file in object-number order: a
// dictionary with a usable /ByteRange and a string /Contents, reported once
// for each field whose value it is (in the fields' number order), or once
// when no field names it. Then every signed signature field whose value is
// none of those, in the order of the form's fields, reported with every
// check false: a file whose signature cannot even be read must not pass for
// one without signatures.
std::vector<SignatureReport> verify_all(cos::ByteView file, const parser::reader::PdfReader& reader);

}  // namespace folivant::pdf::verify
