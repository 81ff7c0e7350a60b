#pragma once
// Processor count, total physical memory and the process's resident size. One small file
// per platform implements them (system_info_linux.cpp here); the engine's thread budget is
// computed from the first two, a separation's measurement reports the resident size.

#include <cstdint>

namespace stem_engine {

// Logical processors; 0 when the system does not say.
unsigned logical_processor_count();
// Total physical memory in bytes; 0 when the query fails.
std::uint64_t total_physical_memory();
// The memory this process has resident now, in bytes; 0 when the query fails.
std::uint64_t resident_bytes();
// Starts a new high-water mark of resident memory at what is resident now; false when the
// system does not let the process do so (the mark then counts from the process's start).
bool restart_peak_resident();
// The most memory this process has had resident at one time since the last restart of the
// mark (or since it started), in bytes; 0 when the query fails.
std::uint64_t peak_resident_bytes();

}  // namespace stem_engine
