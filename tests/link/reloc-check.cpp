// zul-reloc-check: the relocation checker on a link another linker made, its input sections placed by that
// linker's map (ld.lld -Map).
//   zul-reloc-check OUTPUT MAP    prints the checker's counts; exits 1 when a field is wrong or a file unreadable
#include "tests/link/reloc-checker.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT MAP\n", argv[0]);
    return 2;
  }
  std::ifstream map(argv[2]);
  std::stringstream text;
  text << map.rdbuf();
  relocheck::result r = relocheck::check(argv[1], relocheck::placement_from_lld_map(text.str()));
  std::printf("%s\n", r.summary().c_str());
  relocheck::log_result("ld.lld", argv[1], r);
  return r.wrong == 0 && r.error.empty() ? 0 : 1;
}
