// The input layouts of the link fuzz targets that go through the test link driver, and the links they make: ELF
// links of every machine but AArch64 (the elflink- layout), AArch64 links (link-) and COFF objects copied through
// the writer and linked into PE images (pelink-). The targets and the replay of their regression inputs in the
// link tests share them, so that an input links the same way in both.
#pragma once

#include "tests/kov/fuzz/link-fuzz-common.h"

#include "kov/elf32-arm.h"
#include "kov/elf32-avr.h"
#include "kov/elflink.h"
#include "kov/elfxx-aarch64.h"
#include "kov/elfxx-x86.h"
#include "tests/kov/coff-copy.h"
#include "tests/link/link-driver.h"
#include "tests/link/reloc-checker.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace linkfuzz {

// The files of one process's links.
struct files {
  std::string a, b, copy_a, copy_b, output, implib, image_copy;
  FILE* sink = nullptr;  // where the walks print
  bool verbose = false;  // how each link ended, and its diagnostics, on standard error
};

// The files of a process in a directory (the current one by default), their names led by `prefix`.
inline files files_for(const char* prefix, FILE* sink, bool verbose, const std::string& directory = ".") {
  files f;
  auto own = [&](const char* suffix) { return directory + "/" + own_file(prefix, suffix); };
  f.a = own("-a.o");
  f.b = own("-b.o");
  f.copy_a = own("-a-copy.o");
  f.copy_b = own("-b-copy.o");
  f.output = own(".out");
  f.implib = own(".lib");
  f.image_copy = own("-copy.out");
  f.sink = sink;
  f.verbose = verbose;
  return f;
}

inline void remove_files(const files& f) {
  for (const std::string* p : {&f.a, &f.b, &f.copy_a, &f.copy_b, &f.output, &f.implib, &f.image_copy})
    std::remove(p->c_str());
}

// A link fuzz target's start: the environment's target setting cleared, the handlers installed, the process's files
// (removed at exit) named by `prefix`, the walks printing nowhere. LINKFUZZ_VERBOSE=1 puts how each link ended,
// and its diagnostics, on standard error.
inline files& start_target(const char* prefix) {
  static files run_files;
  unsetenv("ZULTARGET");
  install();
  run_files = files_for(prefix, std::fopen("/dev/null", "w"), env_flag("LINKFUZZ_VERBOSE"));
  std::atexit([] { remove_files(run_files); });
  return run_files;
}

inline bool write_inputs(const files& f, const inputs& in) {
  return write_file(f.a, in.first, in.first_size) &&
         (in.second == nullptr || write_file(f.b, in.second, in.second_size));
}

// Writes a link whose final link went as `ok` says, and says how it ended when asked to. A close whose writing
// fails leaves the file open and the driver forgets it: it is released here. A close that worked, with a checker
// that found wrong fields, leaves nothing open (l.checked was made).
inline bool write_and_report(const files& f, linkdrv::link& l, const char* what, const linkdrv::settings& s, bool two,
                             bool ok) {
  kov_file* out = l.output();
  if (ok && !(ok = l.write_output()) && out != nullptr && l.checked == nullptr) kov_close_without_writing(out);
  if (f.verbose)
    std::fprintf(stderr, "%s link: %s %s: %s\n%s", what, s.vector.c_str(), two ? "two inputs" : "one input",
                 ok ? "written" : "failed", l.all_diagnostics().c_str());
  return ok;
}

