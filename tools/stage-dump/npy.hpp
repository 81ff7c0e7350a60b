// Minimal NumPy .npy (format 1.0) reading and writing of float32 arrays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stage_dump {

struct npy_array {
    std::vector<int64_t> shape;
    bool fortran_order = false;
    std::vector<float> values;  // in file order
};

// Reads a little-endian float32 array; throws std::runtime_error on anything else.
npy_array read_npy(const std::string& path);

// Writes `values` (first axis fastest) as a float32 array with fortran_order True.
void write_npy_fortran(const std::string& path, const float* values,
                       const std::vector<int64_t>& shape);

}  // namespace stage_dump
