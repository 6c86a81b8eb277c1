#pragma once
// Small measuring helpers the benchmarks share: process memory and CPU from the
// kernel, and the best of several timed runs.
#include "platform/commandline.h"

#include <functional>
#include <optional>

namespace benchutil {

// A "<field>: N kB" value of /proc/self/status (VmRSS, VmHWM, ...), or -1.
long statusKb(const char* field);
// Resets the peak resident size (VmHWM) to the current size.
void resetPeak();
// User plus system CPU time of this process so far, in seconds.
double cpuSeconds();
// The shortest of `runs` runs of f, in milliseconds.
double bestMs(int runs, const std::function<void()>& f);
// A positional argument as a whole number in [min, max], `fallback` when it is not given;
// nothing (the error written to standard error) for a bad value.
std::optional<long long> positionalInt(const platform::CommandLine& cmd, const QString& name,
                                       long long fallback, long long min, long long max);

} // namespace benchutil
