// The versions of the libraries the core links, as they report them at run
// time. Their headers come last: The Sleuth Kit's defines TRUE and FALSE.

#include "recovery/ScanReport.h"

#include <lzma.h>
#include <openssl/crypto.h>
#include <tsk/libtsk.h>
#include <zlib.h>

namespace recovery {

std::vector<LibraryVersion> LinkedLibraries() {
  return {{"OpenSSL libcrypto", OpenSSL_version(OPENSSL_VERSION_STRING)},
          {"zlib", zlibVersion()},
          {"liblzma", lzma_version_string()},
          {"The Sleuth Kit", tsk_version_get_str()}};
}

}  // namespace recovery
