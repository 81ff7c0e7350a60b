/*
 * Checks how a weight file is decoded, matched by name to the model's tensors, and refused when
 * something is wrong. Tests build a file in memory as bytes, write it to disk and load it,
 * capturing stderr so that the message can be checked along with the result. A record is a
 * dimension count, a name length, the dimensions, the name and then half-precision values, last
 * index fastest. Some tests load whole models, while others skip the magic and call the record
 * readers directly, in the order the format requires.
 */
#include "loader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "fixtures.hpp"

namespace separation {
namespace {

using testing::four_source_magic;
using testing::six_source_magic;
using testing::weight_file_bytes;

// The captured text is kept on success too, so a failed assertion can print what the loader said.
struct load_result {
    bool ok;
    std::string errors;
};

load_result load(const weight_file_bytes& file, demucs_weights& model,
                 const std::string& name = "model.bin") {
    const std::string path = file.write(name);
    ::testing::internal::CaptureStderr();
    // The load has to finish before the captured text is fetched, since fetching ends the capture.
    const bool ok = load_demucs_model(path, model);
    return {ok, ::testing::internal::GetCapturedStderr()};
}

// For tests that need only the outcome; the model is dropped on return.
load_result load(const weight_file_bytes& file) {
    auto model = std::make_unique<demucs_weights>();
    return load(file, *model);
}

TEST(WeightFile, HalfValuesConvertExactly) {
    EXPECT_EQ(half_to_float(0x3C00), 1.0f);
    EXPECT_EQ(half_to_float(0xC000), -2.0f);
    // The smallest subnormal is 2^-24. Subnormals have no implicit leading bit, so they need a
    // conversion path of their own.
    EXPECT_EQ(half_to_float(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(half_to_float(0x8001), -std::ldexp(1.0f, -24));
    EXPECT_EQ(half_to_float(0x03FF), std::ldexp(1023.0f, -24));  // largest subnormal
    // The largest finite half: (1 + 1023/1024) * 2^15 = 65,504. The next pattern, 0x7C00, is
    // already infinity.
    EXPECT_EQ(half_to_float(0x7BFF), 65504.0f);
    EXPECT_TRUE(std::isinf(half_to_float(0x7C00)) && half_to_float(0x7C00) > 0);
    EXPECT_TRUE(std::isnan(half_to_float(0x7E00)));
    // Negative zero compares equal to 0.0f, so only the sign bit shows that the sign survived.
    EXPECT_TRUE(std::signbit(half_to_float(0x8000)));
}

TEST(WeightFile, FreshModelHasFourSourceShapesAndNoTransformer) {
    demucs_weights model;
    // The flag is false before any load even though the shapes are those of four sources, so it
    // says nothing about a model that has not been loaded.
    EXPECT_FALSE(model.four_sources);
    EXPECT_EQ(model.crosstransformer, nullptr);
    EXPECT_EQ(model.decoder_conv_tr_weight[3].dimension(1), 16);
    // The hidden width of the residual branch is an eighth of its channels: 384 / 8 = 48 here and
    // 48 / 8 = 6 at the first level.
    EXPECT_EQ(model.dconv_0_weight[3][3][1].dimension(0), 48);
    EXPECT_EQ(model.dconv_0_weight[3][3][1].dimension(1), 384);
    EXPECT_EQ(model.dconv_0_weight[2][0][0].dimension(0), 6);
    EXPECT_EQ(model.dconv_0_weight[2][0][0].dimension(1), 48);
}

TEST(WeightFile, CrossTransformerKindsHaveTheirWidths) {
    const auto four = make_crosstransformer(true);
    // The two kinds share a base class, and a null result from this cast is how the test tells
    // them apart. The check must be fatal because the pointer is used next.
    const auto* four_kind = dynamic_cast<const demucs_crosstransformer_4s*>(four.get());
    ASSERT_NE(four_kind, nullptr);
    EXPECT_EQ(four_kind->channel_upsampler_weight.dimension(0), 512);
    // The in-projection has three times as many rows as the width, 3 * 512 = 1,536 and 3 * 384 =
    // 1,152; the first linear layer of the narrower kind has four times, 4 * 384 = 1,536.
    EXPECT_EQ(four->self_in_proj_weight[0][0].rows(), 1536);
    EXPECT_EQ(four->self_in_proj_weight[0][0].cols(), 512);
    const auto six = make_crosstransformer(false);
    EXPECT_EQ(dynamic_cast<const demucs_crosstransformer_4s*>(six.get()), nullptr);
    EXPECT_EQ(six->self_in_proj_weight[0][0].rows(), 1152);
    EXPECT_EQ(six->cross_linear1_weight[1][1].rows(), 1536);
    EXPECT_EQ(six->cross_linear1_weight[1][1].cols(), 384);
}

TEST(WeightFile, NameTablesHoldEveryWeightOnce) {
    // The eight extra names belong to four-source files alone; channel_upsampler.weight is one of
    // them, and a six-source file holding it is refused below.
    EXPECT_EQ(model_tensor_specs(true).size(), 533u);
    EXPECT_EQ(model_tensor_specs(false).size(), 525u);
}

TEST(WeightFile, CompleteFourSourceFileLoadsEveryTensorInPlace) {
    auto model = std::make_unique<demucs_weights>();
    // The named tensor is left out of the generated file so that the record added below is its
    // only copy.
    weight_file_bytes file =
        testing::full_model_bytes(true, 3, "tdecoder.0.dconv.layers.1.0.weight");
    // Known values in a tensor whose place is easy to check: file position
    // i * 3 + k of a (48, 384, 3) record goes to element (i / 384, i % 384, k).
    std::vector<float> values(48 * 384 * 3);
    for (size_t i = 0; i < values.size(); ++i) {
        // At most 999 / 8 = 124.875, which a half holds exactly, so the values can be compared
        // with ==.
        values[i] = static_cast<float>(i % 1000) / 8.0f;
    }
    file.record("tdecoder.0.dconv.layers.1.0.weight", {48, 384, 3}, values);
    const load_result r = load(file, *model);
    ASSERT_TRUE(r.ok) << r.errors;
    EXPECT_TRUE(model->four_sources);
    EXPECT_NE(dynamic_cast<const demucs_crosstransformer_4s*>(model->crosstransformer.get()),
              nullptr);
    // Decoder 0 is the deepest one, so tdecoder.0 lands at level 3, and its layers.1 is the second
    // sub-layer.
    const tensor3d& t = model->dconv_0_weight[3][3][1];
    EXPECT_EQ(t(0, 0, 1), 1.0f / 8.0f);
    EXPECT_EQ(t(0, 1, 0), 3.0f / 8.0f);
    // File position 1 * 384 * 3 + 2 = 1,154, whose value is 154 / 8 = 19.25.
    EXPECT_EQ(t(1, 0, 2), static_cast<float>((384 * 3 + 2) % 1000) / 8.0f);
}

TEST(WeightFile, CompleteSixSourceFileGetsTheWiderLastDecoders) {
    auto model = std::make_unique<demucs_weights>();
    const load_result r = load(testing::full_model_bytes(false, 4), *model);
    ASSERT_TRUE(r.ok) << r.errors;
    // False is also the value before loading, so the cast below is the stronger proof that a
    // six-source model was built.
    EXPECT_FALSE(model->four_sources);
    EXPECT_NE(dynamic_cast<const demucs_crosstransformer_6s*>(model->crosstransformer.get()),
              nullptr);
    const Eigen::array<Eigen::Index, 4> expected = {48, 24, 8, 1};
    // A fresh model has 16 here, so loading must have replaced the tensor with one of 24 channels.
    EXPECT_EQ(model->decoder_conv_tr_weight[3].dimensions(), expected);
    EXPECT_EQ(model->tdecoder_conv_tr_weight[3].dimension(1), 12);
}

// Writes `file` (one record, "m") to `name` and loads that record into
// `target` as the loader reads a matrix; answers the bytes it read, or -1
// when the record's header cannot be read.
int64_t load_matrix_record(const weight_file_bytes& file, const char* name, matrix& target) {
    const std::string path = file.write(name);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return -1;
    }
    int32_t header[2];
    // Dimensions a record does not give stay 1, so the product of all four is still its value
    // count.
    int32_t dims[4] = {1, 1, 1, 1};
    int32_t count = 0;
    int64_t bytes = -1;
    if (std::fread(header, 4, 2, f) == 2 && read_tensor_dims(f, header[0], dims, count)) {
        // The dimensions come before the name, so the name is skipped only after they are read;
        // the file then stands at the first value, where load_single_matrix starts.
        std::fseek(f, header[1], SEEK_CUR);
        bytes = load_single_matrix(f, "m", target, dims, count);
    }
    std::fclose(f);
    return bytes;
}

TEST(WeightFile, MatrixRecordFillsRowsInFileOrder) {
    matrix target(3, 2);
    weight_file_bytes file;
    file.record("m", {3, 2}, {1, 2, 3, 4, 5, 6});
    // Six values of two bytes each.
    EXPECT_EQ(load_matrix_record(file, "matrix.bin", target), 12);
    EXPECT_EQ(target(0, 0), 1.0f);
    EXPECT_EQ(target(0, 1), 2.0f);
    EXPECT_EQ(target(1, 0), 3.0f);
    EXPECT_EQ(target(2, 1), 6.0f);
}

// A matrix wider and taller than the loader's tiles, neither a multiple of
// them: every element lands where its row and column say.
TEST(WeightFile, LargeMatrixRecordPutsEveryValueInItsPlace) {
    constexpr int rows = 45;
    constexpr int columns = 70;
    std::vector<float> values(rows * columns);
    for (size_t i = 0; i < values.size(); ++i) {
        // Values stay below 2,000 / 4, and the 11 significant bits of a half hold every integer up
        // to 2,048, so each quarter step is exact.
        values[i] = static_cast<float>(i % 2000) / 4.0f;
    }
    matrix target(rows, columns);
    weight_file_bytes file;
    file.record("m", {rows, columns}, values);
    EXPECT_EQ(load_matrix_record(file, "large_matrix.bin", target), 2 * rows * columns);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            ASSERT_EQ(target(r, c), values[static_cast<size_t>(r * columns + c)])
                << "at " << r << ", " << c;
        }
    }
}

TEST(WeightFile, ShapeFitAllowsTrailingUnitAxesOnly) {
    const int32_t with_unit[4] = {48, 4, 8, 1};
    // The product is 1,536, as in the accepted shape, but the last axis is not 1, so a check of
    // the count alone would let it through.
    const int32_t moved_unit[4] = {48, 4, 1, 8};
    const int32_t short_form[4] = {96, 48, 1, 1};
    EXPECT_TRUE(shape_fits_rank(with_unit, 3, 48 * 4 * 8));
    EXPECT_FALSE(shape_fits_rank(moved_unit, 3, 48 * 4 * 8));
    EXPECT_TRUE(shape_fits_rank(short_form, 3, 96 * 48));
}

struct rejection_case {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the list.
    const char* label;
    uint32_t magic;
    // Appends the faulty bytes after the magic, which the file already holds.
    std::function<void(weight_file_bytes&)> add;
    const char* message;
};

class WeightFileRejects : public ::testing::TestWithParam<rejection_case> {};

TEST_P(WeightFileRejects, WithItsMessage) {
    weight_file_bytes file(GetParam().magic);
    GetParam().add(file);
    const load_result r = load(file);
    EXPECT_FALSE(r.ok);
    // A substring search, so a case may give just the telling part of a longer message.
    EXPECT_NE(r.errors.find(GetParam().message), std::string::npos) << r.errors;
}

// Writes exactly what it is given, with no name and no values, so the counts may contradict the
// bytes that follow. MissingDim announces three dimensions and supplies one, so reading dim 1
// meets the end of the file.
void raw_header(weight_file_bytes& f, int32_t n_dims, int32_t name_length,
                std::vector<int32_t> dims) {
    f.put(n_dims).put(name_length);
    for (int32_t d : dims) {
        f.put(d);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WeightFileRejects,
    ::testing::Values(
        rejection_case{"UnknownEncoder", four_source_magic,
                       [](auto& f) {
                           // The shape would suit encoder.0.conv.weight, so only the name can
                           // cause the refusal.
                           f.record("encoder.4.conv.weight", {48, 4, 8});
                       },
                       "load_demucs_model: failed to load encoder.4.conv.weight"},
        rejection_case{"NoSixthLayer", four_source_magic,
                       [](auto& f) {
                           f.record("crosstransformer.layers.5.linear1.weight", {2048, 512});
                       },
                       "failed to load crosstransformer.layers.5.linear1.weight"},
        rejection_case{
            "SelfSuffixOnCrossLayer", four_source_magic,
            [](auto& f) {
                // Layer 1 is a cross-attention layer; the shape is the one a self-attention layer
                // of this width takes, so the suffix alone is wrong.
                f.record("crosstransformer.layers.1.self_attn.in_proj_weight", {1536, 512});
            },
            "failed to load crosstransformer.layers.1.self_attn.in_proj_weight"},
        rejection_case{"SamplerInSixSourceFile", six_source_magic,
                       [](auto& f) {
                           f.record("channel_upsampler.weight", {512, 384, 1});
                       },
                       "failed to load channel_upsampler.weight"},
        rejection_case{
            "MalformedShape", four_source_magic,
            [](auto& f) {
                // It has as many values as the engine's 48 * 4 * 8 tensor, so it passes the size
                // check and is caught by the shape rule.
                f.record("encoder.0.conv.weight", {48, 4, 1, 8});
            },
            "load_single_tensor3d: tensor 'encoder.0.conv.weight' has a malformed shape"},
        rejection_case{
            "WrongSizeWithShapeLine", four_source_magic,
            [](auto& f) {
                f.record("encoder.0.conv.weight", {96, 4, 8});
            },
            "load_single_tensor3d: model file shape: [96, 4, 8], engine shape: [48, 4, 8]"},
        rejection_case{
            "WrongSizeVector", four_source_magic,
            [](auto& f) { f.record("crosstransformer.layers.0.self_attn.in_proj_bias", {5}); },
            "load_single_vector: vector 'crosstransformer.layers.0.self_attn.in_proj_bias' has "
            "wrong size"},
        rejection_case{"FiveDims", four_source_magic, [](auto& f) { raw_header(f, 5, 4, {}); },
                       "read_tensor_dims: rejected tensor with 5 dims"},
        rejection_case{"NegativeDims", four_source_magic, [](auto& f) { raw_header(f, -1, 4, {}); },
                       "read_tensor_dims: rejected tensor with -1 dims"},
        rejection_case{"ZeroThirdDim", four_source_magic,
                       [](auto& f) {
                           raw_header(f, 3, 4, {48, 4, 0});
                       },
                       "read_tensor_dims: rejected tensor dim 2"},
        rejection_case{"MissingDim", four_source_magic, [](auto& f) { raw_header(f, 3, 4, {48}); },
                       "read_tensor_dims: rejected tensor dim 1"},
        rejection_case{"Oversized", four_source_magic,
                       [](auto& f) {
                           // 46,341 squared is 2,147,488,281, just above the largest int32_t,
                           // 2,147,483,647.
                           raw_header(f, 2, 4, {46341, 46341});
                       },
                       "read_tensor_dims: rejected oversized tensor"},
        rejection_case{"LargestProductIsOnlyWrongSize", four_source_magic,
                       [](auto& f) {
                           // 46,340 squared is 2,147,395,600, which still fits, so the dimensions
                           // are accepted and the record fails later. The name is 21 bytes long.
                           raw_header(f, 2, 21, {46340, 46340});
                           // No values follow, so the size has to be compared before any are read;
                           // otherwise the message would be about truncation.
                           f.bytes += "encoder.0.conv.weight";
                       },
                       "tensor 'encoder.0.conv.weight' has wrong size in model file"},
        rejection_case{"TruncatedValues", four_source_magic,
                       [](auto& f) {
                           f.record("encoder.0.conv.bias", {48});
                           // Cuts off exactly one half-precision value, the last of the 48.
                           f.bytes.resize(f.bytes.size() - 2);
                       },
                       "load_single_tensor1d: tensor 'encoder.0.conv.bias' is truncated"},
        rejection_case{"OverlongName", four_source_magic,
                       [](auto& f) { raw_header(f, 1, 100000, {4}); },
                       "load_demucs_model: rejected tensor name of 100000 bytes"},
        rejection_case{"BadMagic", 0x646D6333u, [](auto&) {}, "invalid model data (bad magic)"},
        rejection_case{"OnlyMagic", four_source_magic, [](auto&) {},
                       "load_demucs_model: model file lacks 533 tensors"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(WeightFile, EmptyFileHasABadMagic) {
    // With no bytes at all even the magic cannot be read, and that is reported like a wrong one.
    const load_result r = load(weight_file_bytes());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.errors.find("invalid model data (bad magic)"), std::string::npos);
}

TEST(WeightFile, MissingPathFailsToOpen) {
    demucs_weights model;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(load_demucs_model("/nonexistent/folder/model.bin", model));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  "load_demucs_model: failed to open /nonexistent"),
              std::string::npos);
}

TEST(WeightFile, ZeroLengthNameFailsSilently) {
    weight_file_bytes file(four_source_magic);
    // A name length of 0 refuses the file without the "failed to load" text that an unknown name
    // brings.
    raw_header(file, 1, 0, {4});
    const load_result r = load(file);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errors.find("failed"), std::string::npos);
}

TEST(WeightFile, FileLackingOneTensorIsRefused) {
    // The third argument names the tensor to leave out; the message must give both the count and
    // the first missing name.
    const load_result r = load(testing::full_model_bytes(false, 5, "decoder.2.conv_tr.bias"));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.errors.find("model file lacks 1 tensors, first decoder.2.conv_tr.bias"),
              std::string::npos)
        << r.errors;
}

