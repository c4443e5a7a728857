// The versions of the libraries the core uses, as they report them at run
// time. The Sleuth Kit is loaded when a scan first reads a file system; for
// a scan that read none it is not loaded here (it brings some forty other
// libraries, tens of milliseconds), and the version it was built with is
// listed; where it could not be loaded, it is not listed. ISA-L tells no
// version at run time: the one it was built with is listed.

#include "recovery/ScanReport.h"

#include <isa-l.h>
#include <lzma.h>
#include <openssl/crypto.h>
#include <zlib.h>

#include "platform/TskLibrary.h"

namespace recovery {
namespace {

std::string IsalVersion() {
  return std::to_string(ISAL_MAJOR_VERSION) + "." + std::to_string(ISAL_MINOR_VERSION) + "." +
         std::to_string(ISAL_PATCH_VERSION);
}

}  // namespace

std::vector<LibraryVersion> LinkedLibraries() {
  std::vector<LibraryVersion> libraries = {{"OpenSSL libcrypto", OpenSSL_version(OPENSSL_VERSION_STRING)},
                                           {"zlib", zlibVersion()},
                                           {"liblzma", lzma_version_string()},
                                           {"ISA-L", IsalVersion()}};
  if (!platform::tsk::LoadingTried()) {
    libraries.push_back({"The Sleuth Kit", TSK_VERSION_STR});
  } else if (const platform::tsk::Library* tsk = platform::tsk::Loaded()) {
    libraries.push_back({"The Sleuth Kit", tsk->version_get_str()});
  }
  return libraries;
}

}  // namespace recovery
