/*
 * Walks a byte string one sequence at a time, taking each length from the lead byte: 0xE2 >> 4 is
 * 14, so three bytes.
 */
#pragma once
#include <string_view>

namespace tw::app {

// True when the bytes are well-formed UTF-8.
inline bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t len = c < 0x80         ? 1
                                : (c >> 5) == 6  ? 2
                                : (c >> 4) == 14 ? 3
                                : (c >> 3) == 30 ? 4
                                                 : 0;
        // Checked before the loop below, which would otherwise read past the end of a sequence cut
        // short.
        if (len == 0 || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        }
        i += len;
    }
    return true;
}

}  // namespace tw::app