// ---------------------------------------------------------------------------------------------------------------
// ELF links of every machine but AArch64.
//
// Input layout:
//   byte 0  bits 0-3 the row (machine and vector, ROWS below); 4 ".far" placed far away (stubs, veneers, long
//           calls); 5 an .eh_frame_hdr; 6-7 a version script (none or one of three)
//   byte 1  bits 0-1 output kind (executable, pie, shared, relocatable); 2 collect unused sections; 3 emit
//           relocations; 4 a second input; 5 the erratum fixes (ARM) and stubs (AVR); 6 the driver's relaxation
//           passes; 7 the second input joins as an as-needed library (on the ARMv8-M secure row: the second input
//           is the earlier link's import library instead)
//   byte 2  machine options A, byte 3 machine options B (bits 0-5); byte 3 bit 6 no .hash/.zul.hash, bit 7 the
//           driver's relocation checker on the written output
//     ARM     A: 0-1 VFP11 fix (default, none, scalar, vector), 2-3 STM32L4XX fix (none, default, all, none), 4 BE8
//             code (big-endian rows) or the Cortex-A8 fix (little-endian rows), 5 the ARM1176 fix, 6 PIC stubs,
//             7 BLX allowed; B: 0-1 TARGET2 (rel, abs, got-rel, rel), 2 TARGET1 relative, 3-4 V4BX mode,
//             5 the unwind index's neighbouring entries left unmerged
//     x86     A: 0 IBT PLT, 1 mark IBT, 2 mark SHSTK, 3 BND PLT, 4 call-nop after, 5 call-nop byte 0x90 (else 0x67),
//             6 program headers loaded, 7 report relative relocations; B: 0-1 ISA level, 2-3 CET report (none,
//             warning, error, both), 4 LAM U48, 5 LAM U57
//     RISC-V  A: 0 __global_pointer$ provided at .sdata+0x800
//     AVR     A: 0 no stubs, 1 call/ret replacement, 2 PC wrap-around at 128 KiB (else none)
//     Xtensa  A: 0 the code starts just below 1 GiB (windowed calls across the boundary)
//   bytes 4-6  the size of the first input (little-endian, cut to what follows)
//   rest    the first input, then the second

enum class family { arm, x86, riscv, avr, xtensa };

struct row {
  const char* vector;
  family machine;
  uint64_t base;
  uint64_t far;  // where ".far" goes when byte 0 bit 4 asks
  bool big_endian;
  bool secure;  // an ARMv8-M secure link with a secure-gateway import library
};

inline constexpr row ROWS[16] = {
    {"elf32-littlearm", family::arm, 0x10000, 0x4000000, false, false},
    {"elf32-bigarm", family::arm, 0x10000, 0x4000000, true, false},
    {"elf32-littlearm", family::arm, 0x10000, 0x2000000, false, true},
    {"elf32-littlearm-fdpic", family::arm, 0x10000, 0x4000000, false, false},
    {"elf32-littlearm-vxworks", family::arm, 0x10000, 0x4000000, false, false},
    {"elf32-littlearm-nacl", family::arm, 0x10000, 0x4000000, false, false},
    {"elf64-x86-64", family::x86, 0x400000, 0x90000000, false, false},
    {"elf32-x86-64", family::x86, 0x400000, 0x90000000, false, false},
    {"elf32-i386", family::x86, 0x8048000, 0x90000000, false, false},
    {"elf32-littleriscv", family::riscv, 0x10000, 0x10010000, false, false},
    {"elf64-littleriscv", family::riscv, 0x10000, 0x90010000, false, false},
    {"elf32-avr", family::avr, 0, 0x30000, false, false},
    {"elf32-xtensa-le", family::xtensa, 0x10000, 0x1010000, false, false},
    {"elf32-xtensa-be", family::xtensa, 0x10000, 0x1010000, true, false},
    {"elf32-i386-vxworks", family::x86, 0x8048000, 0x90000000, false, false},
    {"elf32-bigarm-fdpic", family::arm, 0x10000, 0x4000000, true, false},
};

inline const char* const VERSION_SCRIPTS[] = {
    "V1 { global: f*; main; local: *; };",
    "{ global: *; };",
    "V1 { global: lib_f; lib_value; local: *; }; V2 { global: lib_g; lib_h; } V1;",
};

inline constexpr linkdrv::output_kind KINDS[] = {linkdrv::output_kind::executable, linkdrv::output_kind::pie,
                                          linkdrv::output_kind::shared, linkdrv::output_kind::relocatable};

