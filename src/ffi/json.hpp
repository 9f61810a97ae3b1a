#pragma once
// The JSON writer of every report: fixed key order, no whitespace, doubles in
// their shortest round-trip positional form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folivant::pdf_ffi::verify {

std::string json_escape(std::string_view text);

}  // namespace folivant::pdf_ffi::verify

namespace folivant::pdf_ffi::json {

class Writer {
public:
    Writer& begin_object();
    Writer& end_object();
    Writer& begin_array();
    Writer& end_array();
    // Writes the key of the next member; the value call follows.
    Writer& key(std::string_view name);

    Writer& string(std::string_view text);
    Writer& optional_string(const std::optional<std::string>& text);
    Writer& number(double value);
    Writer& unsigned_number(std::uint64_t value);
    Writer& integer(std::int64_t value);
    Writer& boolean(bool value);
    Writer& null();

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void before_value();
    Writer& open(char bracket);
    Writer& close(char bracket);

    std::string out_;
    std::vector<bool> first_;  // one per open container: nothing written yet
    bool after_key_ = false;
};

// A double in the shortest form that reads back as the same double, never
// with an exponent; a value JSON cannot express is written as null.
void append_double(std::string& out, double value);

}  // namespace folivant::pdf_ffi::json
