// Helpers of the x86 link tests: objects made by clang and llvm-mc, links by the test driver and by ld.lld at the
// same addresses, the allocated bytes of a linked file, and native runs of x86 programs.
#pragma once

#include "kov/elfxx-x86.h"
#include "tests/kov/kov-test-util.h"
#include "tests/link/link-driver.h"
#include "tests/link/reloc-checker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace x86linktest {

using kovtest::scratch_dir;

inline bool have_tools() {
  return kovtest::tool_exists("clang") && kovtest::tool_exists("ld.lld") && kovtest::tool_exists("llvm-mc") &&
         kovtest::tool_exists("llvm-readelf");
}

// The two machines: their triple, the driver's vector and ld.lld's emulation.
struct machine {
  const char* name;
  const char* triple;
  const char* vector;
  const char* emulation;
};
inline constexpr machine X86_64{"x86_64", "x86_64-linux", "elf64-x86-64", "elf_x86_64"};
inline constexpr machine I386{"i386", "i386-linux", "elf32-i386", "elf_i386"};
// x86-64 code with 32-bit pointers in ELF32 files (this host's kernel need not run it).
inline constexpr machine X32{"x32", "x86_64-linux-muslx32", "elf32-x86-64", "elf32_x86_64"};

inline std::string compile(const scratch_dir& dir, const machine& m, const std::string& name,
                           const std::string& source, const std::string& flags = "-fno-pic") {
  std::string c = dir.file(name + ".c"), o = dir.file(name + ".o");
  kovtest::write_file(c, source);
  return kovtest::run(std::string("clang --target=") + m.triple + " -ffreestanding -nostdlib -fno-builtin -O1 " +
                      "-fno-asynchronous-unwind-tables -fno-unwind-tables " + flags + " -c '" + c + "' -o '" + o +
                      "'")
             ? o
             : "";
}

inline std::string assemble(const scratch_dir& dir, const machine& m, const std::string& name,
                            const std::string& source) {
  std::string s = dir.file(name + ".s"), o = dir.file(name + ".o");
  kovtest::write_file(s, source);
  return kovtest::run(std::string("llvm-mc -triple=") + m.triple + " -filetype=obj '" + s + "' -o '" + o + "'") ? o
                                                                                                                : "";
}

// A start-up of the tests' own: the stack and the argument vector as the kernel leaves them, the TLS block of the
// program's PT_TLS segment (found through the auxiliary vector), main's result to the exit system call.
inline std::string runtime_source(const machine& m) {
  const bool is64 = std::strcmp(m.name, "x86_64") == 0;
  std::string s = R"(
typedef unsigned long size_t;
void* memcpy(void* d, const void* s, size_t n) { char* a = d; const char* b = s; while (n--) *a++ = *b++; return d; }
void* memset(void* d, int c, size_t n) { char* a = d; while (n--) *a++ = (char)c; return d; }
)";
  if (is64) {
    s += R"(
static long syscall3(long n, long a, long b, long c) {
  long r;
  __asm__ volatile("syscall" : "=a"(r) : "a"(n), "D"(a), "S"(b), "d"(c) : "rcx", "r11", "memory");
  return r;
}
long sys_write(int fd, const void* p, size_t n) { return syscall3(1, fd, (long)p, (long)n); }
__attribute__((noreturn)) void sys_exit(int code) { syscall3(60, code, 0, 0); for (;;) {} }
static void set_thread_pointer(void* tp) { syscall3(158, 0x1002, (long)tp, 0); }
typedef struct { unsigned p_type, p_flags; unsigned long p_offset, p_vaddr, p_paddr, p_filesz, p_memsz, p_align; } phdr;
__asm__(".text\n.globl _start\n_start:\n xor %ebp, %ebp\n mov %rsp, %rdi\n and $-16, %rsp\n call start_c\n hlt\n");
)";
  } else {
    s += R"(
static long syscall3(long n, long a, long b, long c) {
  long r;
  __asm__ volatile("int $0x80" : "=a"(r) : "a"(n), "b"(a), "c"(b), "d"(c) : "memory");
  return r;
}
long sys_write(int fd, const void* p, size_t n) { return syscall3(4, fd, (long)p, (long)n); }
__attribute__((noreturn)) void sys_exit(int code) { syscall3(1, code, 0, 0); for (;;) {} }
struct user_desc { unsigned entry, base, limit, flags; };
static struct user_desc tls_desc;
static void set_thread_pointer(void* tp) {
  tls_desc.entry = (unsigned)-1;
  tls_desc.base = (unsigned)tp;
  tls_desc.limit = 0xfffff;
  tls_desc.flags = 0x51;  // 32-bit segment, limit in pages, usable
  syscall3(243, (long)&tls_desc, 0, 0);
  unsigned selector = tls_desc.entry * 8 + 3;
  __asm__ volatile("movw %w0, %%gs" : : "r"(selector));
}
typedef struct { unsigned p_type, p_offset, p_vaddr, p_paddr, p_filesz, p_memsz, p_flags, p_align; } phdr;
__asm__(".text\n.globl _start\n_start:\n xor %ebp, %ebp\n mov %esp, %eax\n and $-16, %esp\n sub $12, %esp\n"
        " push %eax\n call start_c\n hlt\n");
)";
  }
  s += R"(
