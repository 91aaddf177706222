// Fuzz target: the D demangler.
#include "tests/support/fuzz/fuzz-name.h"

// Passes the name to demangle_d without options and frees the answer; the option byte goes unused.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  demanglefuzz::fuzz_name in = demanglefuzz::split(data, size);
  demanglefuzz::check_and_free(demangle_d(in.text.c_str(), DEMANGLE_NO_OPTIONS));
  return 0;
}
