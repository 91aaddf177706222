// Fuzz target of the ELF links of every machine but AArch64 (ARM, x86, RISC-V, AVR, Xtensa) through the test link
// driver; its input layout and links are in link-fuzz-layouts.h (elflink- inputs).
#include "tests/kov/fuzz/link-fuzz-layouts.h"

#include <cstddef>
#include <cstdint>

namespace {

linkfuzz::files* run_files = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  run_files = &linkfuzz::start_target("elf-link-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  linkfuzz::replay_elf(*run_files, data, size);
  return 0;
}