// The ARM back end's settings from the machine option bytes; the erratum fixes only when byte 1 asks.
inline void arm_settings(linkdrv::settings::arm_steps& arm, const row& r, uint8_t a, uint8_t b, bool fixes) {
  static constexpr arm_vfp11_fix vfp11[] = {ARM_VFP11_DEFAULT, ARM_VFP11_NONE, ARM_VFP11_SCALAR, ARM_VFP11_VECTOR};
  static constexpr arm_stm32l4xx_fix stm32[] = {ARM_STM32L4XX_NONE, ARM_STM32L4XX_DEFAULT, ARM_STM32L4XX_ALL,
                                                ARM_STM32L4XX_NONE};
  static const char* const target2[] = {"rel", "abs", "got-rel", "rel"};
  arm.vfp11_fix = fixes ? vfp11[a & 3] : ARM_VFP11_NONE;
  arm.stm32l4xx_fix = fixes ? stm32[(a >> 2) & 3] : ARM_STM32L4XX_NONE;
  arm.cortex_a8_fix = fixes && !r.big_endian && (a & 16) != 0 ? 1 : 0;
  arm.be8 = r.big_endian && (a & 16) != 0;
  arm.arm1176_fix = (a & 32) != 0;
  arm.pic_stubs = (a & 64) != 0;
  arm.use_blx = (a & 128) != 0;
  arm.target2 = target2[b & 3];
  arm.target1_relative = (b & 4) != 0;
  arm.v4bx = (b >> 3) & 3;
  arm.merge_unwind_entries = (b & 32) == 0;
}

inline linkdrv::settings elf_settings(const files& f, const uint8_t* header, bool two, bool* second_is_implib) {
  const uint8_t b0 = header[0], options = header[1], a = header[2], b = header[3];
  const row& r = ROWS[b0 & 15];
  linkdrv::settings s;
  s.vector = r.vector;
  s.kind = KINDS[options & 3];
  s.output_name = f.output;
  s.base_address = r.base;
  s.soname = s.kind == linkdrv::output_kind::shared ? "libfuzz.so" : nullptr;
  s.gc_sections = (options & 4) != 0;
  s.emit_relocs = (options & 8) != 0;
  s.relax = (options & 64) != 0;
  s.eh_frame_hdr = (b0 & 32) != 0;
  if ((b0 >> 6) != 0) s.version_script = VERSION_SCRIPTS[(b0 >> 6) - 1];
  if ((b & 64) != 0) s.emit_hash = s.emit_zul_hash = false;
  s.check_relocations = (b & 128) != 0;
  if ((b0 & 16) != 0) s.section_start[".far"] = r.far;
  *second_is_implib = false;
  switch (r.machine) {
    case family::arm:
      arm_settings(s.arm, r, a, b, (options & 32) != 0);
      if (r.secure) {
        s.cmse_implib = true;
        s.out_implib = f.implib;
        s.section_start[".zul.sgstubs"] = 0x100000;
        *second_is_implib = two && (options & 128) != 0;
        if (*second_is_implib) s.in_implib = f.b;
      }
      break;
    case family::riscv:
      if ((a & 1) != 0) s.symbols.push_back({"__global_pointer$", ".sdata", false, 0x800, true});
      break;
    case family::avr:
      s.page_size = 2;
      s.entry = "__vectors";
      s.section_start[".rodata"] = 0x800200;
      s.section_start[".data"] = 0x800400;
      s.section_start[".bss"] = 0x800600;
      break;
    case family::xtensa:
      if ((a & 1) != 0) {
        s.base_address = 0x3fff0000;
        s.section_start[".far"] = 0x40000100;
      }
      break;
    case family::x86: break;
  }
  return s;
}

// The back end keeps a pointer to the options for the whole link.
inline elf_x86_link_options x86_options;

inline void set_x86_options(linkdrv::link& l, uint8_t a, uint8_t b) {
  elf_x86_link_options& o = x86_options;
  o = {};
  o.ibt_plt = (a & 1) != 0;
  o.mark_ibt = (a & 2) != 0;
  o.mark_shstk = (a & 4) != 0;
  o.bnd_plt = (a & 8) != 0;
  o.call_nop_after = (a & 16) != 0;
  o.call_nop_byte = (a & 32) != 0 ? 0x90 : 0x67;
  o.report_relative = (a & 128) != 0;
  o.isa_level = b & 3;
  static constexpr uint32_t reports[] = {0, X86_REPORT_WARNING, X86_REPORT_ERROR,
                                         X86_REPORT_WARNING | X86_REPORT_IBT | X86_REPORT_SHSTK};
  o.cet_report = reports[(b >> 2) & 3];
  o.mark_lam_u48 = (b & 16) != 0;
  o.mark_lam_u57 = (b & 32) != 0;
  l.info().load_program_headers = (a & 64) != 0;
  elf_x86_set_link_options(&l.info(), &o);
}

inline kov_file* first_object(linkdrv::link& l) {
  for (kov_file* f : l.inputs())
    if ((f->flags & KOV_FILE_DYNAMIC) == 0) return f;
  return nullptr;
}

