#pragma once
// Reads of a file at an offset through its descriptor, as the stem engine's readers make them.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <expected>

namespace stem_engine {

// Up to `length` bytes at `offset` into `into`; fewer only at the end of the file. Fails with
// the system's error number.
inline std::expected<std::size_t, int> read_at(int fd, unsigned char* into, std::size_t length,
                                               std::uint64_t offset) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd, into + done, length - done, off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (got == 0) break;
        done += std::size_t(got);
    }
    return done;
}

}  // namespace stem_engine
