// Xtensa links through the test driver: long calls, literal pools, loops, TLS and property tables in objects of
// both byte orders assembled by the library itself; each output listed with the Xtensa disassembler.
#include <gtest/gtest.h>

#include "tests/kov/elf-test-util.h"
#include "tests/kov/xtensa-link-test-util.h"
#include "tests/link/link-driver.h"

namespace {

using namespace xtlink;

std::string work_dir() {
  static const std::string dir = elftest::make_work_dir("xtensa-link-");
  return dir;
}

TEST(XtensaLink, Explore) {
  object o;
  section& lit = o.add(".literal");
  lit.label("lit0").word_reloc("callee").prop_from("lit0", XTENSA_PROP_LITERAL);
  section& text = o.add(".text");
  text.label("start").insn("entry", {1, 32}).longcall("lit0", "callee").insn("retw.n").prop_from("start", XTENSA_PROP_INSN);
  text.align(2);
  text.label("callee").insn("entry", {1, 32}).insn("retw.n").prop_from("callee", XTENSA_PROP_INSN);
  o.global("_start", ".text", "start").global("callee", ".text", "callee");
  std::string path = work_dir() + "/explore.o";
  ASSERT_TRUE(write(path, o)) << kov_error_text(kov_last_error());
  linkdrv::settings s;
  s.vector = "elf32-xtensa-le";
  s.output_name = work_dir() + "/explore.out";
  {
    linkdrv::link l(s);
    ASSERT_TRUE(l.ok());
    ASSERT_TRUE(l.add(path)) << l.all_diagnostics();
    ASSERT_TRUE(l.run_final()) << l.all_diagnostics() << kov_error_text(kov_last_error());
    std::cout << l.all_diagnostics() << "passes " << l.relax_passes << "\n";
  }
  elftest::opened_file f(s.output_name);
  ASSERT_TRUE(f.recognized);
  for (kov_section* sec = f.file->first_section; sec; sec = sec->next) {
    std::cout << sec->name << " vma " << std::hex << sec->vma << " size " << sec->size << std::dec << "\n";
    if ((sec->flags & KOV_SEC_CODE) == 0) continue;
    for (const item& i : listing(f.file, sec)) std::cout << std::hex << i.address << " " << std::dec << i.length << " " << i.text << "\n";
  }
}

}  // namespace
