#pragma once
// A file written or read through a fixed 8,192-byte buffer, with the system's error texts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace stem_engine {

inline constexpr std::size_t kFileBufferBytes = 8192;

// The operating system's description of errno.
std::string system_error_text(int error_number);

class BufferedFileWriter {
public:
    BufferedFileWriter() = default;
    BufferedFileWriter(BufferedFileWriter&& other) noexcept;
    BufferedFileWriter& operator=(BufferedFileWriter&& other) noexcept;
    BufferedFileWriter(const BufferedFileWriter&) = delete;
    BufferedFileWriter& operator=(const BufferedFileWriter&) = delete;
    // Writes out what is buffered (errors ignored) and closes the file.
    ~BufferedFileWriter();

    // Creates or truncates the file for writing.
    static std::expected<BufferedFileWriter, std::string> create(const std::string& path);

    std::expected<void, std::string> write(const void* bytes, std::size_t count);
    std::expected<void, std::string> flush();
    std::expected<void, std::string> seek_to_start();
    // Flushes nothing; closes the descriptor (after the caller flushed).
    void close();

private:
    void release();
    int fd_ = -1;
    std::array<unsigned char, kFileBufferBytes> buffer_{};
    std::size_t used_ = 0;
};

class BufferedFileReader {
public:
    BufferedFileReader() = default;
    BufferedFileReader(BufferedFileReader&& other) noexcept;
    BufferedFileReader& operator=(BufferedFileReader&& other) noexcept;
    BufferedFileReader(const BufferedFileReader&) = delete;
    BufferedFileReader& operator=(const BufferedFileReader&) = delete;
    ~BufferedFileReader();

    static std::expected<BufferedFileReader, std::string> open(const std::string& path);

    // Reads exactly count bytes; false on a short read or an error.
    bool read_exact(void* out, std::size_t count);
    // Moves to an absolute position, discarding the buffered bytes.
    std::expected<void, std::string> seek(std::uint64_t position);

private:
    int fd_ = -1;
    std::array<unsigned char, kFileBufferBytes> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

}  // namespace stem_engine
