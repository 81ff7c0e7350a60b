// Large work buffers have their pages made before they are first written (small
// pages, not huge ones), by the calling thread's kernel team where it has one; a
// block one branch releases into the other branch's pool goes back at their join.
#include "scratch.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "separation/branch_helper.hpp"
#include "separation/kernel_team.hpp"

namespace separation {
namespace {

std::string read_all(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of `field` (e.g. "VmFlags:") in the process's memory map entry of
// the mapping that holds `address`; empty when no mapping holds it.
std::string mapping_field_at(const void* address, const std::string& field) {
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
        if (inside && line.rfind(field, 0) == 0) {
            return line.substr(field.size());
        }
    }
    return {};
}

// A large block handed out for the first time already has its pages, all of
// them, made in one call rather than by a fault per page as it is written; and
// they are small pages: no huge-page advice on the mapping, since a fresh huge
// page costs several times more to make under this machine's hypervisor.
TEST(WorkBuffer, LargeFreshBlockHasItsSmallPagesMadeBeforeItIsWritten) {
    scratch_pool pool;
    const scratch_scope scope(&pool);
    const int64_t count = int64_t{24} << 18;  // 24 MiB of floats, from the pool's arena
    work_buffer buffer(count);
    const std::size_t page = 4096;
    const auto begin = reinterpret_cast<uintptr_t>(buffer.data()) / page * page;
    const auto end = reinterpret_cast<uintptr_t>(buffer.data() + count);
    std::vector<unsigned char> in_core((end - begin + page - 1) / page);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(begin), end - begin, in_core.data()), 0);
    EXPECT_TRUE(std::all_of(in_core.begin(), in_core.end(), [](unsigned char c) { return c & 1; }))
        << "pages of the block were left to be made as it is written";
    const std::string flags = mapping_field_at(buffer.data() + count / 2, "VmFlags:");
    ASSERT_FALSE(flags.empty()) << "no mapping holds the block";
    EXPECT_EQ((flags + " ").find(" hg "), std::string::npos) << "VmFlags:" << flags;
    for (int64_t i = 0; i < count; ++i) {
        buffer.data()[i] = static_cast<float>(i);
    }
    EXPECT_EQ(buffer.data()[count - 1], static_cast<float>(count - 1));
}

// Making a block's pages ready is split over the calling thread's kernel team,
// and leaves what the block already holds as it was.
TEST(WorkBuffer, ABlocksPagesAreMadeByTheTeamAndItKeepsItsValues) {
    std::vector<float> block(int64_t{32} << 18);  // 32 MiB of floats
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<float>(i % 1021);
    }
    kernel_team team(2, kernel_team::caller_share::waits);
    {
        const kernel_team_scope scope(&team);
        make_block_pages(block.data(), static_cast<int64_t>(block.size()));
    }
    EXPECT_GT(team.helper_tasks(), 0);
    for (std::size_t i = 0; i < block.size(); ++i) {
        ASSERT_EQ(block[i], static_cast<float>(i % 1021)) << "at " << i;
    }
    // Alone, the same call runs on this thread and leaves the values too.
    make_block_pages(block.data() + 1, static_cast<int64_t>(block.size()) - 1);
    EXPECT_EQ(block.back(), static_cast<float>((block.size() - 1) % 1021));
}

// One round of a chunk's pool with its branches side by side: the caller's pool
// gives a long-lived block and one (`released`) that the helper's branch releases,
// while the caller's branch asks for a block of the same size. Which of the two
// comes first is forced by a signal, as a busy machine would order them.
enum class first_in_round { helper_releases, caller_takes };

void run_round(scratch_pool& pool, branch_helper& helper, first_in_round first) {
    const scratch_scope scope(&pool);
    const work_buffer lasting(int64_t{1} << 21);
    std::optional<work_buffer> released(std::in_place, int64_t{1} << 20);
    std::promise<void> released_now;
    std::promise<void> taken_now;
    helper.run_both(
        [&] {
            if (first == first_in_round::helper_releases) {
                released_now.get_future().wait();
            }
            const work_buffer taken(int64_t{1} << 20);
            taken_now.set_value();
            if (first == first_in_round::caller_takes) {
                released_now.get_future().wait();
            }
        },
        [&] {
            if (first == first_in_round::caller_takes) {
                taken_now.get_future().wait();
            }
            released.reset();
            released_now.set_value();
        });
    // The released block is back once both branches have ended.
    EXPECT_EQ(pool.arena.live_count(), 1u);
}

// Whatever order the two threads' timing gives a release into the other
// thread's pool and that pool's own requests, every chunk after the first lays
// its blocks where the plan puts them (released at once, the caller's block
// found the released one's place still taken in one order and not the other).
TEST(BranchHelper, ReleasesIntoTheOtherThreadsPoolLeaveEveryChunkOnThePlan) {
    scratch_pool pool;
    branch_helper helper;
    run_round(pool, helper, first_in_round::helper_releases);
    const int64_t off_plan_in_first = pool.arena.blocks_off_plan();
    EXPECT_EQ(off_plan_in_first, 3);
    for (const first_in_round first :
         {first_in_round::caller_takes, first_in_round::helper_releases,
          first_in_round::caller_takes}) {
        run_round(pool, helper, first);
        EXPECT_EQ(pool.arena.blocks_off_plan(), off_plan_in_first)
            << (first == first_in_round::caller_takes ? "caller took first"
                                                      : "helper released first");
    }
    EXPECT_EQ(pool.arena.live_count(), 0u);
}

// A branch that fails after releasing a block of the other thread's pool still
// gives the block back before the failure reaches the caller.
TEST(BranchHelper, ABlockReleasedBeforeAFailureIsGivenBack) {
    scratch_pool pool;
    branch_helper helper;
    const scratch_scope scope(&pool);
    std::optional<work_buffer> released(std::in_place, int64_t{1} << 20);
    const work_buffer lasting(int64_t{1} << 20);
    EXPECT_THROW(helper.run_both([] {},
                                 [&] {
                                     released.reset();
                                     throw std::runtime_error("the branch failed");
                                 }),
                 std::runtime_error);
    EXPECT_EQ(pool.arena.live_count(), 1u);
}

}  // namespace
}  // namespace separation
