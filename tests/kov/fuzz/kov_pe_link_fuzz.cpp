// Fuzz target of COFF objects copied through the writer and linked into PE images through the test link driver;
// its input layout and links are in link-fuzz-layouts.h (pelink- inputs).
#include "tests/kov/fuzz/link-fuzz-layouts.h"

#include <cstddef>
#include <cstdint>

namespace {

linkfuzz::files* run_files = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  run_files = &linkfuzz::start_target("pe-link-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  linkfuzz::replay_pe(*run_files, data, size);
  return 0;
}
