#pragma once
// Processor count and total physical memory. One small file per platform implements them
// (system_info_linux.cpp here); the engine's thread budget is computed from them.

#include <cstdint>

namespace stem_engine {

// Logical processors; 0 when the system does not say.
unsigned logical_processor_count();
// Total physical memory in bytes; 0 when the query fails.
std::uint64_t total_physical_memory();

}  // namespace stem_engine
