#pragma once
// A minimal file around the objects a builder adds: a catalog, a flat page
// tree and one content stream per page, written with the file writer so the
// independent checkers can read the builder's objects in context.

#include <filesystem>
#include <string>
#include <vector>

#include "cos/object.hpp"
#include "support/tools.hpp"
#include "writer/document.hpp"

namespace fvtest {

struct MiniPdf {
    folivant::writer::Document doc;
    folivant::cos::object::Reference catalog_ref;
    folivant::cos::object::Reference pages_ref;
    std::vector<folivant::cos::object::Reference> pages;
    folivant::cos::object::Dict catalog;

    // One page per content text; tagged pages carry /StructParents.
    explicit MiniPdf(const std::vector<std::string>& contents, bool tagged = false,
                     folivant::HeaderVersion version = folivant::HeaderVersion::V1_7)
        : doc(version) {
        using namespace folivant::cos::object;
        catalog_ref = doc.reserve();
        pages_ref = doc.reserve();
        for (std::size_t i = 0; i < contents.size(); ++i) {
            const Reference content = doc.add(Stream{Dict(), folivant::cos::to_bytes(contents[i])});
            Dict page = Dict()
                            .with("Type", Name("Page"))
                            .with("Parent", pages_ref)
                            .with("MediaBox", Array{0, 0, 200.0, 200.0})
                            .with("Resources", Dict())
                            .with("Contents", content);
            if (tagged) page.set("StructParents", static_cast<std::int64_t>(i));
            pages.push_back(doc.add(std::move(page)));
        }
        catalog = Dict().with("Type", Name("Catalog")).with("Pages", pages_ref);
    }

    // Stores the page tree and the catalog, writes the file and checks it
    // with qpdf (when present).
    std::filesystem::path write(const TempDir& dir, const std::string& name) {
        using namespace folivant::cos::object;
        Array kids(pages.begin(), pages.end());
        doc.assign(pages_ref, Dict()
                                  .with("Type", Name("Pages"))
                                  .with("Kids", std::move(kids))
                                  .with("Count", static_cast<std::int64_t>(pages.size())));
        doc.assign(catalog_ref, catalog);
        doc.root = catalog_ref;
        const auto bytes = doc.write();
        EXPECT_TRUE(bytes.has_value());
        const auto path = dir.file(name);
        write_file(path, bytes ? *bytes : folivant::cos::Bytes{});
        if (have_tool("qpdf")) {
            const auto check = run("qpdf --check " + quote(path.string()));
            EXPECT_EQ(check.exit_code, 0) << check.out;
            EXPECT_NE(check.out.find("No syntax or stream encoding errors found"), std::string::npos)
                << check.out;
        }
        return path;
    }
};

// Runs a Python check that prints its findings; fails the test when it
// cannot run.
inline std::string python_out(const std::string& code, const std::vector<std::string>& args) {
    const auto r = run_python(code, args);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return r.out;
}

}  // namespace fvtest
