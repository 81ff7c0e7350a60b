#pragma once
// A refusal of the stem service: the text the user reads beside a kind of a closed set, so
// the command answering the page decides by the kind and no caller recognises a refusal by
// its wording. Every site names its kind (`failed` when none of the set says more); a text
// alone is no refusal, so the compiler finds a site that forgot to say what failed.

#include <ostream>
#include <string>

namespace stem_engine {

template <class Kind>
struct Refusal {
    Kind kind;
    std::string text;

    Refusal(Kind k, std::string message) : kind(k), text(std::move(message)) {}

    friend std::ostream& operator<<(std::ostream& out, const Refusal& refusal) {
        return out << refusal.text;
    }
};

}  // namespace stem_engine
