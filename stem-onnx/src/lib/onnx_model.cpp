/*
 * Runs one segment of audio through the loaded model and hands back its output without copying
 * samples. run_segment wraps the caller's floats as an input tensor, runs the session, takes
 * ownership of the tensor the runtime produced, and then checks it before exposing its data.
 * float_tensor_dimensions covers memory place and element type, while run_segment compares the
 * dimensions with the model's segment length. Runtime objects go into owning pointers straight
 * after creation, so an early error return releases them. The errors carry a prefix that names the
 * stage that failed.
 */
#include "lib/onnx_model.hpp"

#include <algorithm>
#include <array>

namespace stem_onnx {

namespace {

// The position in the table is the runtime's element type number: 1 gives "float32" and 11 gives
// "float64". The table ends at 16, so 17 comes back as "type 17" and an unlisted type still yields
// a readable error.
std::string element_type_name(int type) {
    static constexpr std::array<const char*, 17> names = {
        "undefined", "float32", "uint8",     "int8",       "uint16",  "int16",
        "int32",     "int64",   "string",    "bool",       "float16", "float64",
        "uint32",    "uint64",  "complex64", "complex128", "bfloat16"};
    if (type >= 0 && static_cast<std::size_t>(type) < names.size()) return names[type];
    return "type " + std::to_string(type);
}

// A tensor of 32-bit floats in memory the processor can read, or the reason it is not.
std::expected<std::vector<std::int64_t>, std::string> float_tensor_dimensions(
    const OrtRuntime& runtime, const ort::Value* value) {
    const ort::Api& api = runtime.api();
    const ort::MemoryInfo* memory = nullptr;
    if (auto error = runtime.error_of(api.GetTensorMemoryInfo(value, &memory)))
        return std::unexpected(*error);
    // Starts as the processor because this entry returns no status to test.
    int device = ort::kMemoryDeviceCpu;
    api.MemoryInfoGetDeviceType(memory, &device);
    // Memory of another device is still accepted when it is marked host-accessible, since the
    // caller reads the values through a plain pointer.
    if (device != ort::kMemoryDeviceCpu &&
        api.MemoryInfoGetDeviceMemType(memory) != ort::kDeviceMemoryHostAccessible) {
        // The name serves the message alone, so a failed lookup is dropped and shows as "?" in
        // place of hiding the real reason.
        const char* name = nullptr;
        (void)runtime.error_of(api.MemoryInfoGetName(memory, &name));
        return std::unexpected(std::string("the output lies in memory of device '") +
                               (name ? name : "?") + "' that the processor cannot read");
    }

    ort::TensorTypeAndShapeInfo* created = nullptr;
    if (auto error = runtime.error_of(api.GetTensorTypeAndShape(value, &created)))
        return std::unexpected(*error);
    // Unlike the memory info above, which is a const pointer borrowed from the value, this object
    // is created for the caller and has to be released.
    const auto info = own(created, api.ReleaseTensorTypeAndShapeInfo);
    int type = 0;
    if (auto error = runtime.error_of(api.GetTensorElementType(info.get(), &type)))
        return std::unexpected(*error);
    if (type != ort::kElementTypeFloat)
        return std::unexpected("the output holds " + element_type_name(type) +
                               " values, not float32");
    std::size_t count = 0;
    if (auto error = runtime.error_of(api.GetDimensionsCount(info.get(), &count)))
        return std::unexpected(*error);
    // GetDimensions fills a buffer supplied by the caller, so the count is fetched first to size
    // it.
    std::vector<std::int64_t> dimensions(count);
    if (auto error = runtime.error_of(api.GetDimensions(info.get(), dimensions.data(), count)))
        return std::unexpected(*error);
    return dimensions;
}

}  // namespace

// An empty span gives "[]", the text for a scalar.
std::string shape_text(std::span<const std::int64_t> dimensions) {
    std::string text = "[";
    for (std::size_t i = 0; i < dimensions.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(dimensions[i]);
    }
    return text + "]";
}

std::expected<SegmentOutput, std::string> run_segment(OnnxModel& model, std::span<float> input) {
    const OrtRuntime& runtime = model.session.runtime();
    const ort::Api& api = runtime.api();
    const auto frames = static_cast<std::int64_t>(model.segment_frames);

    ort::MemoryInfo* created_memory = nullptr;
    if (auto error = runtime.error_of(api.CreateMemoryInfo("Cpu", ort::kDeviceAllocator, 0,
                                                           ort::kMemTypeDefault, &created_memory)))
        return std::unexpected("Failed to build the input tensor: " + *error);
    const auto memory = own(created_memory, api.ReleaseMemoryInfo);
    // Batch, channel, position. With 343980 frames that is 1 × 2 × 343980 = 687960 floats, or
    // 2751840 bytes, which `input` has to supply.
    const std::array<std::int64_t, 3> input_shape = {1, static_cast<std::int64_t>(kChannels),
                                                     frames};
    // The tensor borrows the caller's buffer. Releasing the tensor leaves that buffer alone, and
    // the buffer must stay alive and unchanged until Run returns.
    ort::Value* created_input = nullptr;
    if (auto error = runtime.error_of(api.CreateTensorWithDataAsOrtValue(
            memory.get(), input.data(), input.size_bytes(), input_shape.data(), input_shape.size(),
            ort::kElementTypeFloat, &created_input)))
        return std::unexpected("Failed to build the input tensor: " + *error);
    const auto input_value = own(created_input, api.ReleaseValue);

    const char* input_names[] = {kInputName};
    const char* output_names[] = {kOutputName};
    const ort::Value* inputs[] = {input_value.get()};
    // Left null so that the runtime allocates the output itself; a non-null entry would be taken
    // as a tensor to write into.
    ort::Value* produced = nullptr;
    if (auto error = runtime.error_of(api.Run(model.session.handle(), nullptr, input_names, inputs,
                                              1, output_names, 1, &produced)))
        return std::unexpected("Inference failed: " + *error);

    SegmentOutput output;
    // Ownership moves before the checks, so a rejected output is released on return. `produced`
    // stays usable below as a plain pointer to the same object.
    output.value_ = own(produced, api.ReleaseValue);
    auto dimensions = float_tensor_dimensions(runtime, produced);
    if (!dimensions)
        return std::unexpected("Failed to read the model output: " + dimensions.error());
    const std::array<std::int64_t, 4> expected_shape = {
        1, static_cast<std::int64_t>(kModelStems), static_cast<std::int64_t>(kChannels), frames};
    if (!std::ranges::equal(*dimensions, expected_shape))
        return std::unexpected("Unexpected model output shape " + shape_text(*dimensions) +
                               ", expected " + shape_text(expected_shape));
    // The dimensions already equal the expected positive ones, so the casts keep their values. For
    // 343980 frames the product is 1 × 4 × 2 × 343980 = 2751840.
    std::size_t count = 1;
    for (std::int64_t dimension : *dimensions) count *= static_cast<std::size_t>(dimension);
    const std::size_t expected_count = kModelStems * kChannels * model.segment_frames;
    if (count != expected_count)
        return std::unexpected("Model returned " + std::to_string(count) +
                               " values for a segment, expected " + std::to_string(expected_count));
    void* data = nullptr;
    if (auto error = runtime.error_of(api.GetTensorMutableData(produced, &data)))
        return std::unexpected("Failed to read the model output: " + *error);
    // The span points into the tensor held by value_. Moving the result keeps that address, but
    // the span must not be used once the SegmentOutput that owns the tensor is gone.
    output.values_ = std::span<const float>(static_cast<const float*>(data), count);
    return output;
}

}  // namespace stem_onnx
