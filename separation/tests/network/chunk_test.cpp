#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <span>
#include <string_view>

#include "fixtures.hpp"
#include "scratch.hpp"
#include "separation/branch_helper.hpp"
#include "separation/kernel_team.hpp"
#include "separation/network.hpp"
#include "separation/stage_blocks.hpp"
#include "stage_tensor.hpp"

namespace separation {
namespace {

// A "Name: N kB" line of /proc/self/status, in KiB.
long status_kib(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(name) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stol(line.substr(prefix.size()));
        }
    }
    return 0;
}

// Starts a new peak-resident measurement from the current size.
void reset_peak_resident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A full-size four-source model of random weights (null when it does not load).
std::unique_ptr<demucs_weights> load_four_source_model(uint32_t seed, const std::string& file) {
    auto model = std::make_unique<demucs_weights>();
    const std::string path = testing::full_model_bytes(true, seed).write(file);
    ::testing::internal::CaptureStderr();
    const bool loaded = load_demucs_model(path, *model);
    ::testing::internal::GetCapturedStderr();
    return loaded ? std::move(model) : nullptr;
}

TEST(InferChunk, SilentChunkGivesSilentStemsWithTheFullProgressSequence) {
    const std::unique_ptr<demucs_weights> model = load_four_source_model(77, "chunk_model.bin");
    ASSERT_TRUE(model);

    chunk_buffers buffers(2, chunk_samples_in_use, 4);
    stft_buffers stft_work(buffers.padded_length);
    buffers.mix.setZero();
    buffers.targets.setConstant(1.0f);
    std::vector<std::pair<float, std::string>> reports;
    std::map<std::string, std::vector<int64_t>, std::less<>> stage_dims;
    const stage_observer observe = [&](std::string_view stage, const float*,
                                       std::span<const int64_t> dims) {
        stage_dims[std::string(stage)] = std::vector<int64_t>(dims.begin(), dims.end());
    };
    const long resident_before = status_kib("VmRSS");
    reset_peak_resident();
    infer_chunk(
        *model, buffers, stft_work,
        [&](float f, const std::string& text) { reports.emplace_back(f, text); }, 0.5f, 0.25f,
        &observe);
    // A chunk holds its live stages only, not every stage at once (about 513
    // MiB); the stage tensors it released are no longer resident: what it
    // keeps is its arena's pages (its plan, for the next chunk, at most 160
    // MiB) and some tens of MiB of smaller blocks and buffers it wrote first.
    const long peak_growth_mib = (status_kib("VmHWM") - resident_before) / 1024;
    EXPECT_LT(peak_growth_mib, 320) << "peak grew by " << peak_growth_mib << " MiB";
    const long arena_mib = static_cast<long>(scratch_figures_of(buffers).resident_bytes >> 20);
    EXPECT_LT(arena_mib, 160);
    EXPECT_LT((status_kib("VmRSS") - resident_before) / 1024 - arena_mib, 40);

    // The stage tensors have the shapes the chunk length in use gives.
    const std::map<std::string, std::vector<int64_t>, std::less<>> expected_dims = {
        {"x", {4, 2048, 336}},           {"time_input", {1, 2, 343980}},
        {"freq_enc_0", {48, 512, 336}},  {"time_enc_1", {1, 96, 21499}},
        {"freq_enc_3", {384, 8, 336}},   {"xfm_freq", {384, 8, 336}},
        {"xfm_time", {1, 384, 1344}},    {"freq_dec_0", {192, 32, 336}},
        {"time_dec_2", {1, 48, 85995}},  {"freq_output", {16, 2048, 336}},
        {"time_output", {1, 8, 343980}}, {"targets", {4, 2, 343980}}};
    for (const auto& [stage, dims] : expected_dims) {
        ASSERT_TRUE(stage_dims.contains(stage)) << stage;
        EXPECT_EQ(stage_dims.at(stage), dims) << stage;
    }

    const Eigen::Tensor<float, 0> largest = buffers.targets.abs().maximum();
    EXPECT_EQ(largest(), 0.0f);

    ASSERT_EQ(reports.size(), 45u);
    EXPECT_EQ(reports[0].second, "3., apply_model mix shape: (2, 343980)");
    EXPECT_EQ(reports[1].second, "buffers.z: 2, 2049, 336");
    EXPECT_EQ(reports[2].second, "buffers.x: 4, 2048, 336");
    EXPECT_EQ(reports[5].second, "Time encoder 0");
    EXPECT_FLOAT_EQ(reports[5].first, 0.5f + 0.25f / 26);
    EXPECT_EQ(reports[7].second, "Freq branch: applied frequency embedding");
    EXPECT_EQ(reports[16].second, "Applying crosstransformer");
    EXPECT_FLOAT_EQ(reports[16].first, 0.25f * 8 / 26 + 0.5f);
    EXPECT_EQ(reports[19].second, "Freq (crosstransformer): layer 0");
    EXPECT_EQ(reports[28].second, "Time (crosstransformer): layer 4");
    EXPECT_FLOAT_EQ(reports[28].first, 0.25f * 18 / 26 + 0.5f);
    EXPECT_EQ(reports[29].second, "Crosstransformer finished");
    EXPECT_EQ(reports[31].second, "Time channels downsampled");
    EXPECT_EQ(reports[39].second, "Time: decoder 3");
    EXPECT_EQ(reports[39].first, 0.75f);
    EXPECT_EQ(reports[40].second, "Mask + istft");
    for (size_t i = 40; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].first, 0.75f);
    }
    EXPECT_EQ(reports.back().second, "mix: 2, 343980");
    for (size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GE(reports[i].first, reports[i - 1].first) << i;
    }
}

