/*
 * Points TZ at the system's zone file when unset.
 */
#include "platform/LocalTimeZone.h"

#include <cstdlib>

namespace platform {

void KeepLocalTimeZoneRead() {
  // An empty TZ counts as set and stays.
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
}

}  // namespace platform
