/*
 * Sends libpng's errors and warnings into a Messages record owned by the caller, and owns libpng's
 * read and write structs. The handles pass the record's address as libpng's error pointer, so
 * on_error and on_warning copy text there; on_error then longjmps to the caller's setjmp, and
 * describe later turns the stored text into a message.
 */
#include "images/png_handle.hpp"

#include <cstring>

namespace folivant::images::png {

namespace {

void copy_message(char (&slot)[192], png_const_charp message) {
    if (message == nullptr) message = "unknown error";
    // Copies at most 191 characters and then terminates explicitly, since strncpy adds no
    // terminator when the text fills the slot.
    std::strncpy(slot, message, sizeof slot - 1);
    slot[sizeof slot - 1] = '\0';
}

}  // namespace

void on_error(png_structp png, png_const_charp message) {
    if (auto* messages = static_cast<Messages*>(png_get_error_ptr(png))) {
        copy_message(messages->error, message);
    }
    // Jumps even without a record, because libpng's error handler must not return.
    png_longjmp(png, 1);
}

void on_warning(png_structp png, png_const_charp message) {
    auto* messages = static_cast<Messages*>(png_get_error_ptr(png));
    // The first warning usually names the cause of the error that follows.
    if (messages != nullptr && messages->warning[0] == '\0') copy_message(messages->warning, message);
}

std::string describe(const Messages& messages, bool with_warning) {
    // Relies on the record starting zeroed, as from_png's Messages{} does.
    std::string text = messages.error[0] != '\0' ? messages.error : "PNG codec failure";
    if (with_warning && messages.warning[0] != '\0') {
        text += " (";
        text += messages.warning;
        text += ")";
    }
    return text;
}

ReadHandle::ReadHandle(Messages& messages) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &messages, on_error, on_warning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
}

ReadHandle::~ReadHandle() {
    // The info struct is passed only if it was created.
    if (png_ != nullptr) png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
}

WriteHandle::WriteHandle(Messages& messages) {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &messages, on_error, on_warning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
}

WriteHandle::~WriteHandle() {
    if (png_ != nullptr) png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
}

}  // namespace folivant::images::png
