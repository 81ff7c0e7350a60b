#include "fixtures.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace stem_engine {

namespace {

// The folders this process made, removed when it ends (by this process only: a forked
// child that exits leaves them to its parent).
struct OwnTempFolders {
    pid_t owner = ::getpid();
    std::vector<std::filesystem::path> folders;
    ~OwnTempFolders() {
        if (::getpid() != owner) return;
        std::error_code ignored;
        for (const auto& folder : folders) std::filesystem::remove_all(folder, ignored);
    }
};

OwnTempFolders& own_temp_folders() {
    static OwnTempFolders folders;
    return folders;
}

}  // namespace

std::filesystem::path test_temp_dir(const std::string& name) {
    // Each test runs in its own process, several at once: a folder per process keeps one
    // test's wipe and files away from another that asked for the same name.
    std::filesystem::path dir =
        std::filesystem::path(TW_TEST_TEMP) / (name + "." + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    own_temp_folders().folders.push_back(dir);
    return dir;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

bool run_ffmpeg(const std::string& arguments) {
    std::string command =
        std::string(TW_FFMPEG) + " -nostdin -hide_banner -loglevel error -y " + arguments;
    return std::system(command.c_str()) == 0;
}

bool run_sox(const std::string& arguments) {
    std::string command = std::string(TW_SOX) + " " + arguments;
    return std::system(command.c_str()) == 0;
}

std::vector<std::int16_t> read_prepared_samples(const std::filesystem::path& path) {
    std::string bytes = read_file(path);
    std::vector<std::int16_t> samples(bytes.size() > 44 ? (bytes.size() - 44) / 2 : 0);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

void touch_memory(std::size_t bytes, std::chrono::milliseconds hold) {
    constexpr std::size_t kPage = 4096;
    std::vector<unsigned char> block(bytes);
    for (std::size_t i = 0; i < bytes; i += kPage) block[i] = static_cast<unsigned char>(i / kPage);
    volatile unsigned sum = 0;
    for (std::size_t i = 0; i < bytes; i += kPage) sum = sum + block[i];
    std::this_thread::sleep_for(hold);
}

}  // namespace stem_engine
