/*
 * Builds the header and the names of the stem files from the shared stem list and WAV format code.
 */
#include "stem_wav.hpp"

#include "stem_models/stem_list.hpp"
#include "wav_format/wav_format.hpp"

namespace separation {

void write_float_wav_header(std::ostream& stream, int32_t data_bytes) {
    const auto header = wav_format::canonical_header(
        {.tag = wav_format::kIeeeFloat, .channels = 2, .sample_rate = 44100, .bits = 32},
        static_cast<uint32_t>(data_bytes));
    stream.write(reinterpret_cast<const char*>(header.data()), header.size());
}

std::string stem_name(int index) {
    const auto& stems = stem_models::kStemOrder;
    if (index < 0 || index >= static_cast<int>(stems.size())) {
        return "unknown";
    }
    return std::string(stems[static_cast<std::size_t>(index)].key);
}

// An index outside the list still yields a name: -1 gives "target_-1_unknown.wav", so the result
// alone does not prove the stem exists.
std::string stem_file_name(int index) {
    return "target_" + std::to_string(index) + "_" + stem_name(index) + ".wav";
}

}  // namespace separation
