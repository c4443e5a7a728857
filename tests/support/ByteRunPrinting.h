#pragma once
// Shows a platform::ByteRun in test failures as [offset+length].

#include <ostream>

#include "platform/DriveView.h"

namespace platform {

inline void PrintTo(const ByteRun& run, std::ostream* os) { *os << "[" << run.offset << "+" << run.length << "]"; }

}  // namespace platform
