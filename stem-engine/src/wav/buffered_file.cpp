/*
 * Buffers sequential writes and reads over a raw POSIX descriptor, with each object owning its
 * descriptor and one fixed buffer. Written bytes gather in the buffer and reach the file when more
 * arrive than it can hold, on flush, or when the writer is destroyed; reads refill the buffer once
 * it is used up. An fd_ of -1 marks an object that owns nothing, which is how a moved-from one is
 * left. System failures come back as text, except that read_exact answers only true or false.
 */
#include "stem_engine/buffered_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace stem_engine {

std::string system_error_text(int error_number) {
    return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) +
           ")";
}

// The waiting bytes are copied along with the descriptor and the source's used_ drops to 0, so
// they are written once, by the new owner.
BufferedFileWriter::BufferedFileWriter(BufferedFileWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(other.buffer_),
      used_(std::exchange(other.used_, 0)) {}

BufferedFileWriter& BufferedFileWriter::operator=(BufferedFileWriter&& other) noexcept {
    if (this != &other) {
        // Pending bytes and the old descriptor go first; taking over fd_ without this would leak
        // the old file and lose its tail.
        release();
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = other.buffer_;
        used_ = std::exchange(other.used_, 0);
    }
    return *this;
}

BufferedFileWriter::~BufferedFileWriter() {
    release();
}

// A flush error is dropped here, since a destructor and a noexcept move cannot return it. A caller
// that needs to know must call flush itself beforehand.
void BufferedFileWriter::release() {
    if (fd_ < 0) return;
    (void)flush();
    ::close(fd_);
    fd_ = -1;
}

std::expected<BufferedFileWriter, std::string> BufferedFileWriter::create(const std::string& path) {
    // c_str() ends at the first NUL for the system call, so without this check a longer path would
    // open the file named by its first part.
    if (path.find('\0') != std::string::npos) return std::unexpected(system_error_text(ENOENT));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(system_error_text(errno));
    BufferedFileWriter writer;
    writer.fd_ = fd;
    return writer;
}

std::expected<void, std::string> BufferedFileWriter::write(const void* bytes, std::size_t count) {
    const auto* in = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        if (used_ == buffer_.size()) {
            if (auto flushed = flush(); !flushed) return flushed;
        }
        std::size_t n = std::min(count, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, in, n);
        used_ += n;
        in += n;
        count -= n;
    }
    return {};
}

std::expected<void, std::string> BufferedFileWriter::flush() {
    std::size_t done = 0;
    while (done < used_) {
        // The system may take fewer bytes than offered: with 100 pending and 60 taken, the next
        // round writes the 40 from offset 60.
        ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            // Keep what was not written so a retry or the final flush does not lose order.
            std::memmove(buffer_.data(), buffer_.data() + done, used_ - done);
            used_ -= done;
            return std::unexpected(system_error_text(error));
        }
        done += static_cast<std::size_t>(n);
    }
    used_ = 0;
    return {};
}

std::expected<void, std::string> BufferedFileWriter::seek_to_start() {
    if (::lseek(fd_, 0, SEEK_SET) < 0) return std::unexpected(system_error_text(errno));
    return {};
}

// Closes without flushing, so bytes still in the buffer are dropped; call flush first to keep
// them.
void BufferedFileWriter::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    used_ = 0;
}

BufferedFileReader::BufferedFileReader(BufferedFileReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(other.buffer_),
      begin_(other.begin_),
      end_(other.end_) {}

BufferedFileReader& BufferedFileReader::operator=(BufferedFileReader&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = other.buffer_;
        begin_ = other.begin_;
        end_ = other.end_;
    }
    return *this;
}

BufferedFileReader::~BufferedFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<BufferedFileReader, std::string> BufferedFileReader::open(const std::string& path) {
    if (path.find('\0') != std::string::npos) return std::unexpected(system_error_text(ENOENT));
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_error_text(errno));
    BufferedFileReader reader;
    reader.fd_ = fd;
    return reader;
}

// False covers both a read error and a file that ends early, and out may then be partly filled.
bool BufferedFileReader::read_exact(void* out, std::size_t count) {
    auto* dst = static_cast<unsigned char*>(out);
    while (count > 0) {
        if (begin_ == end_) {
            ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
        }
        std::size_t take = std::min(count, end_ - begin_);
        std::memcpy(dst, buffer_.data() + begin_, take);
        begin_ += take;
        dst += take;
        count -= take;
    }
    return true;
}

std::expected<void, std::string> BufferedFileReader::seek(std::uint64_t position) {
    // The descriptor stands ahead of what callers have consumed, so the buffered bytes must go or
    // the next read would return data from the old place.
    begin_ = end_ = 0;
    if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0)
        return std::unexpected(system_error_text(errno));
    return {};
}

}  // namespace stem_engine
