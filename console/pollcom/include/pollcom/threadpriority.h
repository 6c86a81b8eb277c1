#pragma once
// The console's worker threads run one priority step below normal.
namespace pollcom {

// Lowers the calling thread one priority step below normal (nice value + 1).
void LowerThreadPriority();

} // namespace pollcom