TEST(InferChunk, HelperThreadAndKernelTeamGiveTheSameBitsAndProgress) {
    const std::unique_ptr<demucs_weights> model = load_four_source_model(78, "helper_model.bin");
    ASSERT_TRUE(model);

    chunk_buffers buffers(2, chunk_samples_in_use, 4);
    stft_buffers stft_work(buffers.padded_length);
    buffers.mix = matrix::Random(2, chunk_samples_in_use) * 0.3f;
    using report_list = std::vector<std::pair<float, std::string>>;
    const auto run = [&](branch_helper* helper, report_list& reports) {
        const progress_fn record = [&reports](float f, const std::string& text) {
            reports.emplace_back(f, text);
        };
        infer_chunk(*model, buffers, stft_work, record, 0.25f, 0.5f, nullptr, helper);
        return tensor3d(buffers.targets);
    };
    report_list alone_reports;
    const tensor3d alone = run(nullptr, alone_reports);
    branch_helper helper;
    report_list helped_reports;
    const tensor3d helped = run(&helper, helped_reports);

    // A team whose three helpers take every task (every stage's products
    // split), and a team beside the helper: the helper's branch runs without it.
    kernel_team team(3, kernel_team::caller_share::waits);
    report_list team_reports;
    tensor3d teamed;
    {
        const kernel_team_scope scope(&team);
        teamed = run(nullptr, team_reports);
    }
    report_list again_reports;
    const tensor3d again = run(nullptr, again_reports);

    const Eigen::Tensor<float, 0> largest = alone.abs().maximum();
    EXPECT_GT(largest(), 0.0f);
    const Eigen::Tensor<bool, 0> same = (helped == alone).all();
    EXPECT_TRUE(same());
    EXPECT_EQ(helped_reports, alone_reports);
    EXPECT_GT(team.helper_tasks(), 0);
    const Eigen::Tensor<bool, 0> same_on_team = (teamed == alone).all();
    EXPECT_TRUE(same_on_team());
    EXPECT_EQ(team_reports, alone_reports);
    const Eigen::Tensor<bool, 0> same_again = (again == alone).all();
    EXPECT_TRUE(same_again());
}

