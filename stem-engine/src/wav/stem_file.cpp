// The stem file reader of the results view: chunk walk, peak columns and pieces, over pread.
#include "stem_engine/stem_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include "wav/read_at.hpp"
#include "wav_format/wav_format.hpp"

namespace stem_engine {
namespace {

using wav_format::load_u16;
using wav_format::load_u32;

// The default argument is evaluated at each call, so a call without a code reports errno as it
// stands then; it must directly follow the system call that failed.
std::string system_error_text(int code = errno) {
    return std::system_category().message(code);
}

// Reads up to `length` bytes at `offset`; fewer only at the end of the file.
std::expected<std::size_t, std::string> read_stem_at(int fd, unsigned char* into,
                                                     std::size_t length, std::uint64_t offset) {
    auto got = stem_engine::read_at(fd, into, length, offset);
    if (!got)
        return std::unexpected("Failed to read the stem file: " + system_error_text(got.error()));
    return *got;
}

// A window over the file for the chunk walk: most chunk headers lie close together, so a
// file of many small chunks costs one read per window, not one per chunk.
class Window {
public:
    // file_bytes is the size measured once by the caller. It bounds each read, so a read that
    // comes up short of what was asked means the file has changed since.
    Window(int fd, std::uint64_t file_bytes) : fd_(fd), file_bytes_(file_bytes) {}

    // The `length` bytes at `offset` (all within the file), or an error.
    std::expected<const unsigned char*, std::string> at(std::uint64_t offset, std::size_t length) {
        // A miss refills the window from the requested offset, not from an aligned one: after a
        // first read at 0, headers at 12 and 36 come from memory. The offset must lie within the
        // file, or the subtraction below wraps. The returned pointer holds only until a later call
        // refills the window, so callers take what they need from it first.
        if (offset < start_ || offset + length > start_ + filled_) {
            const std::size_t wanted =
                std::size_t(std::min<std::uint64_t>(bytes_.size(), file_bytes_ - offset));
            auto got = read_stem_at(fd_, bytes_.data(), wanted, offset);
            if (!got) return std::unexpected(got.error());
            if (*got < length) return std::unexpected("The stem file shrank while it was read");
            start_ = offset;
            filled_ = *got;
        }
        return bytes_.data() + (offset - start_);
    }

private:
    int fd_;
    std::uint64_t file_bytes_;
    std::vector<unsigned char> bytes_ = std::vector<unsigned char>(64 * 1024);
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
};

// How a peak reads one sample of `width` bytes: the width decides, the format (the
// extensible form's sub-format where it has one) only tells 32-bit floats from 32-bit
// integers.
template <typename Read>
void fold_columns(const unsigned char* frames_at, std::uint64_t first, std::uint64_t end,
                  std::size_t channels, std::size_t width, Read read, PeakColumn& column) {
    // All channels fold into the same column, so a stereo peak spans the lower minimum and the
    // higher maximum of the two. frames_at points at frame first, not at frame 0 of the data. A
    // NaN sample fails both comparisons and leaves the column as it was.
    const std::size_t frame = channels * width;
    for (std::uint64_t f = first; f < end; ++f) {
        const unsigned char* p = frames_at + (f - first) * frame;
        for (std::size_t c = 0; c < channels; ++c) {
            const double s = read(p + c * width);
            if (s < column.min) column.min = s;
            if (s > column.max) column.max = s;
        }
    }
}

// The bits are copied rather than converted, and nothing is clamped, so a float stem may give
// peaks beyond -1..1.
double read_float(const unsigned char* p) {
    const std::uint32_t raw = load_u32(p);
    float value;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}
// The cast to a signed type restores the sign: 0x8000 reads as -32768 and gives -1.0, while 0x7FFF
// gives just under 1.0.
double read_s16(const unsigned char* p) {
    return double(std::int16_t(load_u16(p))) / 32768.0;
}
// No 24-bit type exists to carry the sign, so it is restored by hand: 0x800000 is 8388608, less
// 16777216 is -8388608, which gives -1.0; 0xFFFFFF gives -1 before scaling.
double read_s24(const unsigned char* p) {
    const std::int32_t raw = p[0] | p[1] << 8 | p[2] << 16;
    return double(raw & 0x800000 ? raw - 0x1000000 : raw) / 8388608.0;
}
double read_s32(const unsigned char* p) {
    return double(std::int32_t(load_u32(p))) / 2147483648.0;
}
// 8-bit WAV samples are unsigned with silence at 128: 0 gives -1.0, 128 gives 0.0 and 255 gives
// 127/128.
double read_u8(const unsigned char* p) {
    return (double(p[0]) - 128.0) / 128.0;
}
// Stands in for widths that have no reader, such as 8 bytes, so that they fold as silence instead
// of failing.
double read_nothing(const unsigned char*) {
    return 0.0;
}

using SampleRead = double (*)(const unsigned char*);

// The float test has to come before the plain 4-byte case, or float stems would be read as
// integers. At other widths the tag is ignored.
SampleRead sample_read_for(std::size_t width, std::uint16_t tag) {
    if (width == 4 && tag == wav_format::kIeeeFloat) return read_float;
    if (width == 2) return read_s16;
    if (width == 3) return read_s24;
    if (width == 4) return read_s32;
    if (width == 1) return read_u8;
    return read_nothing;
}

// The frames of a column, read a block at a time; columns ask for frames in order (a frame
// again only when there are more columns than frames), so each byte is read once.
class FrameBlocks {
public:
    // frame_bytes must not be 0. Frames of 4 bytes give blocks of 262144 frames, and a frame
    // larger than a block still gets a block of one. bytes_ is sized from per_block_, so
    // per_block_ must stay declared before it.
    FrameBlocks(int fd, std::uint64_t data_offset, std::size_t frame_bytes, std::uint64_t frames)
        : fd_(fd),
          data_offset_(data_offset),
          frame_bytes_(frame_bytes),
          frames_(frames),
          per_block_(std::max<std::size_t>(1, kBlockBytes / frame_bytes)),
          bytes_(per_block_ * frame_bytes) {}

