// Pieces of the weight file loader, exposed for tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "separation/weights.hpp"

namespace separation {

float half_to_float(uint16_t bits);

// printf-style line to the engine's log: an error when `stream` is stderr,
// else an informational line; cut to 1023 characters.
void print_diagnostic(std::FILE* stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

bool read_tensor_dims(std::FILE* file, int32_t n_dims, int32_t dims[4], int32_t& count);
bool shape_fits_rank(const int32_t dims[4], int rank, int64_t count);

// While one lives on a thread, the tensor records read there (`load_single_*`, all from
// one file) are only checked and skipped; `finish` then reads their values again from that
// file, still open, and converts them into their tensors on up to four threads (a tensor
// named twice gets its last record, as when each is converted as it is read). `finish`
// answers false, after the reader's "is truncated" line, when the file no longer holds a
// record's values. Destroyed without `finish`, nothing read since is converted.
class deferred_conversions {
public:
    deferred_conversions();
    ~deferred_conversions();
    deferred_conversions(const deferred_conversions&) = delete;
    deferred_conversions& operator=(const deferred_conversions&) = delete;
    bool finish();
};

int64_t load_single_tensor1d(std::FILE* file, const char* name, tensor1d& target,
                             const int32_t dims[4], int32_t count);
int64_t load_single_tensor3d(std::FILE* file, const char* name, tensor3d& target,
                             const int32_t dims[4], int32_t count);
int64_t load_single_tensor4d(std::FILE* file, const char* name, tensor4d& target,
                             const int32_t dims[4], int32_t count);
int64_t load_single_matrix(std::FILE* file, const char* name, matrix& target, const int32_t dims[4],
                           int32_t count);
int64_t load_single_vector(std::FILE* file, const char* name, vector& target, const int32_t dims[4],
                           int32_t count);

std::FILE* open_model_file(const char* path);

// Every tensor name the loader accepts for a model kind, with the weight's
// extents in file order.
struct tensor_spec {
    std::string name;
    std::vector<int64_t> dims;
};
std::vector<tensor_spec> model_tensor_specs(bool four_sources);

}  // namespace separation
