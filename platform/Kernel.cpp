/*
 * Keeps one borrowed kernel pointer for the process and falls back to a native kernel, created on
 * first need, while that pointer is null.
 */
#include "platform/Kernel.h"

namespace platform {
namespace {

Kernel* installedKernel = nullptr;  // borrowed; null means the native kernel

Kernel& NativeKernel() {
  static const std::unique_ptr<Kernel> native = CreateNativeKernel();
  return *native;
}

}  // namespace

Kernel& CurrentKernel() { return installedKernel ? *installedKernel : NativeKernel(); }

Kernel* SetCurrentKernel(Kernel* kernel) {
  Kernel* previous = installedKernel;
  installedKernel = kernel;
  return previous;
}

}  // namespace platform
