#include "loader.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <unordered_set>
#include <variant>
#include <vector>

#include "scratch.hpp"
#include "separation/log.hpp"

namespace separation {

float half_to_float(uint16_t bits) {
    const uint32_t sign = static_cast<uint32_t>(bits & 0x8000u) << 16;
    const uint32_t exponent = (bits >> 10) & 0x1fu;
    const uint32_t mantissa = bits & 0x3ffu;
    uint32_t out;
    if (exponent == 0x1f) {
        out = sign | 0x7f800000u | (mantissa << 13);
    } else if (exponent != 0) {
        out = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        out = sign;
    } else {
        // Subnormal: value = mantissa * 2^-24, exact in single precision.
        float value = static_cast<float>(mantissa) * 0x1p-24f;
        std::memcpy(&out, &value, sizeof out);
        out |= sign;
    }
    float result;
    std::memcpy(&result, &out, sizeof result);
    return result;
}

void print_diagnostic(std::FILE* stream, const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    log_line(stream == stderr ? log_level::error : log_level::info, buffer);
}

namespace {

constexpr const char* loader_name = "load_demucs_model";

int64_t remaining_bytes(std::FILE* file) {
    struct stat info {};
    if (fstat(fileno(file), &info) != 0) {
        return 0;
    }
    const long position = std::ftell(file);
    return position < 0 ? 0 : static_cast<int64_t>(info.st_size) - position;
}

std::string shape_text(const char* label, const int32_t* dims, int rank) {
    std::string text = label;
    text += ": [";
    for (int i = 0; i < rank; ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += std::to_string(dims[i]);
    }
    text += "]";
    return text;
}

// Both shapes on one line, so that it reaches the log whole.
void print_shape_line(const char* reader, const int32_t* record, const int64_t* engine, int rank) {
    int32_t engine32[4];
    for (int i = 0; i < rank; ++i) {
        engine32[i] = static_cast<int32_t>(engine[i]);
    }
    log_line(log_level::error, std::string(reader) + ": " +
                                   shape_text("model file shape", record, rank) + ", " +
                                   shape_text("engine shape", engine32, rank));
}

// Checks a record against a weight of `rank` dims and reads its values in file
// (row-major) order into `values`. Answers false after the reader's message.
bool read_record_values(std::FILE* file, const char* reader, const char* kind, const char* name,
                        const int64_t* shape, int rank, const int32_t dims[4], int32_t count,
                        std::vector<uint16_t>& values) {
    int64_t expected = 1;
    for (int i = 0; i < rank; ++i) {
        expected *= shape[i];
    }
    if (count != expected) {
        print_diagnostic(stderr, "%s: %s '%s' has wrong size in model file\n", reader, kind, name);
        print_shape_line(reader, dims, shape, rank);
        return false;
    }
    bool fits = shape_fits_rank(dims, rank, count);
    for (int i = 0; fits && i < rank; ++i) {
        fits = dims[i] == shape[i];
    }
    if (!fits) {
        print_diagnostic(stderr, "%s: tensor '%s' has a malformed shape\n", reader, name);
        return false;
    }
    // Refuse before allocating when the file cannot hold the values.
    const int64_t bytes = 2 * static_cast<int64_t>(count);
    if (remaining_bytes(file) < bytes) {
        print_diagnostic(stderr, "%s: tensor '%s' is truncated\n", reader, name);
        return false;
    }
    values.resize(static_cast<size_t>(count));
    if (std::fread(values.data(), 2, values.size(), file) != values.size()) {
        print_diagnostic(stderr, "%s: tensor '%s' is truncated\n", reader, name);
        return false;
    }
    return true;
}

// Record element (i0, i1, i2, i3), row-major in the file, goes to the element
// with the same indices of a column-major target of extents e0..e3.
void place_values(const std::vector<uint16_t>& values, float* target, const int64_t* shape,
                  int rank) {
    int64_t e[4] = {1, 1, 1, 1};
    for (int i = 0; i < rank; ++i) {
        e[i] = shape[i];
    }
    if (e[2] == 1 && e[3] == 1) {
        // A matrix is a transpose: done in square tiles, so the reads of a
        // tile's rows and the writes of its columns both stay in cache, where
        // the plain order wrote every value to another cache line.
        constexpr int64_t tile = 32;
        for (int64_t i1_tile = 0; i1_tile < e[1]; i1_tile += tile) {
            const int64_t i1_end = std::min(i1_tile + tile, e[1]);
            for (int64_t i0_tile = 0; i0_tile < e[0]; i0_tile += tile) {
                const int64_t i0_end = std::min(i0_tile + tile, e[0]);
                for (int64_t i1 = i1_tile; i1 < i1_end; ++i1) {
                    for (int64_t i0 = i0_tile; i0 < i0_end; ++i0) {
                        target[i0 + e[0] * i1] =
                            half_to_float(values[static_cast<size_t>(i0 * e[1] + i1)]);
                    }
                }
            }
        }
        return;
    }
    size_t position = 0;
    for (int64_t i0 = 0; i0 < e[0]; ++i0) {
        for (int64_t i1 = 0; i1 < e[1]; ++i1) {
            for (int64_t i2 = 0; i2 < e[2]; ++i2) {
                for (int64_t i3 = 0; i3 < e[3]; ++i3) {
                    target[i0 + e[0] * (i1 + e[1] * (i2 + e[2] * i3))] =
                        half_to_float(values[position++]);
                }
            }
        }
    }
}

// One record's values on their way into their tensor.
struct conversion {
    std::vector<uint16_t> values;
    float* target;
    std::array<int64_t, 4> shape;
    int rank;
};

void convert(const conversion& c) {
    // The transformer's weights are read (and packed) again for every chunk.
    advise_large_pages(c.target, static_cast<int64_t>(c.values.size()));
    place_values(c.values, c.target, c.shape.data(), c.rank);
}

// While a whole file loads, the records' conversions are collected here and
// run on a few threads once every record has been read and checked.
thread_local std::vector<conversion>* deferred_conversions = nullptr;

template <class Target>
int64_t load_into(std::FILE* file, const char* reader, const char* kind, const char* name,
                  Target& target, const int64_t* shape, int rank, const int32_t dims[4],
                  int32_t count) {
    conversion c{{}, target.data(), {1, 1, 1, 1}, rank};
    if (!read_record_values(file, reader, kind, name, shape, rank, dims, count, c.values)) {
        return 0;
    }
    std::copy_n(shape, rank, c.shape.begin());
    if (deferred_conversions != nullptr) {
        deferred_conversions->push_back(std::move(c));
    } else {
        convert(c);
    }
    return 2 * static_cast<int64_t>(count);
}

// Converts every collected record into its tensor. A tensor named twice in a
// file gets its last record, as when records are converted as they are read.
// The work (16-bit to 32-bit values, the tensors' fresh pages) is split over
// up to four threads: loading is the one stretch of a separation before its
// parts run, so the threads that will run them would otherwise wait here.
void convert_all(std::vector<conversion>& pending) {
    std::vector<const conversion*> last;
    std::unordered_set<const float*> seen;
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        if (seen.insert(it->target).second) {
            last.push_back(&*it);
        }
    }
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < last.size(); i = next++) {
            convert(*last[i]);
        }
    };
    const unsigned helpers = std::min({3u, std::max(std::thread::hardware_concurrency(), 1u) - 1,
                                       static_cast<unsigned>(last.size() / 2)});
    std::vector<std::thread> threads;
    try {
        for (unsigned i = 0; i < helpers; ++i) {
            threads.emplace_back(work);
        }
    } catch (...) {
        // Fewer helpers than asked for: the calling thread does the rest.
    }
    work();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

}  // namespace

