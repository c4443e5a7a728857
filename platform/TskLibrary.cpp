#include "platform/TskLibrary.h"

#include <dlfcn.h>

#include <atomic>

namespace platform::tsk {
namespace {

template <typename Call>
bool Bind(void* handle, const char* name, Call& call) {
  call = reinterpret_cast<Call>(dlsym(handle, name));
  return call != nullptr;
}

const Library* Load() {
  // The library stays loaded for the rest of the process.
  void* handle = dlopen(SALVIX_TSK_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  static Library library{};
  const bool bound = Bind(handle, "tsk_img_open_external", library.img_open_external) &&
                     Bind(handle, "tsk_img_close", library.img_close) &&
                     Bind(handle, "tsk_img_read", library.img_read) &&
                     Bind(handle, "tsk_vs_open", library.vs_open) &&
                     Bind(handle, "tsk_vs_close", library.vs_close) &&
                     Bind(handle, "tsk_vs_part_get", library.vs_part_get) &&
                     Bind(handle, "tsk_fs_open_img", library.fs_open_img) &&
                     Bind(handle, "tsk_fs_close", library.fs_close) &&
                     Bind(handle, "tsk_fs_type_toname", library.fs_type_toname) &&
                     Bind(handle, "tsk_fs_block_walk", library.fs_block_walk) &&
                     Bind(handle, "tsk_fs_dir_walk", library.fs_dir_walk) &&
                     Bind(handle, "tsk_fs_file_attr_get", library.fs_file_attr_get) &&
                     Bind(handle, "tsk_error_reset", library.error_reset) &&
                     Bind(handle, "tsk_version_get_str", library.version_get_str);
  if (!bound) return nullptr;
  return &library;
}

std::atomic<bool> triedLoading{false};

}  // namespace

const Library* Loaded() {
  static const Library* const library = Load();
  triedLoading.store(true, std::memory_order_release);
  return library;
}

bool LoadingTried() { return triedLoading.load(std::memory_order_acquire); }

}  // namespace platform::tsk
