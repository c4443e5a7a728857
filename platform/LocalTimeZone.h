#pragma once
// While TZ is unset, glibc looks at /etc/localtime again (a stat) on every
// conversion of a local time, to see whether it changed. The Sleuth Kit reads
// FAT times as local times, a few per entry and again in its orphan search:
// for 100,000 deleted entries that was some 900,000 stats, six sevenths of the
// listing's time. Naming that same file in TZ (":/etc/localtime", which
// glibc and Qt both read as the system's zone) gives the same times, read once.

namespace platform {

// Sets TZ to ":/etc/localtime" when it is unset; a TZ the user set, even an
// empty one, is kept. It changes the environment, so the programs call it
// first thing in main, before any other thread runs; the listing calls it
// again for other callers (tests, benchmarks), where it finds TZ set. The
// one difference from an unset TZ: a change of the system's zone while the
// program runs is not seen until it starts again.
void KeepLocalTimeZoneRead();

}  // namespace platform
