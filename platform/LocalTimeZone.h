#pragma once
// While TZ is unset, glibc looks at /etc/localtime again (a stat) on every
// conversion of a local time, to see whether it changed. The Sleuth Kit reads
// FAT times as local times, a few per entry and again in its orphan search:
// for 100,000 deleted entries that was some 900,000 stats, six sevenths of the
// listing's time. Naming that same file in TZ (":/etc/localtime", which
// glibc and Qt both read as the system's zone) gives the same times, read once.

namespace platform {

// Sets TZ to ":/etc/localtime" when it is unset; a TZ the user set, even an
// empty one, is kept. Only an addition to the environment: a thread reading
// it meanwhile sees the old variables or the new ones, never freed ones, as
// glibc copies the environment the first time one is added.
void KeepLocalTimeZoneRead();

}  // namespace platform
