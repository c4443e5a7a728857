#pragma once
// Closes the sector reader's cached handle on the drive when it goes out of
// scope: at a scan's end, before the descriptor the drive may have been
// opened from is given back. Both front ends hold one around a scan.

#include "drives/IORoutines.h"

class ReaderReleasedAtEnd {
 public:
  ReaderReleasedAtEnd() = default;
  ReaderReleasedAtEnd(const ReaderReleasedAtEnd&) = delete;
  ReaderReleasedAtEnd& operator=(const ReaderReleasedAtEnd&) = delete;
  ~ReaderReleasedAtEnd() { ReleaseDriveHandle(); }
};