inline uint64_t avr_wrap(uint8_t a) { return (a & 4) != 0 ? 0x20000 : 0x10000000; }

// The AVR link tests' stub section: made in the first object, placed at the end of .text; then sized, laid out
// again and built.
inline bool add_avr_stubs(linkdrv::link& l, uint8_t a) {
  kov_file* holder = first_object(l);
  kov_section* text = kov_find_section_by_name(l.output(), ".text");
  if (holder == nullptr || text == nullptr) return true;
  constexpr kov_section_flags flags = KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_READONLY | KOV_SEC_CODE |
                                      KOV_SEC_HAS_CONTENTS | KOV_SEC_IN_MEMORY | KOV_SEC_LINKER_CREATED;
  kov_section* s = kov_add_section_anyhow_flags(holder, ".trampolines", flags);
  if (s == nullptr) return true;
  s->alignment_power = 1;
  s->output_section = text;
  kov_link_order_entry* order = kov_append_link_order(l.output(), text);
  if (order == nullptr) return false;
  order->kind = LINK_ORDER_INPUT_SECTION;
  order->u.indirect.section = s;
  avr_set_link_params(&l.info(), holder, s, false, false, false, avr_wrap(a), (a & 2) != 0);
  return avr_prepare_stub_section_lists(l.output(), &l.info()) == 1 && avr_size_stubs(l.output(), &l.info(), false) &&
         l.assign_addresses() && avr_build_stubs(&l.info());
}

inline bool elf_lay_out(linkdrv::link& l, const row& r, const linkdrv::settings& s, uint8_t options, uint8_t a, uint8_t b) {
  switch (r.machine) {
    case family::x86: set_x86_options(l, a, b); break;
    case family::avr:
      // The process-wide settings are set for every link, so that each input is linked alike.
      avr_set_link_params(&l.info(), nullptr, nullptr, (a & 1) != 0, false, false, avr_wrap(a), (a & 2) != 0);
      break;
    default: break;
  }
  if (!l.lay_out()) return false;
  const bool avr_stubs = r.machine == family::avr && (options & 32) != 0 && (a & 1) == 0 &&
                         s.kind != linkdrv::output_kind::relocatable;
  return !avr_stubs || add_avr_stubs(l, a);
}

inline bool link_elf(const files& f, const uint8_t* header, bool two) {
  const row& r = ROWS[header[0] & 15];
  bool second_is_implib = false;
  const linkdrv::settings s = elf_settings(f, header, two, &second_is_implib);
  std::remove(f.output.c_str());
  std::remove(f.implib.c_str());
  linkdrv::link l(s);
  install_error_handler();
  bool ok = l.ok() && l.add(f.a);
  if (ok && two && !second_is_implib) ok = l.add(f.b, (header[1] & 128) != 0 ? DYNLIB_AS_NEEDED : 0);
  ok = ok && elf_lay_out(l, r, s, header[1], header[2], header[3]) && l.final_link();
  return write_and_report(f, l, "elf", s, two, ok);
}

// An input of the layout above: its objects written, linked, and the output (and a secure link's import library)
// read back.
inline void replay_elf(const files& f, const uint8_t* data, size_t size) {
  constexpr size_t HEADER = 7, SMALLEST = 52;  // an ELF header
  if (size < HEADER + SMALLEST) return;
  const inputs in = cut_inputs(data, size, 4, HEADER, (data[1] & 16) != 0, SMALLEST);
  if (!write_inputs(f, in)) return;
  const bool written = link_elf(f, data, in.second != nullptr);
  install();
  if (!written) return;
  walk_output(f.output.c_str(), f.sink);
  if (ROWS[data[0] & 15].secure) walk_output(f.implib.c_str(), f.sink);
}

// ---------------------------------------------------------------------------------------------------------------
// AArch64 links.
//
// Input layout:
//   byte 0  bits 0-1 output kind (executable, pie, shared, relocatable); 2 collect unused sections; 3 emit
//           relocations; 4 a second input; 5 the layout's stub steps; 6 a version script; 7 the second input joins
//           as an as-needed library
//   byte 1  bits 0-1 the output vector (elf64-littleaarch64, elf64-bigaarch64, elf32-littleaarch64,
//           elf64-littleaarch64); 2-3 which version script; 4 entry "main" instead of "_start"; 5 no .hash and
//           .zul.hash; 6 64 KiB pages; 7 the Cortex-A53 erratum 835769 and 843419 fixes
//   bytes 2-4  the size of the first input (little-endian, cut to what follows)
//   rest    the first input, then the second

