// The label of the machine and kernel set a bench line's figure was measured with.
#pragma once

#include <string>
#include <string_view>

namespace bench {

// Which kernels did the work a line reports.
enum class kernels_used {
    engine,              // the separation engine's, on the set it chose for this process
    none,                // no engine code (page code, file decoding)
    onnxruntime,         // ONNX Runtime's own, which it picks itself
    engine_onnxruntime,  // both, side by side
};

// "AMD EPYC family 26 model 2" from the processor's model name, family and model (a
// virtual machine often reports a bare "AMD EPYC" as its model name, and the family is
// what tells one generation from the next).
std::string processor_model();

// "[AMD EPYC family 26 model 2; kernels: avx512]": what every bench line that prints a time
// or a ratio ends with, and what the bench READMEs put above their tables.
std::string machine_label(kernels_used used = kernels_used::engine);

// `line` with the label after it.
std::string labelled(std::string_view line, kernels_used used = kernels_used::engine);

// printf to standard output with the label and a line end after the text (`format` has no
// line end of its own).
void print_labelled(kernels_used used, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The kernels part alone ("avx512", "none (no engine code)", ...).
std::string kernels_text(kernels_used used);

// Parses "engine", "none", "onnxruntime" or "engine+onnxruntime"; false for anything else.
bool parse_kernels_used(std::string_view text, kernels_used* used);

}  // namespace bench
