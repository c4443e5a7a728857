#pragma once
// A simulated machine installed as the current kernel, with the sector
// reader initialised on it by each test (after the family is chosen).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "drives/IORoutines.h"
#include "platform/ExitProc.h"
#include "platform/simulated/SimulatedKernel.h"

// A record whose every field differs from what any query writes, so a field
// that a failed query touched shows.
inline TDiskGeometry Filled() {
  TDiskGeometry g;
  g.MediaKind = 7;
  g.Removable = 9;
  g.Cylinders = 11;
  g.TracksPerCylinder = 13;
  g.SectorsPerTrack = 17;
  g.BytesPerSector = 19;
  g.TotalSectors = 23;
  return g;
}

class IORoutinesTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = platform::SetCurrentKernel(&kernel); }
  void TearDown() override {
    FinalizeIORoutines();
    platform::SetCurrentKernel(previous_);
  }

  // Bytes that differ from sector to sector, so a misplaced sector shows.
  static std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 512);
    return bytes;
  }

  platform::SimulatedKernel kernel;

 private:
  platform::Kernel* previous_ = nullptr;
};