TEST(WeightFile, EndInsideALastHeaderOrNameIsNotAnError) {
    const weight_file_bytes full = testing::full_model_bytes(false, 6);
    weight_file_bytes in_header = full;
    // Six of a record header's eight bytes. Every tensor is already loaded, so the reader takes
    // this as the end of the file.
    in_header.put<int32_t>(1);
    in_header.put<int16_t>(3);
    EXPECT_TRUE(load(in_header).ok);
    weight_file_bytes in_name = full;
    // Promises a 19-byte name and supplies 13 bytes. Stopping inside a name counts as the end,
    // unlike stopping inside the values.
    raw_header(in_name, 1, 19, {48});
    in_name.bytes += "encoder.0.con";
    EXPECT_TRUE(load(in_name).ok);
}

// Records read while a deferred conversion lives are only checked and noted; their values
// are read from the file again when converted. Read again they land in place, and a file
// cut after its records were checked fails the conversion with the reader's message
// instead of filling the weights with whatever lies past its end.
TEST(WeightFile, DeferredRecordsAreReadWhenConvertedAndACutFileFails) {
    std::vector<float> values(200 * 30);
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<float>(i % 500) / 2.0f;
    }
    weight_file_bytes file;
    file.record("m", {200, 30}, values);
    const std::string path = file.write("deferred.bin");
    // The uncut pass must come first, because the cut shortens the file on disk for good.
    for (const bool cut : {false, true}) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        matrix target = matrix::Zero(200, 30);
        // Nothing is handed to the reader: the object's mere existence makes load_single_matrix
        // defer, so it must be created before that call.
        deferred_conversions conversions;
        int32_t header[2];
        int32_t dims[4] = {1, 1, 1, 1};
        int32_t count = 0;
        ASSERT_EQ(std::fread(header, 4, 2, f), 2u);
        ASSERT_TRUE(read_tensor_dims(f, header[0], dims, count));
        std::fseek(f, header[1], SEEK_CUR);
        ASSERT_EQ(load_single_matrix(f, "m", target, dims, count), 2 * 200 * 30);
        // Element (0, 1) is 0.5 in the file, so a zero proves nothing was stored yet. Element (0,
        // 0) would prove nothing, as its value is zero anyway.
        EXPECT_EQ(target(0, 1), 0.0f) << "converted before finish";
        if (cut) {
            // The values take 200 * 30 * 2 = 12,000 bytes, so this removes the last 50 of them.
            std::filesystem::resize_file(path, file.bytes.size() - 100);
        }
        ::testing::internal::CaptureStderr();
        // Must run while f is still open, since the values are only read now.
        const bool read = conversions.finish();
        const std::string errors = ::testing::internal::GetCapturedStderr();
        std::fclose(f);
        if (cut) {
            EXPECT_FALSE(read);
            EXPECT_NE(errors.find("load_single_matrix: tensor 'm' is truncated"), std::string::npos)
                << errors;
        } else {
            ASSERT_TRUE(read) << errors;
            for (int r = 0; r < 200; ++r) {
                for (int c = 0; c < 30; ++c) {
                    ASSERT_EQ(target(r, c), values[static_cast<size_t>(r * 30 + c)]);
                }
            }
        }
    }
}

TEST(WeightFile, LaterRecordReplacesEarlierOne) {
    auto model = std::make_unique<demucs_weights>();
    weight_file_bytes file = testing::full_model_bytes(false, 7);
    // Appended after a complete file that already holds this name; a duplicate is accepted and the
    // last one wins.
    file.record("crosstransformer.norm_in.bias", {384}, std::vector<float>(384, 0.5f));
    ASSERT_TRUE(load(file, *model).ok);
    EXPECT_EQ(model->crosstransformer->norm_in_bias(17), 0.5f);
}

}  // namespace
}  // namespace separation