bool read_tensor_dims(std::FILE* file, int32_t n_dims, int32_t dims[4], int32_t& count) {
    if (static_cast<uint32_t>(n_dims) > 4) {
        print_diagnostic(stderr, "%s: rejected tensor with %d dims\n", "read_tensor_dims", n_dims);
        return false;
    }
    int64_t product = 1;
    for (int d = 0; d < n_dims; ++d) {
        int32_t value = 0;
        if (std::fread(&value, 4, 1, file) != 1 || value < 1) {
            print_diagnostic(stderr, "%s: rejected tensor dim %d\n", "read_tensor_dims", d);
            return false;
        }
        dims[d] = value;
        product *= value;
        if (product > 2147483647) {
            print_diagnostic(stderr, "%s: rejected oversized tensor\n", "read_tensor_dims");
            return false;
        }
    }
    count = static_cast<int32_t>(product);
    return true;
}

bool shape_fits_rank(const int32_t dims[4], int rank, int64_t count) {
    int64_t product = 1;
    for (int i = 0; i < rank; ++i) {
        product *= dims[i];
    }
    if (product != count) {
        return false;
    }
    for (int i = rank; i < 4; ++i) {
        if (dims[i] != 1) {
            return false;
        }
    }
    return true;
}

int64_t load_single_tensor1d(std::FILE* file, const char* name, tensor1d& target,
                             const int32_t dims[4], int32_t count) {
    const int64_t shape[1] = {target.dimension(0)};
    return load_into(file, "load_single_tensor1d", "tensor", name, target, shape, 1, dims, count);
}

