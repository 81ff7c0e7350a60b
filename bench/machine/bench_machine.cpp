// bench_machine [engine | none | onnxruntime | engine+onnxruntime]
//
// Prints the label a bench line ends with (the processor model and the kernel set), for
// the benches that are scripts; the native benches link the same code.
#include <cstdio>

#include "machine_label.hpp"
#include "separation/log.hpp"

int main(int argc, char** argv) {
    bench::kernels_used used = bench::kernels_used::engine;
    if (argc > 2 || (argc == 2 && !bench::parse_kernels_used(argv[1], &used))) {
        std::fputs("usage: bench_machine [engine | none | onnxruntime | engine+onnxruntime]\n",
                   stderr);
        return 2;
    }
    // Only the label on standard output: the engine's own note of its kernel set stays out.
    separation::set_log_sink({}, separation::log_level::warning);
    std::printf("%s\n", bench::machine_label(used).c_str());
    return 0;
}
