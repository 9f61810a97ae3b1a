// Opens a file as an editable document and saves it complete, as a host
// would: the program that bench/edit-save-vs-tools.sh times against
// `mutool clean` and `qpdf`.
// Usage: edit_save IN.pdf OUT.pdf [compact]

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "folivant.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: edit_save IN.pdf OUT.pdf [compact]\n");
        return 2;
    }
    std::vector<std::uint8_t> data;
    {
        std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
        data.resize(static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    PdfEditable* doc = pdf_editable_load(data.data(), data.size());
    // The host's copy of the input is no longer needed.
    std::vector<std::uint8_t>().swap(data);
    if (doc == nullptr) {
        std::fprintf(stderr, "%s\n", pdf_last_error_message());
        return 1;
    }
    if (argc > 3 && std::strcmp(argv[3], "compact") == 0) pdf_editable_compact(doc, 1);
    const int status = pdf_editable_save(doc, argv[2]);
    if (status != 0) std::fprintf(stderr, "%s\n", pdf_last_error_message());
    pdf_editable_free(doc);
    return status == 0 ? 0 : 1;
}