int64_t load_single_tensor3d(std::FILE* file, const char* name, tensor3d& target,
                             const int32_t dims[4], int32_t count) {
    const int64_t shape[3] = {target.dimension(0), target.dimension(1), target.dimension(2)};
    return load_into(file, "load_single_tensor3d", "tensor", name, target, shape, 3, dims, count);
}

int64_t load_single_tensor4d(std::FILE* file, const char* name, tensor4d& target,
                             const int32_t dims[4], int32_t count) {
    const int64_t shape[4] = {target.dimension(0), target.dimension(1), target.dimension(2),
                              target.dimension(3)};
    return load_into(file, "load_single_tensor4d", "tensor", name, target, shape, 4, dims, count);
}

int64_t load_single_matrix(std::FILE* file, const char* name, matrix& target, const int32_t dims[4],
                           int32_t count) {
    const int64_t shape[2] = {target.rows(), target.cols()};
    return load_into(file, "load_single_matrix", "tensor", name, target, shape, 2, dims, count);
}

int64_t load_single_vector(std::FILE* file, const char* name, vector& target, const int32_t dims[4],
                           int32_t count) {
    const int64_t shape[1] = {target.size()};
    return load_into(file, "load_single_vector", "vector", name, target, shape, 1, dims, count);
}

std::FILE* open_model_file(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        return nullptr;
    }
    return std::fopen(path, "rb");
}

namespace {

using weight_ref = std::variant<tensor1d*, tensor3d*, tensor4d*, matrix*, vector*>;

struct table_entry {
    weight_ref weight;
    bool loaded = false;
};

using name_table = std::map<std::string, table_entry, std::less<>>;

void add_dconv_names(name_table& table, demucs_weights& m) {
    const char* prefixes[4] = {"encoder.", "decoder.", "tencoder.", "tdecoder."};
    for (int role = 0; role < 4; ++role) {
        for (int index = 0; index < 4; ++index) {
            const int level = (role % 2 == 0) ? index : 3 - index;
            for (int j = 0; j < 2; ++j) {
                const std::string base =
                    prefixes[role] + std::to_string(index) + ".dconv.layers." + std::to_string(j);
                table[base + ".0.weight"] = {&m.dconv_0_weight[role][level][j]};
                table[base + ".0.bias"] = {&m.dconv_0_bias[role][level][j]};
                table[base + ".1.weight"] = {&m.dconv_1_weight[role][level][j]};
                table[base + ".1.bias"] = {&m.dconv_1_bias[role][level][j]};
                table[base + ".3.weight"] = {&m.dconv_3_weight[role][level][j]};
                table[base + ".3.bias"] = {&m.dconv_3_bias[role][level][j]};
                table[base + ".4.weight"] = {&m.dconv_4_weight[role][level][j]};
                table[base + ".4.bias"] = {&m.dconv_4_bias[role][level][j]};
                table[base + ".6.scale"] = {&m.dconv_6_scale[role][level][j]};
            }
        }
    }
}

void add_layer_names(name_table& table, demucs_weights& m) {
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        table["encoder." + n + ".conv.weight"] = {&m.encoder_conv_weight[i]};
        table["encoder." + n + ".conv.bias"] = {&m.encoder_conv_bias[i]};
        table["encoder." + n + ".rewrite.weight"] = {&m.encoder_rewrite_weight[i]};
        table["encoder." + n + ".rewrite.bias"] = {&m.encoder_rewrite_bias[i]};
        table["tencoder." + n + ".conv.weight"] = {&m.tencoder_conv_weight[i]};
        table["tencoder." + n + ".conv.bias"] = {&m.tencoder_conv_bias[i]};
        table["tencoder." + n + ".rewrite.weight"] = {&m.tencoder_rewrite_weight[i]};
        table["tencoder." + n + ".rewrite.bias"] = {&m.tencoder_rewrite_bias[i]};
        table["decoder." + n + ".conv_tr.weight"] = {&m.decoder_conv_tr_weight[i]};
        table["decoder." + n + ".conv_tr.bias"] = {&m.decoder_conv_tr_bias[i]};
        table["decoder." + n + ".rewrite.weight"] = {&m.decoder_rewrite_weight[i]};
        table["decoder." + n + ".rewrite.bias"] = {&m.decoder_rewrite_bias[i]};
        table["tdecoder." + n + ".conv_tr.weight"] = {&m.tdecoder_conv_tr_weight[i]};
        table["tdecoder." + n + ".conv_tr.bias"] = {&m.tdecoder_conv_tr_bias[i]};
        table["tdecoder." + n + ".rewrite.weight"] = {&m.tdecoder_rewrite_weight[i]};
        table["tdecoder." + n + ".rewrite.bias"] = {&m.tdecoder_rewrite_bias[i]};
    }
    table["freq_emb.embedding.weight"] = {&m.freq_emb_embedding_weight};
}