static unsigned char tls_area[16384] __attribute__((aligned(64)));
int main(void);
__attribute__((noreturn, used)) void start_c(unsigned long* sp) {
  unsigned long* p = sp + 1 + sp[0] + 1;
  while (*p) p++;
  p++;
  const phdr* ph = 0;
  unsigned long count = 0;
  for (; p[0]; p += 2) {
    if (p[0] == 3) ph = (const phdr*)p[1];
    if (p[0] == 5) count = p[1];
  }
  unsigned char* tp = tls_area + sizeof tls_area - 64;
  for (unsigned long i = 0; ph && i < count; i++) {
    if (ph[i].p_type != 7) continue;
    unsigned long align = ph[i].p_align ? ph[i].p_align : 1;
    unsigned long size = (ph[i].p_memsz + align - 1) & ~(align - 1);
    tp = (unsigned char*)((unsigned long)(tls_area + sizeof tls_area / 2 + size) & ~(align - 1) & ~63ul);
    memcpy(tp - size, (const void*)ph[i].p_vaddr, ph[i].p_filesz);
    memset(tp - size + ph[i].p_filesz, 0, size - ph[i].p_filesz);
  }
  *(void**)tp = tp;
  set_thread_pointer(tp);
  sys_exit(main());
}
)";
  return s;
}

// One allocated section of a linked file: its address and bytes.
struct placed_section {
  uint64_t vma = 0;
  std::vector<uint8_t> bytes;
  bool has_contents = false;
};

inline std::map<std::string, placed_section> sections_of(const std::string& path) {
  std::map<std::string, placed_section> out;
  kov_file* f = kov_open_for_reading(path.c_str(), nullptr);
  if (f == nullptr) return out;
  if (kov_recognize_format(f, KOV_FORMAT_OBJECT)) {
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      if ((s->flags & KOV_SEC_ALLOC) == 0) continue;
      placed_section& p = out[s->name];
      p.vma = s->vma;
      p.has_contents = (s->flags & KOV_SEC_HAS_CONTENTS) != 0;
      if (p.has_contents) {
        p.bytes.resize(s->size);
        if (s->size != 0) kov_read_section_contents(f, s, p.bytes.data(), 0, s->size);
      } else {
        p.bytes.resize(0);
      }
    }
  }
  kov_close_file(f);
  return out;
}

// Where a link placed its input sections: per output section, the [start, end) offsets they cover. The linkers
// fill the gaps between input sections differently (ld.lld with int3 in code): only covered bytes compare.
using coverage = std::map<std::string, std::vector<std::pair<uint64_t, uint64_t>>>;

inline bool covered(const coverage* c, const std::string& section, uint64_t offset) {
  if (c == nullptr) return true;
  auto it = c->find(section);
  if (it == c->end()) return false;
  for (const auto& [start, end] : it->second)
    if (offset >= start && offset < end) return true;
  return false;
}

// The sections of a link that differ from another's, by byte ranges: "name+0xoffset: ours vs theirs".
inline std::string byte_differences(const std::string& a, const std::string& b, const std::vector<std::string>& names,
                                    const coverage* placed = nullptr) {
  auto sa = sections_of(a), sb = sections_of(b);
  std::string out;
  for (const std::string& n : names) {
    if (sa.count(n) == 0 || sb.count(n) == 0) {
      out += n + ": missing in one link\n";
      continue;
    }
    const placed_section &x = sa[n], &y = sb[n];
    if (x.vma != y.vma || x.bytes.size() != y.bytes.size()) {
      char line[160];
      std::snprintf(line, sizeof line, "%s: placed differently (%#llx+%zu vs %#llx+%zu)\n", n.c_str(),
                    static_cast<unsigned long long>(x.vma), x.bytes.size(), static_cast<unsigned long long>(y.vma),
                    y.bytes.size());
      out += line;
      continue;
    }
    for (size_t i = 0; i < x.bytes.size(); ++i) {
      if (x.bytes[i] == y.bytes[i] || !covered(placed, n, i)) continue;
      size_t j = i;
      while (j < x.bytes.size() && j < i + 16 && x.bytes[j] != y.bytes[j] && covered(placed, n, j)) ++j;
      char line[200];
      int k = std::snprintf(line, sizeof line, "%s+0x%zx:", n.c_str(), i);
      for (size_t q = i; q < j; ++q) k += std::snprintf(line + k, sizeof line - k, " %02x", x.bytes[q]);
      k += std::snprintf(line + k, sizeof line - k, " vs");
      for (size_t q = i; q < j; ++q) k += std::snprintf(line + k, sizeof line - k, " %02x", y.bytes[q]);
      out += std::string(line) + "\n";
      i = j;
    }
  }
  return out;
}

