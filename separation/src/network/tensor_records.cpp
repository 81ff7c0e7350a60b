// One tensor record of the weight file: its dimension list, checked against the engine's
// weight, and its half-precision values placed in the weight's (column-major) order.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "loader.hpp"
#include "scratch.hpp"
#include "separation/log.hpp"

namespace separation {

namespace {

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

// Checks a record against a weight of `rank` dims and that the file holds its values.
// Answers false after the reader's message.
bool check_record(std::FILE* file, const char* reader, const char* kind, const char* name,
                  const int64_t* shape, int rank, const int32_t dims[4], int32_t count) {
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
    if (remaining_bytes(file) < 2 * static_cast<int64_t>(count)) {
        print_diagnostic(stderr, "%s: tensor '%s' is truncated\n", reader, name);
        return false;
    }
    return true;
}

// Reads a checked record's `values.size()` values in file (row-major) order.
bool read_record_values(std::FILE* file, const char* reader, const char* name,
                        std::vector<uint16_t>& values) {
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

// One record's values on their way into their tensor: where they lie in the file (read
// when the record is converted) and where they go.
struct conversion {
    int64_t offset;  // of the values in the file
    int32_t count;
    float* target;
    std::array<int64_t, 4> shape;
    int rank;
    const char* reader;
    std::string name;
};

void convert(const std::vector<uint16_t>& values, const conversion& c) {
    // The transformer's weights are read (and packed) again for every chunk.
    make_block_pages(c.target, static_cast<int64_t>(values.size()));
    place_values(values, c.target, c.shape.data(), c.rank);
}

// Reads a deferred record's values from the file again, into `values` (a buffer its thread
// keeps from record to record), and converts them. False, after the reader's message, when
// the file no longer holds them (it was cut since the record was checked).
bool read_and_convert(int fd, const conversion& c, std::vector<uint16_t>& values) {
    values.resize(static_cast<size_t>(c.count));
    const size_t bytes = values.size() * 2;
    size_t done = 0;
    while (done < bytes) {
        const ssize_t got = pread(fd, reinterpret_cast<char*>(values.data()) + done, bytes - done,
                                  static_cast<off_t>(c.offset + static_cast<int64_t>(done)));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            print_diagnostic(stderr, "%s: tensor '%s' is truncated\n", c.reader, c.name.c_str());
            return false;
        }
        done += static_cast<size_t>(got);
    }
    convert(values, c);
    return true;
}

// The records a `deferred_conversions` on this thread collects, and the file they lie in.
thread_local std::vector<conversion> pending_conversions;
thread_local std::FILE* deferred_file = nullptr;
thread_local bool deferring = false;

template <class Target>
int64_t load_into(std::FILE* file, const char* reader, const char* kind, const char* name,
                  Target& target, const int64_t* shape, int rank, const int32_t dims[4],
                  int32_t count) {
    if (!check_record(file, reader, kind, name, shape, rank, dims, count)) {
        return 0;
    }
    const int64_t bytes = 2 * static_cast<int64_t>(count);
    conversion c{0, count, target.data(), {1, 1, 1, 1}, rank, reader, name};
    std::copy_n(shape, rank, c.shape.begin());
    if (deferring && (deferred_file == nullptr || deferred_file == file)) {
        // Only where the values lie is noted: they are read when converted, a record at a
        // time into a buffer each converting thread keeps, so that the file's values are
        // never all held in memory beside the weights.
        const long position = std::ftell(file);
        if (position < 0 || std::fseek(file, static_cast<long>(bytes), SEEK_CUR) != 0) {
            print_diagnostic(stderr, "%s: tensor '%s' is truncated\n", reader, name);
            return 0;
        }
        c.offset = position;
        deferred_file = file;
        pending_conversions.push_back(std::move(c));
        return bytes;
    }
    std::vector<uint16_t> values(static_cast<size_t>(count));
    if (!read_record_values(file, reader, name, values)) {
        return 0;
    }
    convert(values, c);
    return bytes;
}

// The work (reading the values, 16-bit to 32-bit, the tensors' fresh pages) is split over up
// to four threads: loading is the one stretch of a separation before its parts run, so the
// threads that will run them would otherwise wait here. False when a record could not be
// read again.
bool convert_all(std::FILE* file, std::vector<conversion>& pending) {
    std::vector<const conversion*> last;
    std::unordered_set<const float*> seen;
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        if (seen.insert(it->target).second) {
            last.push_back(&*it);
        }
    }
    if (last.empty()) {
        return true;
    }
    const int fd = fileno(file);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        std::vector<uint16_t> values;
        for (size_t i = next++; i < last.size() && !failed; i = next++) {
            if (!read_and_convert(fd, *last[i], values)) {
                failed = true;
            }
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
    return !failed;
}

}  // namespace

deferred_conversions::deferred_conversions() {
    pending_conversions.clear();
    deferred_file = nullptr;
    deferring = true;
}

deferred_conversions::~deferred_conversions() {
    deferring = false;
    deferred_file = nullptr;
    pending_conversions.clear();
}

bool deferred_conversions::finish() {
    deferring = false;
    const bool read = deferred_file == nullptr || convert_all(deferred_file, pending_conversions);
    deferred_file = nullptr;
    pending_conversions.clear();
    return read;
}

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

}  // namespace separation