inline const char* const AARCH64_VECTORS[] = {"elf64-littleaarch64", "elf64-bigaarch64", "elf32-littleaarch64",
                               "elf64-littleaarch64"};

inline const char* const AARCH64_VERSION_SCRIPTS[] = {
    "V1 { global: f*; main; local: *; };",
    "{ global: *; };",
    "V1 { global: lib_f; lib_value; local: *; }; V2 { global: lib_g; lib_h; } V1;",
    "V1 { local: *; }; V2 { global: _start; } V1; V3 { global: x*; } V2;",
};

inline constexpr linkdrv::output_kind AARCH64_KINDS[] = {linkdrv::output_kind::executable, linkdrv::output_kind::pie,
                                          linkdrv::output_kind::shared, linkdrv::output_kind::relocatable};

inline linkdrv::settings aarch64_settings(const files& f, uint8_t options, uint8_t more) {
  linkdrv::settings s;
  s.vector = AARCH64_VECTORS[more & 3];
  s.kind = AARCH64_KINDS[options & 3];
  s.output_name = f.output;
  s.soname = s.kind == linkdrv::output_kind::shared ? "libfuzz.so" : nullptr;
  s.gc_sections = (options & 4) != 0;
  s.emit_relocs = (options & 8) != 0;
  s.stub_steps = (options & 32) != 0;
  if ((options & 64) != 0) s.version_script = AARCH64_VERSION_SCRIPTS[(more >> 2) & 3];
  if ((more & 16) != 0) s.entry = "main";
  if ((more & 32) != 0) s.emit_hash = s.emit_zul_hash = false;
  if ((more & 64) != 0) s.page_size = 0x10000;
  if ((more & 128) != 0) {
    s.aarch64.erratum_835769_fix = true;
    s.aarch64.erratum_843419_fix = AARCH64_843419_ADR | AARCH64_843419_ADRP;
  }
  return s;
}

inline bool link_aarch64(const files& f, uint8_t options, uint8_t more, bool two) {
  const linkdrv::settings s = aarch64_settings(f, options, more);
  std::remove(f.output.c_str());
  linkdrv::link l(s);
  install_error_handler();
  bool ok = l.ok() && l.add(f.a);
  if (ok && two) ok = l.add(f.b, (options & 128) != 0 ? DYNLIB_AS_NEEDED : 0);
  ok = ok && l.lay_out() && l.final_link();
  return write_and_report(f, l, "aarch64", s, two, ok);
}

inline void replay_aarch64(const files& f, const uint8_t* data, size_t size) {
  constexpr size_t HEADER = 5, SMALLEST = 52;  // an ELF header
  if (size < HEADER + SMALLEST) return;
  const inputs in = cut_inputs(data, size, 2, HEADER, (data[0] & 16) != 0, SMALLEST);
  if (!write_inputs(f, in)) return;
  const bool written = link_aarch64(f, data[0], data[1], in.second != nullptr);
  install();
  if (written) walk_output(f.output.c_str(), f.sink);
}

// ---------------------------------------------------------------------------------------------------------------
// COFF objects copied through the writer and linked into PE images.
//
// Input layout:
//   byte 0  bit 0 the machine (x86-64, i386); bits 1-2 the output (executable, DLL, relocatable object,
//           executable without base relocations); 3 collect unused sections; 4 a second input; 5 the link takes
//           the copies made through the writer instead of the inputs; 6 the driver's relocation checker on the
//           written output; 7 the linked image copied through the writer again
//   byte 1  bit 0 copies write the resource tree again; bits 1-2 file alignment (0x200, 0x1000, 0x20, 0x200);
//           bits 3-4 the entry of a program (mainCRTStartup, _DllMainCRTStartup, main, WinMainCRTStartup, looked
//           up as lld-link's /entry does); 5 the GUI subsystem (else console); 6 a high image base; 7 the default
//           libraries the inputs name are looked for in the current directory
//   bytes 2-4  the size of the first input (little-endian, cut to what follows)
//   rest    the first input, then the second
// A DLL is linked without an entry point (lld-link's /noentry), so that inputs that define none reach its final
// link.

