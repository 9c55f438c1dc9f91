// What the backends ask of the machine the game runs on.
#pragma once

#include <cstdint>

namespace snow {

// The machine's memory in MB (MemTotal of /proc/meminfo, read once), 0 when the OS does not say.
std::int32_t os_memory_mb();

}  // namespace snow
