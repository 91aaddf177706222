// Fuzz target: the Rust demangler, legacy and v0, plain and verbose; what it accepts must be valid UTF-8.
#include "tests/support/fuzz/fuzz-name.h"

namespace {

// Well-formed UTF-8 of scalar values only (no surrogates, nothing above U+10FFFF, shortest forms).
bool is_utf8(const unsigned char* s) {
  while (*s != 0) {
    unsigned c = *s++;
    int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (more < 0) return false;
    unsigned value = more == 0 ? c : c & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
      if ((*s & 0xC0) != 0x80) return false;
      value = (value << 6) | (*s++ & 0x3F);
    }
    static constexpr unsigned shortest[] = {0, 0x80, 0x800, 0x10000};
    if (value < shortest[more] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  demanglefuzz::fuzz_name in = demanglefuzz::split(data, size);
  demangle_flags options = (in.options & 1) != 0 ? DEMANGLE_VERBOSE_OUTPUT : 0;
  char* text = demangle_rust(in.text.c_str(), options);
  if (text != nullptr && !is_utf8(reinterpret_cast<const unsigned char*>(text))) __builtin_trap();
  std::free(text);
  demangle_rust_callback(in.text.c_str(), options, demanglefuzz::check_piece, nullptr);
  return 0;
}
