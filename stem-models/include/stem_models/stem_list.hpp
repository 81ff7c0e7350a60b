#pragma once
// The stems a splitter model writes, in output order, with their file names: a four-stem
// model writes the first four, a six-stem model all six. Every reader of stem names (the
// catalogue entries, both separation engines, the model list the page reads) uses this list.

#include <array>
#include <string_view>

namespace stem_models {

struct ExpectedStem {
    std::string_view key;        // "drums", "bass", ...
    std::string_view file_name;  // "target_0_drums.wav", ...
};

inline constexpr std::array<ExpectedStem, 6> kStemOrder{{
    {"drums", "target_0_drums.wav"},
    {"bass", "target_1_bass.wav"},
    {"other", "target_2_other.wav"},
    {"vocals", "target_3_vocals.wav"},
    {"guitar", "target_4_guitar.wav"},
    {"piano", "target_5_piano.wav"},
}};

}  // namespace stem_models
