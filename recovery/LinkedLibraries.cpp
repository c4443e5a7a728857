// The versions of the libraries the core uses, as they report them at run
// time. The Sleuth Kit is loaded when first needed: here, if it was not yet;
// where it cannot be, it is not listed.

#include "recovery/ScanReport.h"

#include <lzma.h>
#include <openssl/crypto.h>
#include <zlib.h>

#include "platform/TskLibrary.h"

namespace recovery {

std::vector<LibraryVersion> LinkedLibraries() {
  std::vector<LibraryVersion> libraries = {{"OpenSSL libcrypto", OpenSSL_version(OPENSSL_VERSION_STRING)},
                                           {"zlib", zlibVersion()},
                                           {"liblzma", lzma_version_string()}};
  if (const platform::tsk::Library* tsk = platform::tsk::Loaded()) {
    libraries.push_back({"The Sleuth Kit", tsk->version_get_str()});
  }
  return libraries;
}

}  // namespace recovery