    std::size_t per_block() const { return per_block_; }

    // Frames [first, end), at most one block of them.
    std::expected<const unsigned char*, std::string> frames(std::uint64_t first,
                                                            std::uint64_t end) {
        // A request that crosses the end of the block held refills from its own first frame, so
        // the whole range is contiguous in memory. The caller must keep the range within
        // per_block() frames; the last block is cut to the frames that remain.
        if (first < start_ || end > start_ + count_) {
            const std::uint64_t count = std::min<std::uint64_t>(per_block_, frames_ - first);
            const std::size_t wanted = std::size_t(count * frame_bytes_);
            auto got =
                read_stem_at(fd_, bytes_.data(), wanted, data_offset_ + first * frame_bytes_);
            if (!got) return std::unexpected(got.error());
            if (*got < wanted) return std::unexpected("The stem file shrank while it was read");
            start_ = first;
            count_ = count;
        }
        return bytes_.data() + (first - start_) * frame_bytes_;
    }

private:
    static constexpr std::size_t kBlockBytes = 1024 * 1024;
    int fd_;
    std::uint64_t data_offset_;
    std::size_t frame_bytes_;
    std::uint64_t frames_;
    std::size_t per_block_;
    std::vector<unsigned char> bytes_;
    std::uint64_t start_ = 0;
    std::uint64_t count_ = 0;
};

}  // namespace

// Fails only when the file cannot be read or shrinks meanwhile. A file that is too small or not
// RIFF/WAVE gives a layout with riff_wave false, and a missing chunk leaves its field empty, so
// callers must check each part before using it.
std::expected<StemLayout, std::string> read_stem_layout(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::unexpected("Failed to read the stem file: " + system_error_text());
    StemLayout layout;
    layout.file_bytes = std::uint64_t(info.st_size);
    if (layout.file_bytes < wav_format::kHeaderBytes) return layout;
    Window window(fd, layout.file_bytes);
    auto head = window.at(0, 12);
    if (!head) return std::unexpected(head.error());
    if (!wav_format::is_riff_wave(*head)) return layout;
    layout.riff_wave = true;
    std::optional<std::uint64_t> fmt_at;
    std::uint32_t fmt_size = 0;
    std::size_t chunks = 0;
    // The walk does not stop at the chunks it looks for, so the last fmt and the last data chunk
    // win. Each round moves at least 8 bytes on, and kMaxStemChunks bounds the work for a file
    // full of tiny chunks.
    for (std::uint64_t at = 12; at + 8 <= layout.file_bytes && chunks < kMaxStemChunks; ++chunks) {
        auto header = window.at(at, 8);
        if (!header) return std::unexpected(header.error());
        // Read before anything else asks the window for bytes, since a refill would replace the
        // ones header points to.
        const std::uint32_t size = load_u32(*header + 4);
        if (std::memcmp(*header, "fmt ", 4) == 0) {
            fmt_at = at;
            fmt_size = size;
        } else if (std::memcmp(*header, "data", 4) == 0) {
            // A declared size that runs past the end is cut to what the file holds: a chunk at 36
            // that claims 5000 bytes in a file of 1044 gets offset 44 and 1000 bytes.
            layout.data =
                StemDataChunk{at + 8, std::min<std::uint64_t>(size, layout.file_bytes - (at + 8))};
        }
        // Chunks start at even distances, so an odd size is followed by a pad byte: a chunk at 100
        // of size 5 puts the next at 114. The 64-bit sum keeps a size near 4 GB from wrapping.
        at += 8 + std::uint64_t(size) + (size % 2);
    }
    // The body is read after the walk, so only the fmt chunk that won is looked into.
    if (fmt_at) {
        StemFmtChunk fmt;
        fmt.at = *fmt_at;
        fmt.size = fmt_size;
        // The fields are read only where the file holds them; a shorter chunk reads as zeros.
        if (*fmt_at + 8 + 16 <= layout.file_bytes) {
            auto body = window.at(*fmt_at + 8, 16);
            if (!body) return std::unexpected(body.error());
            const wav_format::Format f = wav_format::read_format(*body);
            fmt.tag = f.tag;
            fmt.channels = f.channels;
            fmt.sample_rate = f.sample_rate;
            fmt.bits = f.bits;
        }
        // 65534 marks the extensible form, whose sub-format GUID starts 24 bytes into the body, at
        // 32 from the chunk's start with its 8-byte header. The first two bytes of the GUID hold
        // the format code.
        if (fmt.tag == 65534 && fmt_size >= 40 && *fmt_at + 8 + 40 <= layout.file_bytes) {
            auto sub = window.at(*fmt_at + 32, 2);
            if (!sub) return std::unexpected(sub.error());
            fmt.sub_format = load_u16(*sub);
        }
        layout.fmt = fmt;
    }
    return layout;
}

// Gives exactly columns entries. A stem that cannot be drawn leaves them at their defaults and is
// no error; only a failed or short read is.
std::expected<std::vector<PeakColumn>, std::string> stem_peaks(int fd, const StemLayout& layout,
                                                               std::size_t columns) {
    std::vector<PeakColumn> peaks(columns);
    if (!layout.riff_wave || !layout.fmt || !layout.data) return peaks;
    const StemFmtChunk& fmt = *layout.fmt;
    // read_stem_layout fills the fields whenever the file is long enough, even if the chunk
    // declares fewer than 16 bytes, so the declared size is tested here.
    if (fmt.size < 16 || fmt.at + 8 + 16 > layout.file_bytes) return peaks;
    // A channel count of 0 is taken as one, which also keeps the frame size from being 0 in the
    // division below.
    const std::size_t channels = fmt.channels == 0 ? 1 : fmt.channels;
    const std::size_t width = fmt.bits / 8;
    if (width == 0) return peaks;
    const std::size_t frame_bytes = width * channels;
    if (frame_bytes > kMaxStemFrameBytes) return peaks;
    // A partial frame at the end is left out: 10 bytes of 4-byte frames count as 2.
    const std::uint64_t frames = layout.data->bytes / frame_bytes;
    if (frames == 0 || columns == 0) return peaks;
    // The extensible form names its samples in the sub-format: a float stem written that way
    // is floats, as the stem decoder reads it, not integers.
    const std::uint16_t format = fmt.tag == 65534 && fmt.sub_format ? *fmt.sub_format : fmt.tag;
    const SampleRead read = sample_read_for(width, format);
    FrameBlocks blocks(fd, layout.data->offset, frame_bytes, frames);
    // The step is fractional so that the columns cover the frames without gaps: 10 frames over 4
    // columns step by 2.5 and give 0-2, 2-5, 5-7 and 7-10, each end excluded.
    const double step = double(frames) / double(columns);
    for (std::size_t i = 0; i < columns; ++i) {
        const auto first = std::uint64_t(std::floor(double(i) * step));
        // Each column gets at least one frame. With 3 frames over 6 columns the step is 0.5, and
        // columns 0 and 1 both show frame 0.
        const auto end = std::max<std::uint64_t>(
            first + 1,
            std::min<std::uint64_t>(frames, std::uint64_t(std::floor(double(i + 1) * step))));
        // A column wider than a block is folded a block at a time.
        for (std::uint64_t from = first; from < end;) {
            const std::uint64_t to = std::min<std::uint64_t>(end, from + blocks.per_block());
            auto at = blocks.frames(from, to);
            if (!at) return std::unexpected(at.error());
            fold_columns(*at, from, to, channels, width, read, peaks[i]);
            from = to;
        }
    }
    return peaks;
}

// One call gives at most kMaxStemPiece bytes, and fewer where the file ends, so a caller after a
// longer range must go on from the length it got. At the end of the file the string is empty.
std::expected<std::string, std::string> read_stem_piece(int fd, std::uint64_t offset,
                                                        std::uint64_t length) {
    std::string bytes(std::size_t(std::min(length, kMaxStemPiece)), '\0');
    auto got =
        read_stem_at(fd, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), offset);
    if (!got) return std::unexpected(got.error());
    bytes.resize(*got);
    return bytes;
}