struct link_request {
  const machine* target = &X86_64;
  linkdrv::output_kind kind = linkdrv::output_kind::executable;
  uint64_t base = 0x400000;
  std::map<std::string, uint64_t> section_start;
  const elf_x86_link_options* options = nullptr;
  const char* soname = nullptr;
  std::function<void(linkdrv::link&)> before_layout;
  coverage* placed = nullptr;  // filled with where the input sections went
  bool check_relocations = true;  // the driver's relocation checker on the written file
};

// Links with the test driver into a written file; "" when the link failed (with its diagnostics).
inline std::string driver_link(const scratch_dir& dir, const std::string& name, const std::vector<std::string>& inputs,
                               const link_request& r, std::string* diagnostics = nullptr) {
  linkdrv::settings s;
  s.vector = r.target->vector;
  s.kind = r.kind;
  s.base_address = r.base;
  s.section_start = r.section_start;
  s.output_name = dir.file(name);
  s.check_relocations = r.check_relocations;
  s.soname = r.kind == linkdrv::output_kind::shared ? (r.soname != nullptr ? r.soname : "liba.so") : nullptr;
  linkdrv::link l(s);
  bool ok = l.ok();
  for (const std::string& in : inputs) ok = ok && l.add(in);
  // The start-up finds the TLS segment through the program headers: they are loaded, as a linker loads them.
  l.info().load_program_headers = true;
  if (ok && r.options != nullptr) elf_x86_set_link_options(&l.info(), r.options);
  if (ok && r.before_layout) r.before_layout(l);
  ok = ok && l.lay_out() && l.final_link();
  if (ok && r.placed != nullptr) {
    for (kov_file* f : l.inputs())
      for (kov_section* sec = f->first_section; sec != nullptr; sec = sec->next) {
        kov_section* out = sec->output_section;
        if (out == nullptr || kov_is_absolute_section(out) || (sec->flags & KOV_SEC_EXCLUDE) != 0 || out->name == nullptr)
          continue;
        (*r.placed)[out->name].emplace_back(sec->output_offset, sec->output_offset + sec->size);
      }
  }
  ok = ok && l.write_output();
  if (diagnostics != nullptr) *diagnostics = l.all_diagnostics();
  return ok ? s.output_name : "";
}

// The relocation checker over ld.lld's link, placed by its map (-Map): a field it finds wrong there is the
// checker's own fault, and fails the test.
inline void expect_lld_link_checked(const std::string& out, const std::string& map) {
  std::vector<uint8_t> map_bytes = kovtest::read_file(map);
  relocheck::result checked =
      relocheck::check(out, relocheck::placement_from_lld_map(std::string(map_bytes.begin(), map_bytes.end())));
  relocheck::log_result("ld.lld", out, checked);
  EXPECT_TRUE(checked.wrong == 0 && checked.error.empty() && checked.right != 0) << checked.summary();
}

// ld.lld with the given sections of the driver's output at the driver's addresses (all allocated ones when empty),
// its link checked as above.
inline std::string lld_twin(const scratch_dir& dir, const machine& m, const std::string& name,
                            const std::string& driver_output, const std::vector<std::string>& inputs,
                            const std::string& extra = "-static", const std::set<std::string>& pinned = {}) {
  std::string out = dir.file(name), map = dir.file(name + ".map");
  std::string command = std::string("ld.lld -m ") + m.emulation +
                        " -nostdlib --build-id=none -z norelro -z max-page-size=4096 -e _start " + extra + " -Map '" +
                        map + "' -o '" + out + "'";
  char text[64];
  for (auto& [section, placed] : sections_of(driver_output)) {
    if (!pinned.empty() && pinned.count(section) == 0) continue;
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(placed.vma));
    command += " --section-start=" + section + "=0x" + text;
  }
  for (const std::string& in : inputs) command += " '" + in + "'";
  if (!kovtest::run(command)) return "";
  expect_lld_link_checked(out, map);
  return out;
}

using kovtest::run_result;

// A program of the host's run with a time limit: what it printed (both streams) and its exit status.
inline run_result run_program(const std::string& path) { return kovtest::run_program("timeout 20 '" + path + "' 2>&1"); }

// Whether this host runs programs of the machine (a 64-bit kernel may lack the 32-bit entry).
inline bool host_runs(const scratch_dir& dir, const machine& m) {
  std::string rt = compile(dir, m, "probe_rt", runtime_source(m));
  std::string main = compile(dir, m, "probe_main", "int main(void) { return 7; }");
  if (rt.empty() || main.empty()) return false;
  std::string exe = dir.file("probe");
  if (!kovtest::run(std::string("ld.lld -m ") + m.emulation + " -static -nostdlib -e _start -o '" + exe + "' '" + rt +
                    "' '" + main + "'"))
    return false;
  return run_program(exe).status == 7;
}

}  // namespace x86linktest
