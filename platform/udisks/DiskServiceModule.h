#pragma once
// The entry points of the disk-service module (DiskServiceBus.cpp), which
// DiskService.cpp finds by these names once loaded: the calls of
// DiskService.h, unchanged. Module and program are built together, so C++
// values pass between them as they are.

#include <string>

#include "platform/udisks/DiskService.h"

#define SALVIX_DISK_SERVICE_ENTRY __attribute__((visibility("default")))

namespace platform::udisks {

// The module's file name; it lies beside the program.
inline constexpr const char* kDiskServiceModule = "salvix-disk-service.so";

inline constexpr const char* kOpenEntry = "salvix_disk_service_open";
inline constexpr const char* kKnowsEntry = "salvix_disk_service_knows";
using OpenEntry = void (*)(const std::string* device, int interaction, OpenAnswer* answer);
using KnowsEntry = bool (*)(const std::string* device);

}  // namespace platform::udisks
