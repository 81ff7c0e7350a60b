// Our declarations of the runtime's API against the real libonnxruntime.so.1: the
// version check, and probes that would fail if an entry were bound at the wrong place in
// the table.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "lib/onnx_model.hpp"
#include "lib/ort_runtime.hpp"
#include "test_support.hpp"

namespace stem_onnx {
namespace {

using testing::test_runtime;

// In these cases a version fits when its major number is 1 and its minor number is at least 27:
// 1.26.2 is too old, while 2.0.0 is refused for its major number although it is newer.
TEST(OrtRuntimeVersion, FitsOnlyOneReleasesWithTheApiVersionWeAskFor) {
    struct Case {
        const char* version;
        bool fits;
    };
    // The patch number may be absent, as in "1.30", but the minor number may not, and a part that
    // is no number is refused.
    for (const Case& c :
         {Case{"1.30.0", true}, Case{"1.27.0", true}, Case{"1.28.1", true}, Case{"1.26.2", false},
          Case{"2.0.0", false}, Case{"0.30.0", false}, Case{"1.x.0", false}, Case{"1", false},
          Case{"", false}, Case{"1.30", true}})
        EXPECT_EQ(runtime_version_fits(c.version), c.fits) << c.version;
}

TEST(OrtRuntimeLoad, AMissingLibraryIsAnErrorNotACrash) {
    // The folder does not exist, so opening the library has to fail. Only the start of the message
    // is compared, since the rest depends on the system's loader.
    auto runtime = OrtRuntime::load(std::filesystem::path(TW_TEST_TEMP) / "no-such-folder" /
                                    kRuntimeLibraryName);
    ASSERT_FALSE(runtime);
    EXPECT_TRUE(runtime.error().starts_with("ONNX Runtime could not be loaded: "))
        << runtime.error();
}

TEST(OrtRuntimeLoad, ALibraryWithoutTheEntryPointIsRefused) {
    // The maths library opens normally and lacks the entry point, so the load gets past opening
    // and fails at the symbol lookup. A bare name without a slash makes the loader search its
    // usual folders.
    auto runtime = OrtRuntime::load("libm.so.6");
    ASSERT_FALSE(runtime);
    EXPECT_TRUE(runtime.error().starts_with("ONNX Runtime has no OrtGetApiBase"))
        << runtime.error();
}

TEST(OrtRuntimeLoad, TheBundledLibraryReportsAFittingVersion) {
    auto runtime = test_runtime();
    ASSERT_TRUE(runtime);
    // The dot after 30 keeps a minor number such as 300 from matching, and the patch number is
    // left open.
    EXPECT_TRUE(runtime->version().starts_with("1.30.")) << runtime->version();
}

// Entries the backend does not call, read at their documented places only to show that
// the table is laid out as our positions assume, beyond the last entry we bind.
struct TableProbe {
    const char* (*GetBuildInfoString)();                               // 254
    ort::Status* (*GetTensorSizeInBytes)(const ort::Value*, size_t*);  // 318
    ort::Status* (*CreateMemoryInfo_V2)(const char* name, int device_type, std::uint32_t vendor_id,
                                        std::int32_t device_id, int mem_type, size_t alignment,
                                        int allocator_type, ort::MemoryInfo** out);  // 320
};

// Reads the three probes straight from the runtime's table. RTLD_NOLOAD gives a handle only for a
// library that is already loaded, so a test must hold test_runtime() before it calls this;
// otherwise the lookup has no library to search.
TableProbe probe_table() {
    auto* get_api_base = reinterpret_cast<ort::GetApiBaseFunction>(
        dlsym(dlopen(TW_ORT_LIBRARY, RTLD_NOW | RTLD_NOLOAD), "OrtGetApiBase"));
    // The API is a struct of function pointers, so it can be read as an array in which the index
    // is an entry's position, counted from zero.
    const auto* table = static_cast<const void* const*>(get_api_base()->GetApi(ort::kApiVersion));
    TableProbe probe{};
    // The const has to be cast away first, because reinterpret_cast may not drop it on the way to
    // a function pointer.
    probe.GetBuildInfoString = reinterpret_cast<const char* (*)()>(const_cast<void*>(table[254]));
    probe.GetTensorSizeInBytes = reinterpret_cast<ort::Status* (*)(const ort::Value*, size_t*)>(
        const_cast<void*>(table[318]));
    probe.CreateMemoryInfo_V2 =
        reinterpret_cast<decltype(probe.CreateMemoryInfo_V2)>(const_cast<void*>(table[320]));
    return probe;
}

// Makes one tensor and reads it back through many entries. A shifted entry would call some other
// function, so the test compares the returned values and does not stop at the absence of an error.
TEST(OrtApiTable, EntriesSitWhereOurDeclarationsBindThem) {
    auto runtime = test_runtime();
    ASSERT_TRUE(runtime);
    const ort::Api& api = runtime->api();
    const TableProbe probe = probe_table();

    const char* build_info = probe.GetBuildInfoString();
    ASSERT_NE(build_info, nullptr);
    EXPECT_NE(std::strstr(build_info, "ORT Build Info"), nullptr) << build_info;

    // A tensor over our own memory: its size, type, shape and memory come back as made.
    ort::MemoryInfo* memory = nullptr;
    ASSERT_FALSE(runtime->error_of(
        api.CreateMemoryInfo("Cpu", ort::kDeviceAllocator, 0, ort::kMemTypeDefault, &memory)));
    // The owner releases the object on every way out, including the early return of a failed
    // ASSERT below.
    auto owned_memory = own(memory, api.ReleaseMemoryInfo);
    // Declared before owned_value and so destroyed after it: the tensor only points at this array
    // and must not outlive it.
    std::array<float, 24> data{};
    const std::array<std::int64_t, 3> shape = {2, 3, 4};
    ort::Value* value = nullptr;
    ASSERT_FALSE(runtime->error_of(
        api.CreateTensorWithDataAsOrtValue(memory, data.data(), sizeof data, shape.data(),
                                           shape.size(), ort::kElementTypeFloat, &value)));
    auto owned_value = own(value, api.ReleaseValue);
    size_t bytes = 0;
    ASSERT_FALSE(runtime->error_of(probe.GetTensorSizeInBytes(value, &bytes)));
    // 24 floats of 4 bytes make 96 bytes, which matches the shape 2 x 3 x 4.
    EXPECT_EQ(bytes, sizeof data);

    ort::TensorTypeAndShapeInfo* info = nullptr;
    ASSERT_FALSE(runtime->error_of(api.GetTensorTypeAndShape(value, &info)));
    auto owned_info = own(info, api.ReleaseTensorTypeAndShapeInfo);
    // Starts at a value that is no element type, so an entry that returns without writing its
    // result is noticed.
    int type = -1;
    size_t count = 0;
    std::array<std::int64_t, 3> dims{};
    ASSERT_FALSE(runtime->error_of(api.GetTensorElementType(info, &type)));
    ASSERT_FALSE(runtime->error_of(api.GetDimensionsCount(info, &count)));
    ASSERT_FALSE(runtime->error_of(api.GetDimensions(info, dims.data(), dims.size())));
    EXPECT_EQ(type, ort::kElementTypeFloat);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(dims, shape);

    void* mutable_data = nullptr;
    ASSERT_FALSE(runtime->error_of(api.GetTensorMutableData(value, &mutable_data)));
    // The same address shows that the tensor uses our array and not a copy of it.
    EXPECT_EQ(mutable_data, data.data());

    // This description belongs to the tensor, so it gets no owner here and must not be released.
    const ort::MemoryInfo* tensor_memory = nullptr;
    ASSERT_FALSE(runtime->error_of(api.GetTensorMemoryInfo(value, &tensor_memory)));
    const char* name = nullptr;
    ASSERT_FALSE(runtime->error_of(api.MemoryInfoGetName(tensor_memory, &name)));
    EXPECT_STREQ(name, "Cpu");
    int device = -1;
    // This entry returns no status, so the -1 set above is what shows whether it wrote a result.
    api.MemoryInfoGetDeviceType(tensor_memory, &device);
    EXPECT_EQ(device, ort::kMemoryDeviceCpu);
    EXPECT_EQ(api.MemoryInfoGetDeviceMemType(tensor_memory), 0);  // default memory of its device
}

// The description is made through the probe at position 320 and read through the entries the
// backend binds, so a shift on either side shows up as a value that differs.
TEST(OrtApiTable, DeviceMemoryEntriesReadBackADeviceDescription) {
    auto runtime = test_runtime();
    ASSERT_TRUE(runtime);
    const ort::Api& api = runtime->api();
    // Memory of a GPU that the processor can reach: the two entries that tell the output
    // loop whether it may read a tensor.
    constexpr int kGpu = 1;
    ort::MemoryInfo* created = nullptr;
    ASSERT_FALSE(runtime->error_of(TableProbe(probe_table())
                                       .CreateMemoryInfo_V2("Probe", kGpu, 0x10DE, 0,
                                                            ort::kDeviceMemoryHostAccessible, 0,
                                                            ort::kDeviceAllocator, &created)));
    auto memory = own(created, api.ReleaseMemoryInfo);
    int device = -1;
    api.MemoryInfoGetDeviceType(memory.get(), &device);
    EXPECT_EQ(device, kGpu);
    EXPECT_EQ(api.MemoryInfoGetDeviceMemType(memory.get()), ort::kDeviceMemoryHostAccessible);
    const char* name = nullptr;
    ASSERT_FALSE(runtime->error_of(api.MemoryInfoGetName(memory.get(), &name)));
    // The name is made up for this test, so it can only have come back from the description
    // created above.
    EXPECT_STREQ(name, "Probe");
}

// Checks only whether each setting is accepted or refused, not its effect on a session. The calls
// use EXPECT so that one misplaced entry does not hide the results of the others.
TEST(OrtApiTable, SessionOptionEntriesAcceptGoodValuesAndRefuseBadOnes) {
    auto runtime = test_runtime();
    ASSERT_TRUE(runtime);
    const ort::Api& api = runtime->api();
    ort::SessionOptions* created = nullptr;
    ASSERT_FALSE(runtime->error_of(api.CreateSessionOptions(&created)));
    auto options = own(created, api.ReleaseSessionOptions);

    EXPECT_FALSE(runtime->error_of(
        api.SessionOptionsSetEpSelectionPolicy(options.get(), ort::kDevicePolicyMaxEfficiency)));
    EXPECT_FALSE(runtime->error_of(
        api.SetSessionGraphOptimizationLevel(options.get(), ort::kGraphOptimizationLayout)));
    // 7 is not an optimization level. The refusal shows that this entry really examines a level,
    // which a wrong entry that accepts anything would not do.
    EXPECT_TRUE(runtime->error_of(api.SetSessionGraphOptimizationLevel(options.get(), 7)));
    EXPECT_FALSE(runtime->error_of(api.SetIntraOpNumThreads(options.get(), 3)));
    EXPECT_FALSE(runtime->error_of(api.AddSessionConfigEntry(
        options.get(), "optimization.disable_specified_optimizers", "ConstantFolding")));
    EXPECT_FALSE(runtime->error_of(api.DisableMemPattern(options.get())));
    EXPECT_FALSE(runtime->error_of(api.DisableCpuMemArena(options.get())));
}

}  // namespace
}  // namespace stem_onnx
