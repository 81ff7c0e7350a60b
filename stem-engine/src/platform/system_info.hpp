#pragma once
// Processor count, total physical memory and the process's peak resident size. One small
// file per platform implements them (system_info_linux.cpp here); the engine's thread
// budget is computed from the first two, a separation's measurement reports the third.

#include <cstdint>

namespace stem_engine {

// Logical processors; 0 when the system does not say.
unsigned logical_processor_count();
// Total physical memory in bytes; 0 when the query fails.
std::uint64_t total_physical_memory();
// The most memory this process has had resident at any one time since it started, in
// bytes; 0 when the query fails.
std::uint64_t peak_resident_bytes();

}  // namespace stem_engine