void add_transformer_names(name_table& table, demucs_weights& m) {
    crosstransformer_base& x = *m.crosstransformer;
    if (m.four_sources) {
        auto& s = static_cast<demucs_crosstransformer_4s&>(x);
        table["channel_upsampler.weight"] = {&s.channel_upsampler_weight};
        table["channel_upsampler.bias"] = {&s.channel_upsampler_bias};
        table["channel_downsampler.weight"] = {&s.channel_downsampler_weight};
        table["channel_downsampler.bias"] = {&s.channel_downsampler_bias};
        table["channel_upsampler_t.weight"] = {&s.channel_upsampler_t_weight};
        table["channel_upsampler_t.bias"] = {&s.channel_upsampler_t_bias};
        table["channel_downsampler_t.weight"] = {&s.channel_downsampler_t_weight};
        table["channel_downsampler_t.bias"] = {&s.channel_downsampler_t_bias};
    }
    table["crosstransformer.norm_in.weight"] = {&x.norm_in_weight};
    table["crosstransformer.norm_in.bias"] = {&x.norm_in_bias};
    table["crosstransformer.norm_in_t.weight"] = {&x.norm_in_t_weight};
    table["crosstransformer.norm_in_t.bias"] = {&x.norm_in_t_bias};
    for (int b = 0; b < 2; ++b) {
        const std::string branch =
            b == 0 ? "crosstransformer.layers." : "crosstransformer.layers_t.";
        for (int n = 0; n < 5; ++n) {
            const std::string p = branch + std::to_string(n);
            if (n % 2 == 0) {
                const int i = n / 2;
                table[p + ".self_attn.in_proj_weight"] = {&x.self_in_proj_weight[b][i]};
                table[p + ".self_attn.in_proj_bias"] = {&x.self_in_proj_bias[b][i]};
                table[p + ".self_attn.out_proj.weight"] = {&x.self_out_proj_weight[b][i]};
                table[p + ".self_attn.out_proj.bias"] = {&x.self_out_proj_bias[b][i]};
                table[p + ".linear1.weight"] = {&x.self_linear1_weight[b][i]};
                table[p + ".linear1.bias"] = {&x.self_linear1_bias[b][i]};
                table[p + ".linear2.weight"] = {&x.self_linear2_weight[b][i]};
                table[p + ".linear2.bias"] = {&x.self_linear2_bias[b][i]};
                table[p + ".norm1.weight"] = {&x.self_norm1_weight[b][i]};
                table[p + ".norm1.bias"] = {&x.self_norm1_bias[b][i]};
                table[p + ".norm2.weight"] = {&x.self_norm2_weight[b][i]};
                table[p + ".norm2.bias"] = {&x.self_norm2_bias[b][i]};
                table[p + ".norm_out.weight"] = {&x.self_norm_out_weight[b][i]};
                table[p + ".norm_out.bias"] = {&x.self_norm_out_bias[b][i]};
                table[p + ".gamma_1.scale"] = {&x.self_gamma_1_scale[b][i]};
                table[p + ".gamma_2.scale"] = {&x.self_gamma_2_scale[b][i]};
            } else {
                const int i = (n - 1) / 2;
                table[p + ".cross_attn.in_proj_weight"] = {&x.cross_in_proj_weight[b][i]};
                table[p + ".cross_attn.in_proj_bias"] = {&x.cross_in_proj_bias[b][i]};
                table[p + ".cross_attn.out_proj.weight"] = {&x.cross_out_proj_weight[b][i]};
                table[p + ".cross_attn.out_proj.bias"] = {&x.cross_out_proj_bias[b][i]};
                table[p + ".linear1.weight"] = {&x.cross_linear1_weight[b][i]};
                table[p + ".linear1.bias"] = {&x.cross_linear1_bias[b][i]};
                table[p + ".linear2.weight"] = {&x.cross_linear2_weight[b][i]};
                table[p + ".linear2.bias"] = {&x.cross_linear2_bias[b][i]};
                table[p + ".norm1.weight"] = {&x.cross_norm1_weight[b][i]};
                table[p + ".norm1.bias"] = {&x.cross_norm1_bias[b][i]};
                table[p + ".norm2.weight"] = {&x.cross_norm2_weight[b][i]};
                table[p + ".norm2.bias"] = {&x.cross_norm2_bias[b][i]};
                table[p + ".norm3.weight"] = {&x.cross_norm3_weight[b][i]};
                table[p + ".norm3.bias"] = {&x.cross_norm3_bias[b][i]};
                table[p + ".norm_out.weight"] = {&x.cross_norm_out_weight[b][i]};
                table[p + ".norm_out.bias"] = {&x.cross_norm_out_bias[b][i]};
                table[p + ".gamma_1.scale"] = {&x.cross_gamma_1_scale[b][i]};
                table[p + ".gamma_2.scale"] = {&x.cross_gamma_2_scale[b][i]};
            }
        }
    }
}

