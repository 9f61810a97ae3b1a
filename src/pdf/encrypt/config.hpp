#pragma once
// An encryption request for the next complete save of an edited document.

#include <cstdint>
#include <string>

namespace folivant::pdf::encrypt {

// The codes are part of the C interface.
enum class EncryptAlgorithm : std::uint8_t {
    Rc4_128 = 0,  // /V 2 /R 3
    Aes128 = 1,   // /V 4 /R 4, crypt filter AESV2
    Aes256 = 2,   // /V 5 /R 6, crypt filter AESV3
};

// What a user who opens the file with the user password may do.
struct Permissions {
    bool print = true;
    bool modify = true;
    bool copy = true;
    bool annotate = true;
    bool fill_forms = true;
    bool accessibility = true;
    bool assemble = true;
    bool print_high_quality = true;

    static Permissions all() { return {}; }
    // Everything refused but extraction for accessibility.
    static Permissions accessibility_only() {
        return {false, false, false, false, false, true, false, false};
    }
    bool restricted() const;
};

// /P: every bit set but the two lowest, less one bit per refused right.
std::int32_t permission_value(const Permissions& permissions);

struct EncryptConfig {
    std::string user_password;   // raw bytes; may be empty
    std::string owner_password;  // raw bytes; empty: see Prepared::create
    Permissions permissions;
    EncryptAlgorithm algorithm = EncryptAlgorithm::Aes128;
};

}  // namespace folivant::pdf::encrypt
