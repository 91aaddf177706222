// Fuzz target: the Itanium C++ demangler under every option word, its callback form, the constructor and
// destructor queries, the Java variant and the dispatcher's automatic style.
#include "tests/support/fuzz/fuzz-name.h"

#include <iterator>

namespace {

// One option bit per bit of the selector byte.
constexpr demangle_flags option_bits[] = {
    DEMANGLE_WITH_PARAMETERS,   DEMANGLE_VERBOSE_OUTPUT,   DEMANGLE_ACCEPT_TYPES, DEMANGLE_RETURN_TYPE_AFTER,
    DEMANGLE_OMIT_RETURN_TYPE,  DEMANGLE_STYLE_JAVA,       DEMANGLE_UNLIMITED_LENGTH,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  demanglefuzz::fuzz_name in = demanglefuzz::split(data, size);
  demangle_flags options = 0;
  for (unsigned bit = 0; bit < std::size(option_bits); ++bit)
    if ((in.options >> bit) & 1) options |= option_bits[bit];
  const char* name = in.text.c_str();
  demanglefuzz::check_and_free(demangle_itanium(name, options));
  demangle_itanium_callback(name, options, demanglefuzz::check_piece, nullptr);
  int ctor = 0;
  int dtor = 0;
  if (itanium_ctor_dtor_kind(name, &ctor, &dtor) && (ctor < 0 || ctor > 5 || dtor < 0 || dtor > 5)) __builtin_trap();
  if ((in.options & 0x80) != 0) {
    demanglefuzz::check_and_free(demangle_java(name));
    demanglefuzz::check_and_free(demangle_symbol(name, DEMANGLE_WITH_PARAMETERS));
  }
  return 0;
}