name_table build_name_table(demucs_weights& model) {
    name_table table;
    add_layer_names(table, model);
    add_dconv_names(table, model);
    add_transformer_names(table, model);
    return table;
}

int64_t load_entry(std::FILE* file, const char* name, const weight_ref& weight,
                   const int32_t dims[4], int32_t count) {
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
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool check_all_present(const name_table& table) {
    size_t missing = 0;
    const char* first = nullptr;
    for (const auto& [name, entry] : table) {
        if (!entry.loaded) {
            if (missing++ == 0) {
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

std::vector<int64_t> dims_of(const weight_ref& weight) {
    struct visitor {
        std::vector<int64_t> operator()(tensor1d* t) const { return {t->dimension(0)}; }
        std::vector<int64_t> operator()(tensor3d* t) const {
            return {t->dimension(0), t->dimension(1), t->dimension(2)};
        }
        std::vector<int64_t> operator()(tensor4d* t) const {
            return {t->dimension(0), t->dimension(1), t->dimension(2), t->dimension(3)};
        }
        std::vector<int64_t> operator()(matrix* t) const { return {t->rows(), t->cols()}; }
        std::vector<int64_t> operator()(vector* t) const { return {t->size()}; }
    };
    return std::visit(visitor{}, weight);
}

void set_six_source_shapes(demucs_weights& model) {
    model.decoder_conv_tr_weight[3] = tensor4d(48, 24, 8, 1);
    model.decoder_conv_tr_bias[3] = tensor1d(24);
    model.tdecoder_conv_tr_weight[3] = tensor3d(48, 12, 8);
    model.tdecoder_conv_tr_bias[3] = tensor1d(12);
}

}  // namespace

std::vector<tensor_spec> model_tensor_specs(bool four_sources) {
    auto model = std::make_unique<demucs_weights>();
    model->four_sources = four_sources;
    if (!four_sources) {
        set_six_source_shapes(*model);
    }
    model->crosstransformer = make_crosstransformer(four_sources);
    std::vector<tensor_spec> specs;
    for (const auto& [name, entry] : build_name_table(*model)) {
        specs.push_back({name, dims_of(entry.weight)});
    }
    return specs;
}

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
    std::vector<conversion> pending;
    struct deferring {
        explicit deferring(std::vector<conversion>* to) { deferred_conversions = to; }
        ~deferring() { deferred_conversions = nullptr; }
    } const defer_conversions(&pending);
    for (;;) {
        int32_t header[2];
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
        if (bytes == 0) {
            print_diagnostic(stderr, "%s: failed to load %s\n", loader_name, name.c_str());
            return false;
        }
        found->second.loaded = true;
        total_bytes += bytes;
        ++tensor_count;
    }
    file.reset();
    if (!check_all_present(table)) {
        return false;
    }
    convert_all(pending);
    const auto end = std::chrono::system_clock::now();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(end - start).count();
    const float seconds = static_cast<float>(micros) / 1000000.0f;
    print_diagnostic(stdout, "Loaded model (%u tensors, %6.2f MB) in %f s\n", tensor_count,
                     static_cast<double>(total_bytes) / (1024.0 * 1024.0),
                     static_cast<double>(seconds));
    return true;
}

}  // namespace separation
