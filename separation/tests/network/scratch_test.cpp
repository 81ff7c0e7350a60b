// Large work buffers are advised for huge pages before they are first written.
#include "scratch.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace separation {
namespace {

std::string read_all(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Kilobytes of huge pages in the mapping that holds `address`, from the
// process's own memory map; -1 when no mapping holds it.
int64_t huge_page_kib_at(const void* address) {
    const auto target = reinterpret_cast<uintptr_t>(address);
    std::istringstream smaps(read_all("/proc/self/smaps"));
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t begin = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> begin >> dash >> end && dash == '-') {
            inside = begin <= target && target < end;
            continue;
        }
        if (inside && line.rfind("AnonHugePages:", 0) == 0) {
            return std::stoll(line.substr(14));
        }
    }
    return -1;
}

TEST(WorkBuffer, LargeFreshBlockIsBackedByHugePagesWhereTheSystemAllowsThem) {
    const std::string policy = read_all("/sys/kernel/mm/transparent_hugepage/enabled");
    if (policy.empty() || policy.find("[never]") != std::string::npos) {
        GTEST_SKIP() << "huge pages are switched off on this system";
    }
    scratch_pool pool;
    const scratch_scope scope(&pool);
    const int64_t count = int64_t{24} << 18;  // 24 MiB of floats: larger than any kept block
    work_buffer buffer(count);
    for (int64_t i = 0; i < count; ++i) {
        buffer.data()[i] = static_cast<float>(i);
    }
    EXPECT_GE(huge_page_kib_at(buffer.data() + count / 2), 2048);
    EXPECT_EQ(buffer.data()[count - 1], static_cast<float>(count - 1));
}

}  // namespace
}  // namespace separation
