/*
 * Copies the needed function pointers out of the runtime's untyped table into the typed fields of
 * Api. bind_api lists one position per field, and bind converts the pointer found there to that
 * field's type. Nothing at run time compares a position with a signature, so a wrong number would
 * call a different function with the wrong arguments.
 */
#include "lib/ort_api.hpp"

namespace stem_onnx::ort {

namespace {

// Function is deduced from the field, so the signature declared in Api decides the cast. Positions
// count whole pointers from zero.
template <typename Function>
void bind(Function& entry, const void* const* table, std::size_t position) {
    // reinterpret_cast cannot remove const, so const_cast does that first.
    entry = reinterpret_cast<Function>(const_cast<void*>(table[position]));
}

}  // namespace

void bind_api(const void* const* table, Api& api) {
    bind(api.GetErrorMessage, table, 2);
    bind(api.CreateEnvWithCustomLogger, table, 4);
    bind(api.EnableTelemetryEvents, table, 5);
    bind(api.CreateSession, table, 7);
    bind(api.Run, table, 9);
    bind(api.CreateSessionOptions, table, 10);
    bind(api.DisableMemPattern, table, 17);
    bind(api.DisableCpuMemArena, table, 19);
    bind(api.SetSessionGraphOptimizationLevel, table, 23);
    bind(api.SetIntraOpNumThreads, table, 24);
    bind(api.SessionGetInputCount, table, 30);
    bind(api.SessionGetOutputCount, table, 31);
    bind(api.SessionGetInputName, table, 36);
    bind(api.SessionGetOutputName, table, 37);
    bind(api.CreateTensorWithDataAsOrtValue, table, 49);
    bind(api.GetTensorMutableData, table, 51);
    bind(api.GetTensorElementType, table, 60);
    bind(api.GetDimensionsCount, table, 61);
    bind(api.GetDimensions, table, 62);
    bind(api.GetTensorTypeAndShape, table, 65);
    bind(api.CreateMemoryInfo, table, 68);
    bind(api.MemoryInfoGetName, table, 71);
    bind(api.AllocatorFree, table, 76);
    bind(api.GetAllocatorWithDefaultOptions, table, 78);
    bind(api.ReleaseEnv, table, 92);
    bind(api.ReleaseStatus, table, 93);
    bind(api.ReleaseMemoryInfo, table, 94);
    bind(api.ReleaseSession, table, 95);
    bind(api.ReleaseValue, table, 96);
    bind(api.ReleaseTensorTypeAndShapeInfo, table, 99);
    bind(api.ReleaseSessionOptions, table, 100);
    bind(api.AddSessionConfigEntry, table, 130);
    bind(api.GetTensorMemoryInfo, table, 194);
    bind(api.MemoryInfoGetDeviceType, table, 225);
    bind(api.SessionOptionsSetEpSelectionPolicy, table, 305);
    // The highest position read: the table must hold at least 322 entries, which is why it has to
    // come from a GetApi call for kApiVersion.
    bind(api.MemoryInfoGetDeviceMemType, table, 321);
}

}  // namespace stem_onnx::ort
