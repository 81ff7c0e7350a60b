// Reads the processor's model from /proc/cpuinfo and asks the engine which kernels it runs.
#include "machine_label.hpp"

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <string>

#include "kernel_set.hpp"

namespace bench {

namespace {

// The value of the first "key : value" line of /proc/cpuinfo whose key is `key`.
std::string cpuinfo_value(const std::string& key) {
    // Each processor repeats the same keys, so returning at the first match gives the first
    // processor's value. A file that cannot be opened fails the first getline, and the result is
    // then empty, as for a missing key.
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        // The key is padded with blanks or tabs up to the colon. Trimming them and comparing the
        // whole key keeps "model" from matching "model name".
        std::string name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
            name.pop_back();
        }
        if (name == key) {
            const std::size_t start = line.find_first_not_of(' ', colon + 1);
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    }
    return {};
}

}  // namespace

std::string processor_model() {
    std::string model = cpuinfo_value("model name");
    if (model.empty()) {
        model = "unknown processor";
    }
    const std::string family = cpuinfo_value("cpu family");
    const std::string number = cpuinfo_value("model");
    // Family and model are added independently, so with neither readable the text is just the
    // model name or "unknown processor".
    if (!family.empty()) {
        model += " family " + family;
    }
    if (!number.empty()) {
        model += " model " + number;
    }
    return model;
}

std::string kernels_text(kernels_used used) {
    switch (used) {
        case kernels_used::engine:
            return separation::kernel_set_name(separation::active_kernels());
        case kernels_used::none:
            return "none (no engine code)";
        case kernels_used::onnxruntime:
            return "ONNX Runtime's own";
        case kernels_used::engine_onnxruntime:
            return std::string(separation::kernel_set_name(separation::active_kernels())) +
                   " beside ONNX Runtime's own";
    }
    // Reached only by a value outside the four enumerators.
    return "unknown";
}

std::string machine_label(kernels_used used) {
    std::string label = "[";
    label += processor_model();
    label += "; kernels: ";
    label += kernels_text(used);
    label += "]";
    return label;
}

std::string labelled(std::string_view line, kernels_used used) {
    return std::string(line) + " " + machine_label(used);
}

void print_labelled(kernels_used used, const char* format, ...) {
    va_list args;
    // The text goes out before the label is looked up, so the label follows it on the same line.
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    // A label stays the same for the whole process: each is read once (the benches print
    // from one thread).
    static std::string labels[4];
    // The enumerator's value is the index: a fifth enumerator needs a larger array. A finished
    // label starts with "[", so an empty string can only mean that it has not been built yet.
    std::string& label = labels[static_cast<int>(used)];
    if (label.empty()) {
        label = machine_label(used);
    }
    std::printf(" %s\n", label.c_str());
}

// Matches whole words in exact case, and writes *used only on a match, so a caller's default
// survives a false return.
bool parse_kernels_used(std::string_view text, kernels_used* used) {
    if (text == "engine") {
        *used = kernels_used::engine;
    } else if (text == "none") {
        *used = kernels_used::none;
    } else if (text == "onnxruntime") {
        *used = kernels_used::onnxruntime;
    } else if (text == "engine+onnxruntime") {
        *used = kernels_used::engine_onnxruntime;
    } else {
        return false;
    }
    return true;
}

}  // namespace bench
