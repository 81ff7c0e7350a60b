#pragma once
// ASCII letter case for texts the program compares without regard to case: header and
// coding names, file extensions, option values. Only A to Z change: a byte of a UTF-8
// character never does, whatever locale the process runs in (std::tolower follows the
// locale, and the desktop program takes the user's).

#include <string>
#include <string_view>

namespace ascii_text {

constexpr char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

}  // namespace ascii_text
