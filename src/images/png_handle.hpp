#pragma once
// The seam to libpng's classic API. libpng reports errors by longjmp, so
// every libpng call that can fail runs inside a function whose frame holds
// only trivially destructible objects and which sets the jump target itself
// (see png_decode.cpp and export.cpp). The handles below live in the
// callers' frames, above those jump targets. Errors and warnings go to our
// own callbacks: nothing is printed and nothing ends the process.

#include <png.h>

#include <cstddef>
#include <string>

namespace folivant::images::png {

// What libpng told us, kept in plain storage so a longjmp can leave it.
struct Messages {
    char error[192];
    char warning[192];
};

// Installs nothing; libpng calls these through the pointers handed to
// png_create_*_struct. `on_error` never returns: it jumps to the target set
// with setjmp(png_jmpbuf(png)).
void on_error(png_structp png, png_const_charp message);
void on_warning(png_structp png, png_const_charp message);

// The error text, or a fallback; with `with_warning` the first warning is
// added in parentheses (libpng's header checks warn first, then fail with a
// generic "Invalid IHDR data").
std::string describe(const Messages& messages, bool with_warning);

class ReadHandle {
public:
    explicit ReadHandle(Messages& messages);
    ~ReadHandle();
    ReadHandle(const ReadHandle&) = delete;
    ReadHandle& operator=(const ReadHandle&) = delete;

    bool ok() const { return png_ != nullptr && info_ != nullptr; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

class WriteHandle {
public:
    explicit WriteHandle(Messages& messages);
    ~WriteHandle();
    WriteHandle(const WriteHandle&) = delete;
    WriteHandle& operator=(const WriteHandle&) = delete;

    bool ok() const { return png_ != nullptr && info_ != nullptr; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

}  // namespace folivant::images::png
