/*
 * Reads memory figures from the process's status file, where the kernel keeps both the present
 * resident size and its peak.
 */
#include "MemoryProbe.h"

#include <fstream>
#include <string>

namespace {

long StatusField(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The number is followed by " kB", where stol stops; a field not found gives 0.
        if (line.starts_with(field + ":"))
            return std::stol(line.substr(field.size() + 1));
    }
    return 0;
}

} // namespace

MemoryProbe::MemoryProbe()
{
    // Writing 5 resets VmHWM to the current VmRSS (Linux 4.0 and later).
    std::ofstream("/proc/self/clear_refs") << "5";
    startKiB_ = ResidentKiB();
}

long MemoryProbe::PeakKiB() const { return StatusField("VmHWM"); }

long MemoryProbe::ResidentKiB() { return StatusField("VmRSS"); }
