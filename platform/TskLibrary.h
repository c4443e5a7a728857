#pragma once
// The Sleuth Kit's calls this program makes, bound the first time one is
// needed. Most scans never read a file system, and loading the library with
// the program would cost every start the libraries it brings along (image
// formats, network, cryptography): tens of milliseconds.

// The library defines TRUE and FALSE as macros: it comes after the kernel's
// constants of those names, and the macros go again.
#include <tsk/libtsk.h>
#undef TRUE
#undef FALSE

namespace platform::tsk {

struct Library {
  decltype(&::tsk_img_open_external) img_open_external;
  decltype(&::tsk_img_close) img_close;
  decltype(&::tsk_img_read) img_read;
  decltype(&::tsk_vs_open) vs_open;
  decltype(&::tsk_vs_close) vs_close;
  decltype(&::tsk_vs_part_get) vs_part_get;
  decltype(&::tsk_fs_open_img) fs_open_img;
  decltype(&::tsk_fs_close) fs_close;
  decltype(&::tsk_fs_type_toname) fs_type_toname;
  decltype(&::tsk_fs_block_walk) fs_block_walk;
  decltype(&::tsk_fs_dir_walk) fs_dir_walk;
  decltype(&::tsk_fs_file_attr_get) fs_file_attr_get;
  decltype(&::tsk_error_reset) error_reset;
  decltype(&::tsk_version_get_str) version_get_str;
};

// The bound calls; null when the library or one of its calls is missing, and
// then no file system can be read (as when none is found).
[[nodiscard]] const Library* Loaded();
// Whether Loaded was called (and so the library loaded, where it could be).
[[nodiscard]] bool LoadingTried();

}  // namespace platform::tsk
