// Helpers of the ARM link tests: objects made by clang and llvm-mc, links through the test driver and their ld.lld
// twins at the same addresses (each checked by the relocation checker), the allocated bytes, symbols and file
// offsets of a linked file, and programs run under qemu-system-arm.
#pragma once

#include "kov/elf32-arm.h"
#include "tests/kov/kov-test-util.h"
#include "tests/link/link-driver.h"
#include "tests/link/reloc-checker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace armlinktest {

// The end of every semihosted test program: the block its extended exit call reads (reason "application exit",
// then the status the program stores) and a 4 KiB stack.
inline const std::string EXIT_BLOCK_AND_STACK = R"(
    .data
    .p2align 2
exit_block:
    .word 0x20026, 0
    .bss
    .p2align 3
    .space 4096
stack_top:
)";

inline bool have_tools() {
  return kovtest::tool_exists("clang") && kovtest::tool_exists("ld.lld") && kovtest::tool_exists("llvm-mc");
}

// An object of the directory assembled by llvm-mc for the triple; "" when it refused the source.
inline std::string assemble(const kovtest::scratch_dir& dir, const std::string& name, const std::string& source,
                            const std::string& triple, const std::string& options = "") {
  std::string s = dir.file(name + ".s"), o = dir.file(name + ".o");
  kovtest::write_file(s, source);
  return kovtest::run("llvm-mc -triple=" + triple + " " + options + " -filetype=obj '" + s + "' -o '" + o + "'") ? o : "";
}

// A C unit compiled by clang without unwind tables (the links place no ".ARM.exidx").
inline std::string compile(const kovtest::scratch_dir& dir, const std::string& name, const std::string& source,
                           const std::string& flags) {
  std::string c = dir.file(name + ".c"), o = dir.file(name + ".o");
  kovtest::write_file(c, source);
  return kovtest::run("clang " + flags + " -ffreestanding -fno-pic -fno-unwind-tables -fno-asynchronous-unwind-tables " +
                      "-fno-optimize-sibling-calls -O1 -c '" + c + "' -o '" + o + "'")
             ? o
             : "";
}

// The driver's steps of a link that follow the merge of the inputs' private data, up to its final link.
// With `collect`, unused sections are collected after the kept ones are marked.
inline bool lay_out_merged(linkdrv::link& l, bool collect = false) {
  return l.add_needed_tags() && l.define_script_symbols() && l.make_eh_frame_header() && l.place_commons() &&
         l.keep_sections() && (!collect || l.collect_unused_sections()) && l.scan_relocations() && l.map_sections() && l.merge_sections() && l.setup_tls_section() &&
         l.size_dynamic_sections() && l.discard_unneeded_info() && l.assign_addresses();
}

// The steps of a link before its relocation or final link, in the driver's order.
inline bool lay_out(linkdrv::link& l) { return l.lay_out(); }

inline linkdrv::settings settings_for(const std::string& vector, uint64_t base,
                                      linkdrv::output_kind kind = linkdrv::output_kind::executable) {
  linkdrv::settings s;
  s.vector = vector;
  s.kind = kind;
  s.base_address = base;
  // As the ld.lld twins' scripts do (lld_twin): no unwind index, which part one of the back end does not edit.
  s.discard = {".ARM.exidx*", ".ARM.extab*"};
  return s;
}

// A written link of the objects; the hook runs between address assignment and the final link.
inline std::string driver_link(const kovtest::scratch_dir& dir, const std::string& name,
                               const std::vector<std::string>& objects, const linkdrv::settings& base_settings,
                               std::string* diagnostics = nullptr,
                               const std::function<bool(linkdrv::link&)>& before_final = {}) {
  linkdrv::settings s = base_settings;
  s.output_name = dir.file(name);
  linkdrv::link l(s);
  bool ok = l.ok();
  for (const std::string& o : objects) ok = ok && l.add(o);
  ok = ok && lay_out(l) && (!before_final || before_final(l)) && l.final_link() && l.write_output();
  if (diagnostics != nullptr) *diagnostics = l.all_diagnostics();
  return ok ? s.output_name : "";
}

