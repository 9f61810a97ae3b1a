/*
 * Turns a request's rights into /P: restricted() is true when any right is refused, and
 * permission_value clears one bit of 0xFFFFFFFC for each refused right.
 */
#include "pdf/encrypt/config.hpp"

namespace folivant::pdf::encrypt {

bool Permissions::restricted() const {
    return !(print && modify && copy && annotate && fill_forms && accessibility && assemble &&
             print_high_quality);
}

std::int32_t permission_value(const Permissions& permissions) {
    // Example: refusing only copy clears bit 16, giving 0xFFFFFFEC, which is returned as -20.
    std::uint32_t p = 0xFFFFFFFCu;
    const auto refuse = [&p](bool allowed, std::uint32_t bit) {
        if (!allowed) p &= ~bit;
    };
    refuse(permissions.print, 4);
    refuse(permissions.modify, 8);
    refuse(permissions.copy, 16);
    refuse(permissions.annotate, 32);
    refuse(permissions.fill_forms, 256);
    refuse(permissions.accessibility, 512);
    refuse(permissions.assemble, 1024);
    refuse(permissions.print_high_quality, 2048);
    return static_cast<std::int32_t>(p);
}

}  // namespace folivant::pdf::encrypt