// A session's second chunk lays its large blocks where its first one's plan
// puts them, over pages that still hold the first chunk's values: the result
// must be the one a fresh session gives, so no stage may read what it has not
// written. After a round of other blocks in the same pool (another plan), the
// chunk leaves the plan, is planned again and then replayed, with the same
// bits each time.
TEST(InferChunk, ChunkOnTheSessionsPlanGivesTheBitsOfAFreshSession) {
    const std::unique_ptr<demucs_weights> model = load_four_source_model(79, "kept_model.bin");
    ASSERT_TRUE(model);
    const auto no_progress = [](float, const std::string&) {};
    const matrix first_mix = matrix::Random(2, chunk_samples_in_use) * 0.3f;
    const matrix second_mix = matrix::Random(2, chunk_samples_in_use) * 0.3f;
    const auto run = [&](chunk_buffers& buffers, stft_buffers& stft_work, const matrix& mix) {
        buffers.mix = mix;
        infer_chunk(*model, buffers, stft_work, no_progress, 0.0f, 1.0f);
        return tensor3d(buffers.targets);
    };
    const tensor3d fresh = [&] {
        chunk_buffers buffers(2, chunk_samples_in_use, 4);
        stft_buffers stft_work(buffers.padded_length);
        return run(buffers, stft_work, second_mix);
    }();
    const Eigen::Tensor<float, 0> largest = fresh.abs().maximum();
    EXPECT_GT(largest(), 0.0f);

    chunk_buffers buffers(2, chunk_samples_in_use, 4);
    stft_buffers stft_work(buffers.padded_length);
    const scratch_arena& arena = buffers.scratch->arena;
    run(buffers, stft_work, first_mix);
    const int64_t off_plan_in_first = arena.blocks_off_plan();
    EXPECT_GT(off_plan_in_first, 0) << "the first chunk has no plan yet";
    EXPECT_EQ(arena.live_count(), 0u);
    const tensor3d on_plan = run(buffers, stft_work, second_mix);
    EXPECT_EQ(arena.blocks_off_plan(), off_plan_in_first)
        << "a block of the second chunk left the plan";
    // The plan lays out about the chunk's largest set of live blocks (some 150 MB
    // for four sources), far less than all the blocks it asks for.
    EXPECT_GT(arena.planned_floats(), int64_t{25} << 20);
    EXPECT_LT(arena.planned_floats(), int64_t{60} << 20);
    const Eigen::Tensor<bool, 0> same = (on_plan == fresh).all();
    EXPECT_TRUE(same());

    {
        const scratch_scope scope(buffers.scratch.get());
        work_buffer other(int64_t{3} << 20);
        std::fill_n(other.data(), int64_t{3} << 20, 7.0f);
        const stage_tensor also_other(1, 5, int64_t{1} << 18);
    }
    const int64_t off_plan_before_replan = arena.blocks_off_plan();
    const tensor3d replanned = run(buffers, stft_work, second_mix);
    EXPECT_GT(arena.blocks_off_plan(), off_plan_before_replan) << "the plan of the other round fit";
    const Eigen::Tensor<bool, 0> same_replanned = (replanned == fresh).all();
    EXPECT_TRUE(same_replanned());
    const int64_t off_plan_after_replan = arena.blocks_off_plan();
    const tensor3d replayed = run(buffers, stft_work, second_mix);
    EXPECT_EQ(arena.blocks_off_plan(), off_plan_after_replan);
    const Eigen::Tensor<bool, 0> same_replayed = (replayed == fresh).all();
    EXPECT_TRUE(same_replayed());

    // With a helper thread the cross layers also keep the time side's tokens
    // as they were (one more block); on the plan, over another mix's values.
    branch_helper helper;
    const auto run_helped = [&](const matrix& mix) {
        buffers.mix = mix;
        infer_chunk(*model, buffers, stft_work, no_progress, 0.0f, 1.0f, nullptr, &helper);
        return tensor3d(buffers.targets);
    };
    run_helped(first_mix);
    const int64_t off_plan_helped = arena.blocks_off_plan();
    const tensor3d helped = run_helped(second_mix);
    EXPECT_EQ(arena.blocks_off_plan(), off_plan_helped);
    const Eigen::Tensor<bool, 0> same_helped = (helped == fresh).all();
    EXPECT_TRUE(same_helped());
}

}  // namespace
}  // namespace separation
