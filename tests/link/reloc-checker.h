// The relocation checker of the link tests: for every relocation of a link's inputs it recomputes the relocated
// field from the output's own symbols and section addresses and compares it with the field the output holds.
//
//   relocheck::placement where = relocheck::placement_from_lld_map(map_text);  // or the driver's own record
//   relocheck::result r = relocheck::check("prog.elf", where);
//   EXPECT_EQ(r.wrong, 0u) << r.summary();
//
// The checker reads the files itself (the output, the input objects and archive members the placement names), so
// that it shares nothing with the linker it checks. It knows AArch64 ELF64 files, 32-bit ARM ELF32 files (REL
// entries, their addends read from the input's fields), RISC-V ELF32 and ELF64 files and AVR ELF32 files, of either
// byte order, x86-64, x32 and i386 ELF files (REL or RELA), and PE images of x86-64 and i386 with their COFF
// objects (reloc-checker-coff.cpp: every data,
// image-relative, PC-relative, section-index and section-relative form, imports through their slots or thunks).
// For ELF:
// - the place P of a relocation is where the placement puts its input section (or its piece of an edited
//   .eh_frame); a section that was not placed is discarded and its relocations are not checked;
// - the symbol's value S is the output's own: a global by its name in .symtab, a local from its section's place,
//   a target inside merged contents (strings or constants) wherever the output holds the same bytes;
// - the field is read back from the output: data words, branches (followed through veneers, stubs and PLT
//   entries), ADR/ADRP pages, low-12 fields of ADD and loads, literal loads, MOVW groups, GOT slots (their
//   contents or their dynamic relocations) and the TLS forms, also after the linker relaxed a TLS sequence; on
//   ARM the data words (PREL31 too), ARM and Thumb branches with the state they go to (BL made BLX; followed
//   through long-branch and interworking stubs, glue, Cortex-A8 veneers and ld.lld's thunks), MOVW and
//   MOVT, the group relocations, Thumb PC-relative loads and ADR, and the GOT, TLS and descriptor words; on
//   x86, PC-relative and absolute words, GOT loads and what the linker made of them (lea, immediates, direct calls
//   and jumps), the GOT-based i386 forms and every TLS sequence, relaxed or not;
// - RISC-V: branches and jumps, calls also as the JAL, C.J or C.JAL relaxation made of them, upper parts of LUI
//   and AUIPC (or the C.LUI made of a LUI), low parts beside them or, once relaxation deleted the LUI or AUIPC,
//   from x0, gp or tp; a %pcrel_lo against the AUIPC its label marks; ADD, SET and SUB label differences;
// - AVR: branches, jumps and calls (also relaxed to RJMP and RCALL), the immediates of LDI and its kin, far code
//   pointers through their .trampolines stubs, and DIFF label differences after deleted bytes;
// - the fields that name one target (an ADRP and its low-12 partner, say) must agree on one address for it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace relocheck {

// Input bytes [offset, offset + size) of a section at an output address.
struct piece {
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t address = 0;
};

// Where a link put one input section: one piece when it is placed whole, the kept entries of an edited .eh_frame,
// none when it was discarded (or merged: merged contents are found by their bytes).
struct placed_section {
  std::string name;
  uint32_t index = 0;  // its section number in the input, 0 when only the name is known
  std::vector<piece> pieces;
  // Relaxation deleted bytes of it: the pieces are the runs of bytes kept, and an offset among deleted bytes (or
  // at the end) stands where the next kept byte went, as a label there moves.
  bool shrunk = false;
};

// Where a link put the allocated sections of its inputs. An input is named by its path, an archive member by
// "archive(member)", as a linker's map names them.
struct placement {
  std::map<std::string, std::vector<placed_section>> inputs;
  placed_section& add(const std::string& input, const std::string& section, uint32_t index);
};

// The placement an ld.lld link map (-Map) gives.
placement placement_from_lld_map(const std::string& map);
// The placement an lld-link map (/lldmap) gives; its addresses count from the image base.
placement placement_from_lld_link_map(const std::string& map, uint64_t image_base);

// A field the checker compared: where the relocation lies ("input(section number)+offset"), its place and target in
// the output, and the field's value there. Two links of the same inputs are compared by them (COFF links).
struct checked_field {
  uint64_t place = 0;
  uint64_t target = 0;
  unsigned size = 0;
  uint64_t value = 0;
};

struct result {
  uint64_t relocations = 0;  // relocations in placed sections
  uint64_t right = 0;
  uint64_t wrong = 0;
  std::map<std::string, uint64_t> unchecked;  // relocations not checked, by reason
  std::map<std::string, std::string> unchecked_example;  // the first of each reason
  std::vector<std::string> wrong_fields;      // the first wrong fields, one line each
  std::string error;                          // a file the checker could not read
  std::map<std::string, checked_field> fields;  // each field checked, by its relocation's site (COFF links)
  std::string summary() const;
};

result check(const std::string& output, const placement& where);

// With ZUL_LINK_CHECK_LOG set in the environment, one line per checked link is appended to the file it names
// (which linker, the output, the counts), so that a run of the whole suite can be added up.
void log_result(const char* linker, const std::string& output, const result& r);

}  // namespace relocheck
