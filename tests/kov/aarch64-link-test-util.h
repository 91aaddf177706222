// Helpers of the AArch64 link tests: objects assembled by llvm-mc, and the steps of a link up to its final link.
#pragma once

#include "kov/elflink.h"
#include "tests/kov/kov-test-util.h"
#include "tests/link/link-driver.h"

#include <string>
#include <vector>

namespace aarch64linktest {

inline std::string assemble(const kovtest::scratch_dir& dir, const std::string& name, const std::string& source,
                            const std::string& triple = "aarch64-none-elf") {
  std::string s = dir.file(name + ".s"), o = dir.file(name + ".o");
  kovtest::write_file(s, source);
  return kovtest::run("llvm-mc -triple=" + triple + " -filetype=obj '" + s + "' -o '" + o + "'") ? o : "";
}

// The driver's steps up to addresses, in a linker's order: a link ready for its stubs, its relocation or its final
// link. The TLS segment is known from then on.
inline bool lay_out(linkdrv::link& l) { return l.lay_out(); }

// Runs the back end's relocate_section over one section of the link's first input, as the final link would, with
// that input's local symbols: the hook's answer.
inline int relocate_with(linkdrv::link& l, kov_section* section, uint8_t* contents, elf_reloc_record* relocs) {
  kov_file* input = l.inputs().front();
  elf_reloc_cookie cookie{};
  if (!elf_reloc_cookie_init_symbols(&cookie, &l.info(), input)) return -1;
  std::vector<kov_section*> local_sections(cookie.local_symbol_count, nullptr);
  for (uint64_t i = 0; i < cookie.local_symbol_count; ++i)
    if (cookie.local_symbols != nullptr && cookie.local_symbols[i].st_shndx < elf::SHN_LORESERVE)
      local_sections[i] = elf_section_for_index(input, cookie.local_symbols[i].st_shndx);
  int answer = elf_hooks(l.output())->relocate_section(l.output(), &l.info(), input, section, contents, relocs,
                                                      cookie.local_symbols, local_sections.data());
  elf_reloc_cookie_release(&cookie, nullptr);
  return answer;
}

}  // namespace aarch64linktest
