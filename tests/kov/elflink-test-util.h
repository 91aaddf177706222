// Helpers of the ELF link tests: inputs assembled by llvm-mc, archives by llvm-ar, shared libraries by ld.lld, and a
// readable description of a link-table entry.
#pragma once

#include "kov/elflink.h"
#include "tests/kov/kov-test-util.h"
#include "tests/link/link-driver.h"

#include <string>
#include <vector>

namespace elflinktest {

inline bool have_llvm_tools() {
  return kovtest::tool_exists("llvm-mc") && kovtest::tool_exists("llvm-ar") && kovtest::tool_exists("ld.lld") &&
         kovtest::tool_exists("llvm-readelf");
}

// Assembles AArch64 source into an object of the directory; the path, or "" when llvm-mc refused it.
inline std::string assemble(const kovtest::scratch_dir& dir, const std::string& name, const std::string& source) {
  std::string s = dir.file(name + ".s"), o = dir.file(name);
  kovtest::write_file(s, source);
  return kovtest::run("llvm-mc -triple=aarch64-linux -filetype=obj '" + s + "' -o '" + o + "'") ? o : "";
}

inline std::string archive(const kovtest::scratch_dir& dir, const std::string& name,
                           const std::vector<std::string>& members) {
  std::string a = dir.file(name), command = "llvm-ar rcs '" + a + "'";
  for (const std::string& m : members) command += " '" + m + "'";
  return kovtest::run(command) ? a : "";
}

// A shared library linked by ld.lld, with its soname and optional version script.
inline std::string shared_library(const kovtest::scratch_dir& dir, const std::string& name,
                                  const std::vector<std::string>& objects, const std::string& version_script = "",
                                  const std::string& extra = "") {
  std::string so = dir.file(name), command = "ld.lld -shared -soname " + name + " -o '" + so + "' " + extra;
  if (!version_script.empty()) {
    std::string v = dir.file(name + ".ver");
    kovtest::write_file(v, version_script);
    command += " --version-script='" + v + "'";
  }
  for (const std::string& o : objects) command += " '" + o + "'";
  return kovtest::run(command) ? so : "";
}

// Assembly of the symbols the tests' inputs are made of.
inline std::string function_def(const char* name) {
  return std::string(".text\n.globl ") + name + "\n.type " + name + ",%function\n" + name + ": ret\n.size " + name +
         ", 4\n";
}
inline std::string weak_function_def(const char* name) {
  return std::string(".text\n.weak ") + name + "\n.type " + name + ",%function\n" + name + ": ret\n";
}
inline std::string data_def(const char* name, int size = 8) {
  return std::string(".data\n.globl ") + name + "\n.type " + name + ",%object\n.p2align 3\n" + name + ": .zero " +
         std::to_string(size) + "\n.size " + name + ", " + std::to_string(size) + "\n";
}
// An absolute 64-bit reference from .data.
inline std::string reference(const char* name) { return std::string(".data\n.p2align 3\n.quad ") + name + "\n"; }
inline std::string weak_reference(const char* name) { return std::string(".weak ") + name + "\n" + reference(name); }
inline std::string common_symbol(const char* name, int size, int align) {
  return std::string(".comm ") + name + ", " + std::to_string(size) + ", " + std::to_string(align) + "\n";
}

inline std::string base_name(const kov_file* file) {
  if (file == nullptr || file->name == nullptr) return "-";
  std::string n = file->name;
  return n.substr(n.find_last_of('/') + 1);
}

// "defined a.o", "weak b.o", "undefined", "undefined-weak", "common 8", "indirect foo@@V1", "new", then the ELF
// marks: +obj-ref +obj-def +so-ref +so-def +dynamic +local.
inline std::string describe(kov_link_symbol_entry* generic) {
  if (generic == nullptr) return "missing";
  elf_link_entry* e = elf_entry(generic);
  std::string s;
  switch (generic->state) {
    case LINK_SYM_NEW: s = "new"; break;
    case LINK_SYM_UNDEFINED: s = "undefined"; break;
    case LINK_SYM_UNDEFINED_WEAK: s = "undefined-weak"; break;
    case LINK_SYM_DEFINED:
    case LINK_SYM_DEFINED_WEAK: {
      kov_section* sec = generic->u.defined.section;
      s = std::string(generic->state == LINK_SYM_DEFINED ? "defined " : "weak ") +
          (sec == nullptr ? "-" : kov_is_absolute_section(sec) ? "*ABS*" : base_name(sec->owner));
      break;
    }
    case LINK_SYM_COMMON: s = "common " + std::to_string(generic->u.common.size); break;
    case LINK_SYM_INDIRECT:
    case LINK_SYM_WARNING:
      s = std::string(generic->state == LINK_SYM_INDIRECT ? "indirect " : "warning ") +
          (generic->u.indirect.target != nullptr ? generic->u.indirect.target->root.key : "-");
      break;
  }
  if (generic->state == LINK_SYM_INDIRECT || generic->state == LINK_SYM_WARNING) return s;
  if (e->referenced_by_object) s += " +obj-ref";
  if (e->defined_by_object) s += " +obj-def";
  if (e->referenced_by_shared) s += " +so-ref";
  if (e->defined_by_shared) s += " +so-def";
  if (e->dynamic_index != -1) s += " +dynamic";
  if (e->forced_local) s += " +local";
  return s;
}

}  // namespace elflinktest