// One allocated section of a linked file: its address and bytes.
struct placed_section {
  uint64_t vma = 0;
  std::vector<uint8_t> bytes;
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
      if ((s->flags & KOV_SEC_HAS_CONTENTS) != 0 && s->size != 0) {
        p.bytes.resize(s->size);
        kov_read_section_contents(f, s, p.bytes.data(), 0, s->size);
      }
    }
  }
  kov_close_file(f);
  return out;
}

// A symbol's value in a linked file (by llvm-readelf), 0 when it has none.
inline uint64_t symbol_value(const std::string& path, const std::string& name) {
  std::istringstream in(kovtest::run_output("llvm-readelf -s --wide '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string number, value, size, type, bind, visibility, index, symbol;
    words >> number >> value >> size >> type >> bind >> visibility >> index >> symbol;
    if (symbol == name) return std::stoull(value, nullptr, 16);
  }
  return 0;
}

// The file offset of an address in a linked file's sections with contents (by llvm-readelf), 0 when none holds it.
inline uint64_t file_offset_of(const std::string& path, uint64_t address) {
  std::istringstream in(kovtest::run_output("llvm-readelf -S --wide '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    size_t close = line.find(']');
    if (close == std::string::npos) continue;
    std::istringstream words(line.substr(close + 1));
    std::string name, type, vma, offset, size;
    if (!(words >> name >> type >> vma >> offset >> size) || type == "NOBITS") continue;
    const uint64_t start = std::strtoull(vma.c_str(), nullptr, 16), bytes = std::strtoull(size.c_str(), nullptr, 16);
    if (start != 0 && address >= start && address - start < bytes)
      return std::strtoull(offset.c_str(), nullptr, 16) + (address - start);
  }
  return 0;
}

// The "@plt" symbols the library makes of a linked file, as "name offset-in-.plt".
inline std::set<std::string> plt_symbols(const std::string& path, int64_t* made_count, const char* vector = nullptr) {
  std::set<std::string> out;
  kov_file* f = kov_open_for_reading(path.c_str(), vector);
  if (f == nullptr) return out;
  if (kov_recognize_format(f, KOV_FORMAT_OBJECT)) {
    int64_t bound = f->target->dynamic_symbol_table_bound(f);
    std::vector<kov_symbol*> dynamic(bound > 0 ? static_cast<size_t>(bound / sizeof(kov_symbol*)) + 1 : 1, nullptr);
    int64_t count = bound > 0 ? f->target->read_dynamic_symbols(f, dynamic.data()) : 0;
    kov_symbol* made = nullptr;
    int64_t n = f->target->make_synthetic_symbols(f, 0, nullptr, count, dynamic.data(), &made);
    if (made_count != nullptr) *made_count = n;
    for (int64_t i = 0; i < n; ++i) out.insert(std::string(made[i].name) + " " + std::to_string(made[i].value));
    std::free(made);
  }
  kov_close_file(f);
  return out;
}

// ld.lld at the driver's addresses: a script that puts every allocated output section of the driver's link where
// the driver put it, in the driver's order of input sections. Its link map gives the relocation checker the
// places of the inputs; a field the checker finds wrong fails the twin (empty path), as the driver's own links
// fail.
inline std::string lld_twin(const kovtest::scratch_dir& dir, const std::string& name, const std::string& driver_output,
                            const std::vector<std::string>& objects, const std::string& extra = "") {
  static const std::map<std::string, std::string> inputs = {
      {".text", "*(.text .text.*)"}, {".rodata", "*(.rodata .rodata.*)"}, {".data", "*(.data .data.*)"},
      {".bss", "*(.bss .bss.* COMMON)"}, {".tdata", "*(.tdata .tdata.*)"}, {".tbss", "*(.tbss .tbss.*)"},
      {".got", "*(.got)"}, {".got.plt", "*(.got.plt)"}, {".far", "*(.far)"}};
  std::vector<std::pair<uint64_t, std::string>> placed;
  for (auto& [section, p] : sections_of(driver_output))
    if (inputs.count(section) != 0) placed.emplace_back(p.vma, section);
  std::sort(placed.begin(), placed.end());
  std::string script = "SECTIONS {\n";
  for (auto& [vma, section] : placed) {
    char address[32];
    std::snprintf(address, sizeof address, "0x%llx", static_cast<unsigned long long>(vma));
    script += "  " + section + " " + address + " : { " + inputs.at(section) + " }\n";
  }
  script += "  /DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) }\n}\n";
  std::string ld = dir.file(name + ".ld"), out = dir.file(name), map = dir.file(name + ".map");
  kovtest::write_file(ld, script);
  std::string command = "ld.lld -static -nostdlib --build-id=none -z norelro -z max-page-size=4096 --no-relax -e _start " +
                        extra + " -T '" + ld + "' -Map '" + map + "' -o '" + out + "'";
  for (const std::string& o : objects) command += " '" + o + "'";
  if (!kovtest::run(command)) {
    std::fprintf(stderr, "%s", kovtest::run_output(command + " 2>&1").c_str());  // what ld.lld refused
    return "";
  }
  const std::vector<uint8_t> map_bytes = kovtest::read_file(map);
  const relocheck::result checked =
      relocheck::check(out, relocheck::placement_from_lld_map(std::string(map_bytes.begin(), map_bytes.end())));
  relocheck::log_result("ld.lld", out, checked);
  if (checked.wrong == 0 && checked.error.empty()) return out;
  std::fprintf(stderr, "relocation checker on %s: %s\n", out.c_str(), checked.summary().c_str());
  return "";
}

// The words of two links that differ, in the sections named; one line per word, bytes in file order.
inline std::string byte_differences(const std::string& a, const std::string& b, const std::vector<std::string>& names) {
  auto sa = sections_of(a), sb = sections_of(b);
  std::string out;
  for (const std::string& n : names) {
    if (sa.count(n) == 0 && sb.count(n) == 0) continue;
    if (sa.count(n) == 0 || sb.count(n) == 0) {
      out += n + ": missing in one link\n";
      continue;
    }
    const placed_section &x = sa[n], &y = sb[n];
    if (x.vma != y.vma || x.bytes.size() != y.bytes.size()) {
      out += n + ": placed differently\n";
      continue;
    }
    for (size_t i = 0; i < x.bytes.size(); i += 4) {
      size_t width = std::min<size_t>(4, x.bytes.size() - i);
      if (std::memcmp(&x.bytes[i], &y.bytes[i], width) == 0) continue;
      char line[96];
      std::snprintf(line, sizeof line, "%s+0x%zx:", n.c_str(), i);
      out += line;
      for (const auto* side : {&x.bytes, &y.bytes}) {
        out += side == &x.bytes ? " " : " vs ";
        for (size_t k = 0; k < width; ++k) {
          std::snprintf(line, sizeof line, "%02x", (*side)[i + k]);
          out += line;
        }
      }
      out += "\n";
    }
  }
  return out;
}

// Where a Thumb-2 B.W or BL at an address lands (the BL of a BLX not aligned down).
inline uint64_t thumb2_branch_target(uint64_t at, uint32_t insn) {
  const uint32_t s = (insn >> 26) & 1, i1 = ~(((insn >> 13) & 1) ^ s) & 1, i2 = ~(((insn >> 11) & 1) ^ s) & 1;
  int64_t d = s << 24 | i1 << 23 | i2 << 22 | ((insn >> 16) & 0x3ff) << 12 | (insn & 0x7ff) << 1;
  if (s != 0) d -= int64_t{1} << 25;
  return at + 4 + static_cast<uint64_t>(d);
}

// What a run printed and its exit status.
using kovtest::run_program;
using kovtest::run_result;

// A program under qemu-system-arm with semihosting: the A-profile virtual machine, or an M-profile board.
inline run_result run_qemu(const std::string& program, bool m_profile) {
  std::string machine = m_profile ? "-M mps2-an385" : "-M virt -cpu cortex-a15";
  return run_program("timeout 20 qemu-system-arm " + machine + " -nographic -monitor none -semihosting -kernel '" +
                     program + "' 2>&1");
}

}  // namespace armlinktest
