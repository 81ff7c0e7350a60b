/*
 * Moves float32 arrays between memory and .npy files. Reading checks the magic, picks descr, order
 * and shape out of the header text, then loads as many values as the shape multiplies out to,
 * without rearranging them. Writing builds the header from the shape and appends the values as
 * given. Both throw std::runtime_error when the stream fails.
 */
#include "npy.hpp"

#include <cstring>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace stage_dump {

npy_array read_npy(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path);
    }
    char magic[8];
    in.read(magic, 8);
    if (!in || std::memcmp(magic, "\x93NUMPY", 6) != 0) {
        throw std::runtime_error(path + " is not a .npy file");
    }
    uint32_t header_length = 0;
    // The major version decides the width of the length field: two bytes in version 1, four in
    // later ones.
    if (magic[6] == 1) {
        uint16_t short_length = 0;
        in.read(reinterpret_cast<char*>(&short_length), 2);
        header_length = short_length;
    } else {
        in.read(reinterpret_cast<char*>(&header_length), 4);
    }
    std::string header(header_length, '\0');
    in.read(header.data(), header_length);
    if (header.find("'descr': '<f4'") == std::string::npos) {
        throw std::runtime_error(path + " does not hold little-endian float32 values");
    }
    npy_array array;
    array.fortran_order = header.find("'fortran_order': True") != std::string::npos;
    std::smatch match;
    if (!std::regex_search(header, match, std::regex("'shape': \\(([0-9, ]*)\\)"))) {
        throw std::runtime_error(path + " has no shape");
    }
    const std::string dims = match[1];
    // Starting at 1 makes an empty shape, "()", a single value. A one-axis shape such as "(5,)"
    // gives one match, so the trailing comma does no harm.
    int64_t count = 1;
    const std::regex number("[0-9]+");
    for (std::sregex_iterator it(dims.begin(), dims.end(), number), end; it != end; ++it) {
        array.shape.push_back(std::stoll(it->str()));
        count *= array.shape.back();
    }
    array.values.resize(static_cast<size_t>(count));
    in.read(reinterpret_cast<char*>(array.values.data()), count * 4);
    if (!in) {
        throw std::runtime_error(path + " is truncated");
    }
    return array;
}

void write_npy_fortran(const std::string& path, const float* values,
                       const std::vector<int64_t>& shape) {
    std::string header = "{'descr': '<f4', 'fortran_order': True, 'shape': (";
    int64_t count = 1;
    for (size_t i = 0; i < shape.size(); ++i) {
        header += (i > 0 ? ", " : "") + std::to_string(shape[i]);
        count *= shape[i];
    }
    // A one-axis shape needs the extra comma, because Python reads "(5)" as a number and "(5,)" as
    // a tuple.
    header += shape.size() == 1 ? ",), }" : "), }";
    // Pad with blanks so that the data starts on a multiple of 64 bytes.
    const size_t total = 10 + header.size() + 1;
    // The 10 counts magic, version and length field, the 1 the newline. Shape (2, 343980) gives 63
    // characters, so total is 74, 54 blanks are added and the data starts at byte 128. The outer
    // remainder avoids adding 64 blanks when total already fits.
    header.append((64 - total % 64) % 64, ' ');
    header += '\n';
    std::ofstream out(path, std::ios::binary);
    out.write("\x93NUMPY\x01\x00", 8);
    const auto length = static_cast<uint16_t>(header.size());
    out.write(reinterpret_cast<const char*>(&length), 2);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(values), count * 4);
    // Stream errors persist, so this one check covers the open and all the writes before it.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace stage_dump