// Whether every section with contents fits the file: the copier allocates a section's claimed size before the
// library reads (and refuses) it, which would make a test helper's allocation a finding of its own.
inline bool sections_fit(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  kov_file* f = kov_open_for_reading(path.c_str(), nullptr);
  if (f == nullptr) return false;
  bool fit = true;
  if (kov_recognize_format(f, KOV_FORMAT_OBJECT))
    for (kov_section* s = f->first_section; s != nullptr && fit; s = s->next)
      fit = (s->flags & KOV_SEC_HAS_CONTENTS) == 0 || s->size <= static_cast<uint64_t>(st.st_size);
  kov_close_file(f);
  return fit;
}

// Copies a file through the COFF writer and reads the copy back; true when the copy was written.
inline bool copy_and_walk(const files& f, const std::string& from, const std::string& to, bool rewrite_resources) {
  std::remove(to.c_str());
  if (!sections_fit(from)) return false;
  cofftest::copy_state c;
  c.rewrite_resources = rewrite_resources;
  const std::string failure = cofftest::copy_file(c, from.c_str(), to.c_str(), nullptr);
  if (f.verbose) std::fprintf(stderr, "copy of %s: %s\n", from.c_str(), failure.empty() ? "written" : failure.c_str());
  install();
  if (!failure.empty()) return false;
  walk_output(to.c_str(), f.sink);
  return true;
}

inline linkdrv::settings pe_settings(const files& f, uint8_t options, uint8_t more) {
  const bool i386 = (options & 1) != 0;
  const unsigned output = (options >> 1) & 3;
  linkdrv::settings s;
  s.vector = output == 2 ? (i386 ? "pe-i386" : "pe-x86-64") : (i386 ? "pei-i386" : "pei-x86-64");
  s.kind = output == 1   ? linkdrv::output_kind::shared
           : output == 2 ? linkdrv::output_kind::relocatable
                         : linkdrv::output_kind::executable;
  s.output_name = f.output;
  s.gc_sections = (options & 8) != 0;
  s.check_relocations = (options & 64) != 0;
  static constexpr uint32_t alignments[] = {0x200, 0x1000, 0x20, 0x200};
  s.pe.file_alignment = alignments[(more >> 1) & 3];
  static const char* const entries[] = {"mainCRTStartup", "_DllMainCRTStartup", "main", "WinMainCRTStartup"};
  s.entry = s.kind == linkdrv::output_kind::shared ? "" : entries[(more >> 3) & 3];
  s.pe.subsystem = (more & 32) != 0 ? 2 : 3;
  if ((more & 64) != 0) s.pe.image_base = i386 ? 0x10000000 : 0x180000000;
  s.pe.fixed = output == 3;
  if ((more & 128) != 0) s.pe.library_paths = {"."};
  return s;
}

inline void link_pe(const files& f, uint8_t options, uint8_t more, bool two) {
  const bool rewrite = (more & 1) != 0;
  const bool copied_a = copy_and_walk(f, f.a, f.copy_a, rewrite);
  const bool copied_b = two && copy_and_walk(f, f.b, f.copy_b, rewrite);
  const bool use_copies = (options & 32) != 0;
  const linkdrv::settings s = pe_settings(f, options, more);
  std::remove(f.output.c_str());
  bool written = false;
  {
    linkdrv::link l(s);
    install_error_handler();
    bool ok = l.ok() && l.add(use_copies && copied_a ? f.copy_a : f.a);
    if (ok && two) ok = l.add(use_copies && copied_b ? f.copy_b : f.b);
    ok = ok && l.lay_out() && l.final_link();
    written = write_and_report(f, l, "pe", s, two, ok);
  }
  install();
  if (!written) return;
  walk_output(f.output.c_str(), f.sink);
  if ((options & 128) != 0 && s.kind != linkdrv::output_kind::relocatable)
    copy_and_walk(f, f.output, f.image_copy, rewrite);
}

inline void replay_pe(const files& f, const uint8_t* data, size_t size) {
  constexpr size_t HEADER = 5, SMALLEST = 20;  // a COFF file header
  if (size < HEADER + SMALLEST) return;
  const inputs in = cut_inputs(data, size, 2, HEADER, (data[0] & 16) != 0, SMALLEST);
  if (!write_inputs(f, in)) return;
  link_pe(f, data[0], data[1], in.second != nullptr);
  install();
}

}  // namespace linkfuzz
