#pragma once
// Our own declarations of the few ONNX Runtime C API entries the backend calls. The
// runtime hands out its API as a table of function pointers (OrtApi) that is versioned
// and only ever grows, so an entry keeps its position in every later version; each entry
// below is bound by that position. No header of the runtime is used.

#include <cstddef>
#include <cstdint>

namespace stem_onnx::ort {

// The API version the backend asks for, and the runtime version line it expects.
inline constexpr std::uint32_t kApiVersion = 27;

// Opaque runtime objects.
struct Status;
struct Env;
struct SessionOptions;
struct Session;
struct RunOptions;
struct Value;
struct MemoryInfo;
struct TensorTypeAndShapeInfo;
struct Allocator;

// Enumeration values used (C enums, int-sized).
inline constexpr int kLoggingLevelVerbose = 0;
inline constexpr int kDevicePolicyMaxEfficiency = 5;
inline constexpr int kGraphOptimizationLayout = 3;  // between extended (2) and all (99)
inline constexpr int kElementTypeFloat = 1;
inline constexpr int kDeviceAllocator = 0;
inline constexpr int kMemTypeDefault = 0;
inline constexpr int kMemoryDeviceCpu = 0;
inline constexpr int kDeviceMemoryHostAccessible = 5;

using LoggingFunction = void (*)(void* param, int severity, const char* category,
                                 const char* log_id, const char* code_location,
                                 const char* message);

// Exported by the library as OrtGetApiBase.
struct ApiBase {
    const void* (*GetApi)(std::uint32_t version);
    const char* (*GetVersionString)();
};
using GetApiBaseFunction = const ApiBase* (*)();

// The entries the backend calls; bind_api (ort_api.cpp) holds their table positions.
struct Api {
    const char* (*GetErrorMessage)(const Status*);
    Status* (*CreateEnvWithCustomLogger)(LoggingFunction, void* param, int level,
                                         const char* log_id, Env** out);
    Status* (*EnableTelemetryEvents)(const Env*);
    Status* (*CreateSession)(const Env*, const char* model_path, const SessionOptions*,
                             Session** out);
    Status* (*Run)(Session*, const RunOptions*, const char* const* input_names,
                   const Value* const* inputs, std::size_t input_count,
                   const char* const* output_names, std::size_t output_count, Value** outputs);
    Status* (*CreateSessionOptions)(SessionOptions** out);
    Status* (*DisableMemPattern)(SessionOptions*);
    Status* (*DisableCpuMemArena)(SessionOptions*);
    Status* (*SetSessionGraphOptimizationLevel)(SessionOptions*, int level);
    Status* (*SetIntraOpNumThreads)(SessionOptions*, int threads);
    Status* (*SessionGetInputCount)(const Session*, std::size_t* out);
    Status* (*SessionGetOutputCount)(const Session*, std::size_t* out);
    Status* (*SessionGetInputName)(const Session*, std::size_t index, Allocator*, char** out);
    Status* (*SessionGetOutputName)(const Session*, std::size_t index, Allocator*, char** out);
    Status* (*CreateTensorWithDataAsOrtValue)(const MemoryInfo*, void* data, std::size_t data_bytes,
                                              const std::int64_t* shape, std::size_t shape_length,
                                              int element_type, Value** out);
    Status* (*GetTensorMutableData)(Value*, void** out);
    Status* (*GetTensorElementType)(const TensorTypeAndShapeInfo*, int* out);
    Status* (*GetDimensionsCount)(const TensorTypeAndShapeInfo*, std::size_t* out);
    Status* (*GetDimensions)(const TensorTypeAndShapeInfo*, std::int64_t* values,
                             std::size_t length);
    Status* (*GetTensorTypeAndShape)(const Value*, TensorTypeAndShapeInfo** out);
    Status* (*CreateMemoryInfo)(const char* name, int allocator_type, int device_id, int mem_type,
                                MemoryInfo** out);
    Status* (*MemoryInfoGetName)(const MemoryInfo*, const char** out);
    Status* (*AllocatorFree)(Allocator*, void* pointer);
    Status* (*GetAllocatorWithDefaultOptions)(Allocator** out);
    void (*ReleaseEnv)(Env*);
    void (*ReleaseStatus)(Status*);
    void (*ReleaseMemoryInfo)(MemoryInfo*);
    void (*ReleaseSession)(Session*);
    void (*ReleaseValue)(Value*);
    void (*ReleaseTensorTypeAndShapeInfo)(TensorTypeAndShapeInfo*);
    void (*ReleaseSessionOptions)(SessionOptions*);
    Status* (*AddSessionConfigEntry)(SessionOptions*, const char* key, const char* value);
    Status* (*GetTensorMemoryInfo)(const Value*, const MemoryInfo** out);
    void (*MemoryInfoGetDeviceType)(const MemoryInfo*, int* out);
    Status* (*SessionOptionsSetEpSelectionPolicy)(SessionOptions*, int policy);
    int (*MemoryInfoGetDeviceMemType)(const MemoryInfo*);
};

// Fills every entry of `api` from the runtime's table.
void bind_api(const void* const* table, Api& api);

}  // namespace stem_onnx::ort
