// Fuzz target of the ELF links of every machine but AArch64 (ARM, x86, RISC-V, AVR, Xtensa) through the test link driver; its input layout and links are in
// link-fuzz-layouts.h (elflink- inputs).
#include "tests/kov/fuzz/link-fuzz-layouts.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

linkfuzz::files run_files;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("ZULTARGET");
  linkfuzz::install();
  // LINKFUZZ_VERBOSE=1: how each link ended, and its diagnostics, on standard error.
  run_files = linkfuzz::files_for("elf-link-fuzz", std::fopen("/dev/null", "w"), linkfuzz::env_flag("LINKFUZZ_VERBOSE"));
  std::atexit([] { linkfuzz::remove_files(run_files); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  linkfuzz::replay_elf(run_files, data, size);
  return 0;
}
