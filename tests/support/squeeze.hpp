#pragma once
// Text compared with pdftotext's: without any white space, since the two
// place spaces and line ends by different rules.

#include <string>

namespace fvtest {

inline std::string squeezed(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f') out.push_back(c);
    }
    return out;
}

}  // namespace fvtest
