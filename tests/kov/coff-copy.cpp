// A test-only copier of COFF objects and PE images: opens an input, creates an output of the same vector, copies it
// through the library (tests/kov/coff-copy.h) and writes it.
// Usage: kov_coff_copy [--target NAME] [--rewrite-resources] [--time-stamp N] input output
//   --target             the input's vector (an i386 object fits "pe-i386" and "coff-i386" alike)
//   --rewrite-resources  the ".rsrc" tree is parsed and written again in the library's own layout
//   --time-stamp         the image's time stamp (the input's by default)
#include "tests/kov/coff-copy.h"

int main(int argc, char** argv) {
  cofftest::copy_state c;
  const char* target = nullptr;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; i++) {
    if (std::strcmp(argv[i], "--target") == 0 && i + 1 < argc) {
      target = argv[++i];
    } else if (std::strcmp(argv[i], "--rewrite-resources") == 0) {
      c.rewrite_resources = true;
    } else if (std::strcmp(argv[i], "--time-stamp") == 0 && i + 1 < argc) {
      c.time_stamp_given = true;
      c.time_stamp = static_cast<int32_t>(std::strtoll(argv[++i], nullptr, 0));
    } else {
      break;
    }
  }
  if (argc - i != 2) {
    std::fprintf(stderr,
                 "usage: kov_coff_copy [--target NAME] [--rewrite-resources] [--time-stamp N] input output\n");
    return 2;
  }
  std::string failure = cofftest::copy_file(c, argv[i], argv[i + 1], target);
  if (failure.empty()) return 0;
  std::fprintf(stderr, "kov_coff_copy: %s\n", failure.c_str());
  return 1;
}
