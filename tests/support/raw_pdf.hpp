#pragma once
// Crafted files for tests that read PDF files: objects written as text at
// known offsets, with a classic table or a cross-reference stream of our
// choosing.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cos/bytes.hpp"

namespace fvtest {

struct RawPdf {
    std::string bytes = "%PDF-1.7\n";
    std::map<std::uint32_t, std::size_t> offsets;
    std::map<std::uint32_t, std::uint16_t> generations;

    // Appends `num gen obj body endobj` and records its offset.
    std::size_t obj(std::uint32_t num, const std::string& body, std::uint16_t gen = 0) {
        const std::size_t at = bytes.size();
        offsets[num] = at;
        generations[num] = gen;
        bytes += std::to_string(num) + " " + std::to_string(gen) + " obj\n" + body + "\nendobj\n";
        return at;
    }

    // A classic table listing `nums` (all recorded objects when empty), one
    // subsection per number, then the trailer and startxref. Returns the
    // table's offset.
    std::size_t table(const std::string& trailer, std::vector<std::uint32_t> nums = {}) {
        if (nums.empty()) {
            for (const auto& [n, o] : offsets) nums.push_back(n);
        }
        const std::size_t at = bytes.size();
        bytes += "xref\n";
        for (const auto n : nums) {
            bytes += std::to_string(n) + " 1\n" + entry(offsets.at(n), 'n', generations[n]);
        }
        bytes += "trailer\n" + trailer + "\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
        return at;
    }

    static std::string entry(std::size_t offset, char kind, std::uint16_t gen = 0) {
        const std::string digits = std::to_string(offset);
        const std::string gen_digits = std::to_string(gen);
        return std::string(10 - digits.size(), '0') + digits + " " + std::string(5 - gen_digits.size(), '0') +
               gen_digits + " " + kind + "\r\n";
    }

    // A row of a cross-reference stream with widths 1 4 2.
    static std::string row(int type, std::uint64_t field2, std::uint32_t field3) {
        std::string r(1, static_cast<char>(type));
        for (int i = 3; i >= 0; --i) r.push_back(static_cast<char>((field2 >> (8 * i)) & 0xFF));
        r.push_back(static_cast<char>((field3 >> 8) & 0xFF));
        r.push_back(static_cast<char>(field3 & 0xFF));
        return r;
    }

    // An uncompressed cross-reference stream object holding `rows`, with
    // the extra dictionary entries given; then startxref when asked.
    std::size_t xref_stream(std::uint32_t num, const std::string& rows, const std::string& dict_entries,
                            bool finish = true) {
        const std::size_t at = obj(num, "<< /Type /XRef " + dict_entries + " /Length " +
                                            std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream");
        if (finish) bytes += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
        return at;
    }

    folivant::cos::Bytes data() const { return folivant::cos::to_bytes(bytes); }
};

// The usual catalog and a one-page tree as objects 1 to 3.
inline void add_simple_document(RawPdf& pdf) {
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
}

}  // namespace fvtest
