// Helpers of the AArch64 link tests: objects assembled by llvm-mc, and the steps of a link up to its final link.
#pragma once

#include "kov/elflink.h"
#include "tests/kov/kov-test-util.h"
#include "tests/link/link-driver.h"

#include <string>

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

}  // namespace aarch64linktest
