// Runs the network once over one chunk and writes its stage tensors as .npy
// files, for comparison with an independent reference.
//
// separation_stage_dump --weights <file> --input <mix.npy> --out <dir>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "npy.hpp"
#include "separation/network.hpp"

namespace {

int usage() {
    std::fputs("usage: separation_stage_dump --weights <file> --input <mix.npy> --out <dir>\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string weights_path, input_path, out_dir;
    // Takes arguments as option and value pairs, in any order; a repeated option keeps its last
    // value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--weights") {
            weights_path = argv[i + 1];
        } else if (key == "--input") {
            input_path = argv[i + 1];
        } else if (key == "--out") {
            out_dir = argv[i + 1];
        } else {
            return usage();
        }
    }
    // Catches options that were left out, and also a final option without a value, which the loop
    // never looks at.
    if (weights_path.empty() || input_path.empty() || out_dir.empty()) {
        return usage();
    }
    try {
        auto model = std::make_unique<separation::demucs_weights>();
        if (!separation::load_demucs_model(weights_path, *model)) {
            std::fputs("failed to load model\n", stderr);
            return 1;
        }
        const stage_dump::npy_array mix = stage_dump::read_npy(input_path);
        constexpr int64_t length = separation::chunk_samples_in_use;
        // The number of axes is tested first, so the two indexed reads happen only when both
        // exist.
        if (mix.shape.size() != 2 || mix.shape[0] != 2 || mix.shape[1] != length) {
            std::fputs("the input must be a float32 array of shape (2, 343980)\n", stderr);
            return 1;
        }
        separation::chunk_buffers buffers(2, static_cast<int>(length), model->source_count());
        separation::stft_buffers stft_work(buffers.padded_length);
        for (int64_t t = 0; t < length; ++t) {
            for (int64_t c = 0; c < 2; ++c) {
                // Finds channel c at time t in either layout. For c = 1 and t = 3,
                // first-axis-fastest order gives 1 + 2 * 3 = 7, while row order gives length + 3.
                const size_t index =
                    static_cast<size_t>(mix.fortran_order ? c + 2 * t : c * length + t);
                buffers.mix(c, t) = mix.values[index];
            }
        }
        // Must come before inference, since opening an output file does not create its folder.
        std::filesystem::create_directories(out_dir);
        // Writes one file per reported stage, named after the stage; a stage reported twice under
        // one name would keep only the later tensor. It captures out_dir by reference and is
        // passed on by address, so both must outlive the inference call.
        const separation::stage_observer observe = [&](std::string_view stage, const float* data,
                                                       std::span<const int64_t> dims) {
            const std::string path =
                (std::filesystem::path(out_dir) / (std::string(stage) + ".npy")).string();
            stage_dump::write_npy_fortran(path, data,
                                          std::vector<int64_t>(dims.begin(), dims.end()));
        };
        separation::infer_chunk(
            *model, buffers, stft_work, [](float, const std::string&) {}, 0.0f, 1.0f, &observe);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "separation_stage_dump: %s\n", error.what());
        return 1;
    }
    return 0;
}
