#pragma once
// A refusal of the stem service: the text the user reads beside a kind of a closed set, so
// the command answering the page decides by the kind and no caller recognises a refusal by
// its wording. Every kind set has `failed`, the kind of a text given alone.

#include <ostream>
#include <string>
#include <string_view>

namespace stem_engine {

template <class Kind>
struct Refusal {
    Kind kind = Kind::failed;
    std::string text;

    // A text alone is a plain failure.
    Refusal(std::string message) : text(std::move(message)) {}
    Refusal(const char* message) : text(message) {}
    Refusal(std::string_view message) : text(message) {}
    Refusal(Kind k, std::string message) : kind(k), text(std::move(message)) {}

    friend bool operator==(const Refusal& refusal, std::string_view message) {
        return refusal.text == message;
    }
    friend std::ostream& operator<<(std::ostream& out, const Refusal& refusal) {
        return out << refusal.text;
    }
};

}  // namespace stem_engine
