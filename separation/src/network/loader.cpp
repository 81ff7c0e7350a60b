// The weight file loader: the magic that tells a four- from a six-source model, then every
// tensor record in turn, each bound by name to the engine weight it fills.
#include "loader.hpp"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <memory>
#include <string>
#include <variant>

#include "separation/log.hpp"
#include "weight_names.hpp"

namespace separation {

// Fills a demucs_weights from a binary file: a four-byte magic selects the variant, then tensor
// records follow until no further header can be read. The variant must be settled first, because
// the crosstransformer and then the name table are built from it, and the table's entries point at
// the tensors to fill. Each record is looked up by name, load_entry picks the reader for its
// tensor type, and the entry is marked as loaded. The marks are checked once the records end, and
// only then are the deferred conversions finished. A false return can leave the model partly
// filled.
void print_diagnostic(std::FILE* stream, const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut, and the stream only selects the log level: nothing is
    // written to it.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    log_line(stream == stderr ? log_level::error : log_level::info, buffer);
}

namespace {

constexpr const char* loader_name = "load_demucs_model";

int64_t load_entry(std::FILE* file, const char* name, const weight_ref& weight,
                   const int32_t dims[4], int32_t count) {
    // One overload per alternative of weight_ref: std::visit does not compile if an alternative
    // has no matching overload. Each returns the bytes loaded, and the caller takes 0 as failure.
    struct visitor {
        std::FILE* file;
        const char* name;
        const int32_t* dims;
        int32_t count;
        int64_t operator()(tensor1d* t) const {
            return load_single_tensor1d(file, name, *t, dims, count);
        }
        int64_t operator()(tensor3d* t) const {
            return load_single_tensor3d(file, name, *t, dims, count);
        }
        int64_t operator()(tensor4d* t) const {
            return load_single_tensor4d(file, name, *t, dims, count);
        }
        int64_t operator()(matrix* t) const {
            return load_single_matrix(file, name, *t, dims, count);
        }
        int64_t operator()(vector* t) const {
            return load_single_vector(file, name, *t, dims, count);
        }
    };
    return std::visit(visitor{file, name, dims, count}, weight);
}

struct file_closer {
    // unique_ptr skips its deleter for a null pointer, so a failed open never reaches fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool check_all_present(const name_table& table) {
    size_t missing = 0;
    const char* first = nullptr;
    for (const auto& [name, entry] : table) {
        if (!entry.loaded) {
            if (missing++ == 0) {
                // Borrows the key's characters from the table, which stays unchanged while the
                // pointer is in use.
                first = name.c_str();
            }
        }
    }
    if (missing > 0) {
        print_diagnostic(stderr, "%s: model file lacks %zu tensors, first %s\n", loader_name,
                         missing, first);
        return false;
    }
    return true;
}

}  // namespace

bool load_demucs_model(const std::string& model_file, demucs_weights& model) {
    print_diagnostic(stdout, "%s: loading model\n", loader_name);
    const auto start = std::chrono::system_clock::now();
    print_diagnostic(stdout, "Loading model_file... \n");

    std::unique_ptr<std::FILE, file_closer> file(open_model_file(model_file.c_str()));
    if (!file) {
        print_diagnostic(stderr, "%s: failed to open %s\n", loader_name, model_file.c_str());
        return false;
    }
    print_diagnostic(stdout, "Checking the magic of model_file\n");
    uint32_t magic = 0;
    // A file shorter than four bytes ends in the same bad magic error as a wrong value.
    const bool have_magic = std::fread(&magic, 4, 1, file.get()) == 1;
    if (have_magic && magic == 0x646D6336u) {
        model.four_sources = false;
        print_diagnostic(stdout, "Model magic is Demucs 6-source\n");
        set_six_source_shapes(model);
    } else if (have_magic && magic == 0x646D6334u) {
        model.four_sources = true;
        print_diagnostic(stdout, "Model magic is Demucs 4-source\n");
    } else {
        print_diagnostic(stderr, "%s: invalid model data (bad magic)\n", loader_name);
        return false;
    }
    // Must agree with four_sources, since infer_chunk casts this object by that flag, and must
    // come before build_name_table, which collects pointers to the weights.
    model.crosstransformer = make_crosstransformer(model.four_sources);

    print_diagnostic(stdout, "Loading demucs model... \n");
    print_diagnostic(stdout, "Loading weights from model_file\n");
    name_table table = build_name_table(model);
    size_t longest_name = 0;
    for (const auto& entry : table) {
        longest_name = std::max(longest_name, entry.first.size());
    }

    int64_t total_bytes = 0;
    unsigned tensor_count = 0;
    std::string name;
    // Declared after file and so destroyed before it, which keeps the file open for this object's
    // whole life on the early returns too.
    deferred_conversions conversions;
    for (;;) {
        int32_t header[2];
        // A short read is no error in itself: the end of the file and a cut header both leave the
        // loop, and check_all_present decides whether the model is complete.
        if (std::fread(header, 4, 2, file.get()) != 2) {
            break;
        }
        const int32_t n_dims = header[0];
        const int32_t name_length = header[1];
        int32_t dims[4] = {1, 1, 1, 1};
        int32_t count = 1;
        if (!read_tensor_dims(file.get(), n_dims, dims, count)) {
            return false;
        }
        // Refused while still signed, so the cast to size_t below sees only positive lengths.
        if (name_length <= 0) {
            return false;
        }
        // No valid name is longer than the longest in the table: refuse
        // before allocating a buffer for it.
        if (static_cast<size_t>(name_length) > longest_name) {
            print_diagnostic(stderr, "%s: rejected tensor name of %d bytes\n", loader_name,
                             name_length);
            return false;
        }
        name.resize(static_cast<size_t>(name_length));
        if (std::fread(name.data(), 1, name.size(), file.get()) != name.size()) {
            break;
        }
        const auto found = table.find(name);
        const int64_t bytes = found == table.end() ? 0
                                                   : load_entry(file.get(), name.c_str(),
                                                                found->second.weight, dims, count);
        // Zero stands for an unknown name as well as a failed read, so past this check found is a
        // valid iterator.
        if (bytes == 0) {
            print_diagnostic(stderr, "%s: failed to load %s\n", loader_name, name.c_str());
            return false;
        }
        // Completeness rests on these flags, not on tensor_count, which would count a repeated
        // name twice.
        found->second.loaded = true;
        total_bytes += bytes;
        ++tensor_count;
    }
    if (!check_all_present(table)) {
        return false;
    }
    // The values are read from the file, still open, as they are converted.
    if (!conversions.finish()) {
        return false;
    }
    file.reset();
    const auto end = std::chrono::system_clock::now();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(end - start).count();
    const float seconds = static_cast<float>(micros) / 1000000.0f;
    // The size is in units of 1024 * 1024 bytes: a total of 104857600 prints as 100.00 MB.
    print_diagnostic(stdout, "Loaded model (%u tensors, %6.2f MB) in %f s\n", tensor_count,
                     static_cast<double>(total_bytes) / (1024.0 * 1024.0),
                     static_cast<double>(seconds));
    return true;
}

}  // namespace separation
