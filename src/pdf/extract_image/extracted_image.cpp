#include "pdf/extract_image/extracted_image.hpp"

namespace folivant::pdf::extract_image {

namespace {

bool ascii_alnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The bytes a UTF-8 sequence starting with `lead` claims after it.
std::size_t continuation_count(unsigned char lead) {
    if (lead >= 0xF0) return 3;
    if (lead >= 0xE0) return 2;
    if (lead >= 0xC0) return 1;
    return 0;
}

// Names keep their raw bytes: a non-ASCII character becomes one "_" however
// many bytes it takes, and a stray byte that starts no character one "_".
std::string safe_name(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i++]);
        if (c < 0x80) {
            out.push_back(ascii_alnum(c) ? static_cast<char>(c) : '_');
            continue;
        }
        out.push_back('_');
        for (std::size_t n = continuation_count(c); n > 0 && i < name.size(); --n, ++i) {
            if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) break;
        }
    }
    return out;
}

}  // namespace

std::string ExtractedImage::file_name() const {
    return "page" + std::to_string(page + 1) + "_" + safe_name(name) + (is_jpeg ? ".jpg" : ".png");
}

std::string FileNames::next(const ExtractedImage& image) {
    std::string name = image.file_name();
    if (taken_.contains(name)) {
        const std::size_t dot = name.rfind('.');
        const std::string stem = name.substr(0, dot);
        const std::string extension = name.substr(dot);
        std::size_t& suffix = next_suffix_.try_emplace(name, 2).first->second;
        std::string candidate;
        do {
            candidate = stem + "_" + std::to_string(suffix++) + extension;
        } while (taken_.contains(candidate));
        name = std::move(candidate);
    }
    taken_.insert(name);
    return name;
}

}  // namespace folivant::pdf::extract_image
