// Source positions of addresses read from a file, printed as llvm-addr2line -f prints them, with the lookup time.
// Usage: dwarf-lookups PROGRAM ADDRESS_FILE
#include "kov/kov.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PROGRAM ADDRESS_FILE\n", argv[0]);
    return 2;
  }
  kov_file* file = kov_open_for_reading(argv[1], nullptr);
  // Recognition runs only on a file that was opened, and both failures share the message built
  // from the last error.
  if (file == nullptr || !kov_recognize_format(file, KOV_FORMAT_OBJECT)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], kov_error_text(kov_last_error()));
    return 1;
  }
  int64_t bound = kov_symbol_table_bound(file);
  // The bound is in bytes, so it is divided by the pointer size, with one slot added: 80 bytes and
  // 8-byte pointers give 11 slots.
  std::vector<kov_symbol*> symbols(bound > 0 ? static_cast<size_t>(bound) / sizeof(kov_symbol*) + 1 : 1);
  int64_t count = bound > 0 ? kov_read_symbol_table(file, symbols.data()) : 0;
  // Cut to the symbols read plus a closing null. A count of zero or less leaves just that null.
  symbols.resize(count > 0 ? static_cast<size_t>(count) + 1 : 1);
  symbols.back() = nullptr;

  std::vector<uint64_t> addresses;
  std::FILE* list = std::fopen(argv[2], "r");
  if (list == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  char text[64];
  while (std::fgets(text, sizeof text, list) != nullptr) addresses.push_back(std::strtoull(text, nullptr, 16));
  std::fclose(list);

  // Output is gathered in memory so that the time measured covers the lookups and not the writing.
  std::string out;
  auto start = std::chrono::steady_clock::now();
  for (uint64_t address : addresses) {
    kov_section* section = nullptr;
    // Takes the first allocated section that holds the address. Subtracting vma after the >= test
    // avoids the overflow that vma + size could have, and an empty section cannot match.
    for (kov_section* s = file->first_section; s != nullptr && section == nullptr; s = s->next)
      if ((s->flags & KOV_SEC_ALLOC) != 0 && address >= s->vma && address - s->vma < s->size) section = s;
    const char* source = nullptr;
    const char* function = nullptr;
    unsigned line = 0, discriminator = 0;
    if (section != nullptr)
      kov_nearest_source_line(file, symbols.data(), section, address - section->vma, &source, &function, &line,
                              &discriminator);
    out += function != nullptr ? function : "??";
    out += '\n';
    out += source != nullptr ? source : "??";
    out += ':' + std::to_string(line) + '\n';
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fprintf(stderr, "%zu lookups in %.3f s\n", addresses.size(), seconds);
  kov_close_file(file);
  return 0;
}