// The keys keep the order in which they are set here. A missing fmt chunk, data chunk or
// sub-format is written as null rather than left out, so every key is present in each answer.
nlohmann::ordered_json stem_overview_json(const StemLayout& layout,
                                          const std::vector<PeakColumn>& peaks) {
    nlohmann::ordered_json json;
    json["fileBytes"] = layout.file_bytes;
    json["riffWave"] = layout.riff_wave;
    if (layout.fmt) {
        const StemFmtChunk& f = *layout.fmt;
        json["fmt"] = {{"at", f.at},
                       {"size", f.size},
                       {"tag", f.tag},
                       {"channels", f.channels},
                       {"sampleRate", f.sample_rate},
                       {"bitsPerSample", f.bits},
                       {"subFormat", f.sub_format ? nlohmann::ordered_json(*f.sub_format)
                                                  : nlohmann::ordered_json(nullptr)}};
    } else {
        json["fmt"] = nullptr;
    }
    json["data"] = layout.data ? nlohmann::ordered_json{{"offset", layout.data->offset},
                                                        {"bytes", layout.data->bytes}}
                               : nlohmann::ordered_json(nullptr);
    auto columns = nlohmann::ordered_json::array();
    // Each column becomes a two-number array, minimum first, such as [-0.5, 0.25].
    for (const PeakColumn& column : peaks) columns.push_back({column.min, column.max});
    json["peaks"] = std::move(columns);
    return json;
}

}  // namespace stem_engine
