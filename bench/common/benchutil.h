#pragma once
// Small measuring helpers the benchmarks share: process memory and CPU from the
// kernel, and the best of several timed runs.
#include <functional>

namespace benchutil {

// A "<field>: N kB" value of /proc/self/status (VmRSS, VmHWM, ...), or -1.
long statusKb(const char* field);
// Resets the peak resident size (VmHWM) to the current size.
void resetPeak();
// User plus system CPU time of this process so far, in seconds.
double cpuSeconds();
// The shortest of `runs` runs of f, in milliseconds.
double bestMs(int runs, const std::function<void()>& f);

} // namespace benchutil
