// Fuzz target: the Ada decoder, which answers every name, and the dispatcher with the Ada and D styles.
#include "tests/support/fuzz/fuzz-name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  demanglefuzz::fuzz_name in = demanglefuzz::split(data, size);
  char* text = demangle_ada(in.text.c_str(), DEMANGLE_NO_OPTIONS);
  if (text == nullptr) __builtin_trap();
  std::free(text);
  demangle_flags style = (in.options & 1) != 0 ? DEMANGLE_STYLE_ADA : DEMANGLE_STYLE_D;
  demanglefuzz::check_and_free(demangle_symbol(in.text.c_str(), style | DEMANGLE_STYLE_JAVA));
  return 0;
}
