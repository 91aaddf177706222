// ARM VFP11 and STM32L4XX erratum veneers: the fix-mode defaults, the VFP11 instruction classifier, the scans that
// find the hazardous instructions, the veneer records and symbols, their addresses after layout, and the branches
// and veneers written into the sections.
#include "kov/elf-backend.h"
#include "kov/elf32-arm.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* SOURCE = "elf32-arm-errata";
constexpr const char* VFP11_VENEERS = ".vfp11_veneer";
constexpr const char* STM32L4XX_VENEERS = ".text.stm32l4xx_veneer";
// The first two are values of the CPU architecture attribute; the third is not a value but the
// number of the tag under which the profile letter ('A', 'M' or 0 for none) is read.
constexpr unsigned ARCH_V7 = 10, ARCH_V7EM = 13, TAG_CPU_ARCH_PROFILE = 7;

void assertion(int line) { kov_assertion_failed(SOURCE, line); }

// A section that has no output section yields 0, so adding a symbol's value to the result then
// leaves the bare value.
uint64_t output_address(const kov_section* s) {
  return s->output_section != nullptr ? s->output_section->vma + s->output_offset : 0;
}

// The kinds of erratum records.
enum : uint32_t { VFP11_BRANCH_TO_ARM = 0, VFP11_BRANCH_TO_THUMB = 1, VFP11_ARM_VENEER = 2, VFP11_THUMB_VENEER = 3 };
// These numbers overlap the VFP11 kinds above: 1 is a veneer here but a Thumb branch there. A
// record's kind therefore means something only together with the list it hangs on, vfp11_errata or
// stm32l4xx_errata, and the two lists must not be mixed.
enum : uint32_t { STM32L4XX_BRANCH = 0, STM32L4XX_VENEER = 1 };

// All ones rather than 0, because 0 can be a real address. Records are created with this mark, the
// location pass replaces it, and placed() refuses to write a record while either end still carries
// it.
constexpr uint64_t UNPLACED = ~uint64_t{0};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Fix-mode defaults

void arm_settle_cortex_a8_fix(kov_file* output, kov_link_info* info) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  // -1 stands for a choice not yet made; a 0 or 1 that is already set is left alone, which also
  // makes a second call harmless.
  if (table == nullptr || table->cortex_a8_fix != -1) return;
  const uint32_t arch = elf_attr_get_int(output, ELF_ATTR_PROC, ARM_TAG_CPU_ARCH);
  const uint32_t profile = elf_attr_get_int(output, ELF_ATTR_PROC, TAG_CPU_ARCH_PROFILE);
  // A v7 output with no recorded profile is treated like profile A, so the fix goes on; v7 with
  // profile 'M' or 'R', and any other architecture value, turns it off.
  table->cortex_a8_fix = arch == ARCH_V7 && (profile == 'A' || profile == 0) ? 1 : 0;
}

// Must run before arm_vfp11_erratum_scan, which asserts that the mode is no longer the default.
// Both architecture branches turn the default into "none", so the workaround is only active when
// it was selected explicitly; on v7 and later such a selection is kept and merely draws a warning.
void arm_settle_vfp11_fix(kov_file* output, kov_link_info* info) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr) return;
  // The VFP11 coprocessor only ever served cores before v7; later cores need no workaround.
  if (elf_attr_get_int(output, ELF_ATTR_PROC, ARM_TAG_CPU_ARCH) >= ARCH_V7) {
    if (table->vfp11_fix_mode == ARM_VFP11_DEFAULT || table->vfp11_fix_mode == ARM_VFP11_NONE)
      table->vfp11_fix_mode = ARM_VFP11_NONE;
    else
      kov_report_error("%pB: warning: selected VFP11 erratum workaround is not necessary for target architecture",
                       output);
  } else if (table->vfp11_fix_mode == ARM_VFP11_DEFAULT) {
    table->vfp11_fix_mode = ARM_VFP11_NONE;
  }
}

// Only warns. The selected mode stays in the table, so the scan still creates veneers for an
// output that is not v7E-M with profile 'M'.
void arm_check_stm32l4xx_fix(kov_file* output, kov_link_info* info) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr) return;
  const bool v7em = elf_attr_get_int(output, ELF_ATTR_PROC, ARM_TAG_CPU_ARCH) == ARCH_V7EM &&
                    elf_attr_get_int(output, ELF_ATTR_PROC, TAG_CPU_ARCH_PROFILE) == 'M';
  if (!v7em && table->stm32l4xx_fix_mode != ARM_STM32L4XX_NONE)
    kov_report_error("%pB: warning: selected STM32L4XX erratum workaround is not necessary for target architecture",
                     output);
}

// ---------------------------------------------------------------------------------------------------------------
// The VFP11 classifier

namespace {

// s0-s31 are registers 0-31, d0-d31 are 32-63.
int vfp_register(uint32_t insn, bool is_double, unsigned field_shift, unsigned extra_bit) {
  // The extra bit is the low bit of a single-precision number but the high bit of a
  // double-precision one. With field 3 and extra 1, a single gives 3 * 2 + 1 = 7 (s7), while a
  // double gives 16 + 3 + 32 = 51 (d19).
  const uint32_t field = (insn >> field_shift) & 0xf, extra = (insn >> extra_bit) & 1;
  return is_double ? static_cast<int>((extra << 4 | field) + 32) : static_cast<int>(field << 1 | extra);
}

// d0-d15 overlay s0-s31 two by two; d16-d31 overlay nothing the pipelines track.
void mark_written(uint32_t* mask, int reg) {
  // The mask has one bit per single register, so a double sets two neighbours: d5 is register 37
  // and sets bits 10 and 11, the bits of s10 and s11. Registers 48 and up leave the mask
  // unchanged.
  if (reg < 32) *mask |= uint32_t{1} << reg;
  else if (reg < 48) *mask |= uint32_t{3} << (2 * (reg - 32));
}

}  // namespace

// Sorts an ARM instruction into a pipeline and reports what it writes and which sources a later
// write could disturb. Bits are only added to write_mask, and count is not set on the load/store
// and VFP11_BAD paths, so the caller must zero both first. regs needs room for three entries.
vfp11_pipe kov_arm_vfp11_insn_decode(uint32_t insn, uint32_t* write_mask, int* regs, int* count) {
  // Bits 8-11 hold the coprocessor number: 11 is double precision, 10 is single. The three
  // registers are worked out before the form is known, so each branch below uses only those its
  // form really has.
  const bool is_double = ((insn >> 8) & 0xf) == 0xb;
  const int fd = vfp_register(insn, is_double, 12, 22);
  const int fn = vfp_register(insn, is_double, 16, 7);
  const int fm = vfp_register(insn, is_double, 0, 5);
  if ((insn & 0x0f000e10) == 0x0e000a00) {
    // Data processing.
    const uint32_t opcode = ((insn >> 23) & 1) << 3 | ((insn >> 20) & 3) << 1 | ((insn >> 6) & 1);
    // The opcode is gathered from bits 23, 21, 20 and 6, in that order. For example 0xee300a01, an
    // add of s0 and s2 into s0, has bit 23 clear, bits 21 and 20 set and bit 6 clear, which gives
    // 6; with bit 6 set it would be 7, the subtract.
    switch (opcode) {
      case 0: case 1: case 2: case 3:  // multiply-accumulate forms
        // The accumulator is read as well as written, so Fd is listed as a source beside Fn and
        // Fm. The forms below that do not accumulate list two.
        mark_written(write_mask, fd);
        regs[0] = fd, regs[1] = fn, regs[2] = fm;
        *count = 3;
        return VFP11_FMAC;
      case 4: case 5: case 6: case 7:  // multiply, negated multiply, add, subtract
        mark_written(write_mask, fd);
        regs[0] = fn, regs[1] = fm;
        *count = 2;
        return VFP11_FMAC;
      case 8:  // divide
        mark_written(write_mask, fd);
        regs[0] = fn, regs[1] = fm;
        *count = 2;
        return VFP11_DS;
      case 15: {
        // For opcode 15 the Fn field names no register but extends the opcode, with bit 7 as its
        // low bit: a field of 1 with bit 7 set gives 3, the square root.
        const uint32_t extended = ((insn >> 16) & 0xf) << 1 | ((insn >> 7) & 1);
        switch (extended) {
          case 0: case 1: case 2: case 8: case 9: case 10: case 11: case 16: case 17: case 24: case 25: case 26:
          case 27:  // copy, absolute, negate, compares, integer conversions
            *count = 0;
            // With no sources reported, arm_vfp11_antidependency can never match against these, so
            // they never become the first half of a hazard.
            return VFP11_FMAC;
          case 3:  // square root: it reads Fm while the divide pipeline runs
            mark_written(write_mask, fd);
            regs[0] = fm;
            *count = 1;
            return VFP11_DS;
          case 15:  // precision conversion
            mark_written(write_mask, fd);
            // Bit 8 is the low bit of the coprocessor number, so the source is reported only for
            // the conversion that starts from a double; the widening direction reports none.
            if ((insn & 0x100) != 0) {
              regs[0] = fm;
              *count = 1;
            } else {
              *count = 0;
            }
            return VFP11_FMAC;
          default: return VFP11_BAD;
        }
      }
      default: return VFP11_BAD;
    }
  }
  if ((insn & 0x0fe00ed0) == 0x0c400a10) {
    // Two core registers to or from VFP registers.
    if ((insn & 0x100000) == 0) {
      // Bit 20 clear means the transfer goes towards the VFP registers. A double takes both core
      // registers in one d register; in single precision they fill two consecutive s registers,
      // hence fm and fm + 1.
      if (is_double) {
        mark_written(write_mask, fm);
      } else {
        mark_written(write_mask, fm);
        mark_written(write_mask, fm + 1);
      }
    }
    return VFP11_LS;
  }
  if ((insn & 0x0e100e00) == 0x0c100a00) {
    // Loads, by P:U:W.
    const uint32_t puw = ((insn >> 24) & 1) << 2 | ((insn >> 23) & 1) << 1 | ((insn >> 21) & 1);
    switch (puw) {
      case 2: case 3: case 5: {  // load multiple
        // The low byte counts words, and a double takes two of them: 6 means six s registers or
        // three d registers. An odd count for doubles loses its last bit here.
        const int n = static_cast<int>(is_double ? (insn & 0xff) >> 1 : insn & 0xff);
        for (int i = 0; i < n; ++i) mark_written(write_mask, fd + i);
        return VFP11_LS;
      }
      case 4: case 6:  // single load
        mark_written(write_mask, fd);
        return VFP11_LS;
      // 0 is no VFP load (another coprocessor's transfer); 1 and 7 are not valid load forms.
      default: return VFP11_BAD;
    }
  }
  if ((insn & 0x0f100e10) == 0x0e000a10) {
    // A single core register to a VFP register.
    const uint32_t opcode = (insn >> 21) & 7;
    // Opcodes 0 and 1 move a core register into Fn. For a double, each fills just one half, yet
    // both bits of the d register are marked, which errs towards finding a hazard. Other opcodes
    // mark nothing.
    if (opcode == 0 || opcode == 1) mark_written(write_mask, fn);
    return VFP11_LS;
  }
  return VFP11_BAD;
}

// Tells whether a later instruction writes a register that an earlier one still reads. write_mask
// comes from decoding the later instruction, regs and count from the earlier one. Since doubles
// are tested through the bits of their two singles, a write of d3 (bits 6 and 7) is matched by a
// source s7 as well as by a source d3. An empty source list gives false.
bool arm_vfp11_antidependency(uint32_t write_mask, const int* regs, int count) {
  for (int i = 0; i < count; ++i) {
    const int r = regs[i];
    if (r < 32 && (write_mask & (uint32_t{1} << r)) != 0) return true;
    if (r >= 32 && r < 48 && (write_mask & (uint32_t{3} << (2 * (r - 32)))) != 0) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------------------------
// Records and symbols

namespace {

// No veneers are made for relocatable output, and shared objects and executables given as inputs
// are passed over.
bool is_scanned_input(const kov_file* f, const kov_link_info* info) {
  return !elf_output_is_relocatable(info) && elf32_arm_data(f) != nullptr &&
         (f->flags & (KOV_FILE_DYNAMIC | KOV_FILE_EXEC_P)) == 0;
}

// The code sections of an input a scan reads: placed in the output, with a mapping table.
bool is_scanned_section(kov_section* s, const char* veneer_section) {
  // Skipping the veneer section by name keeps a scan from finding the moved instructions in its
  // own veneers.
  const elf_section_private* e = elf_section_data(s);
  if (e == nullptr || e->header.sh_type != elf::SHT_PROGBITS || (e->header.sh_flags & elf::SHF_EXECINSTR) == 0 ||
      (s->flags & KOV_SEC_EXCLUDE) != 0 || s->info_type == KOV_SEC_INFO_JUST_SYMS || s->output_section == nullptr ||
      kov_is_absolute_section(s->output_section) || std::strcmp(s->name, veneer_section) == 0)
    return false;
  const elf32_arm_section_data* d = elf32_arm_section_data_of(s);
  // A map count of all ones is treated like an empty table: without mapping entries there is no
  // telling code from data.
  return d != nullptr && d->map_count != 0 && d->map_count != static_cast<uint32_t>(-1);
}

// Both scans need this order, because span_end takes the next entry's offset as the end of the
// current span. The map is sorted in place, so its order is changed for later readers too.
void sort_map(elf32_arm_section_data* d) {
  std::sort(d->map, d->map + d->map_count,
            [](const arm_map_entry& a, const arm_map_entry& b) { return arm_compare_map_entries(a, b) < 0; });
}

// A local function symbol of the glue owner, in the veneer section or at a branch site's return point.
bool add_local_function(kov_link_info* info, kov_file* owner, const char* name, kov_section* section, uint64_t value,
                        arm_branch_type branch) {
  kov_link_symbol_entry* made = nullptr;
  if (!_kov_generic_link_add_one_symbol(info, owner, name, KOV_SYM_LOCAL | KOV_SYM_FUNCTION, section, value, nullptr,
                                        true, false, &made) ||
      made == nullptr)
    return false;
  elf_link_entry* e = elf_entry(made);
  e->type = elf::STT_FUNC;
  e->target_internal = branch;
  e->defined_by_object = 1;
  // The symbol becomes local in the output but must remain findable by name in the link hash
  // table, since fix_veneer_locations gets the final addresses by looking it up there.
  elf_link_force_symbol_local(info, e, true);
  return true;
}

// The mapping symbol of a veneer section, made with its first veneer (the section has no input symbols).
bool add_mapping_symbol(kov_link_info* info, kov_file* owner, kov_section* section, char kind) {
  const char name[3] = {'$', kind, '\0'};
  kov_link_symbol_entry* made = nullptr;
  if (!_kov_generic_link_add_one_symbol(info, owner, name, KOV_SYM_LOCAL, section, 0, nullptr, true, false, &made) ||
      made == nullptr)
    return false;
  elf_link_entry* e = elf_entry(made);
  e->type = elf::STT_NOTYPE;
  e->defined_by_object = 1;
  elf_link_force_symbol_local(info, e, true);
  // The entry at offset 0 covers the whole section. That holds because one veneer section contains
  // code of one instruction set only: ARM for VFP11, Thumb for STM32L4XX.
  arm_section_map_add(section, kind, 0);
  return true;
}

// What differs between the two errata, so that recording and address lookup can be shared.
// Functions taking one of these tell them apart by address (&k == &VFP11), so pass the constants
// below themselves; a copy of VFP11 would be handled as STM32L4XX.
struct erratum_kind {
  const char* veneer_section;
  const char* name_format;  // of veneer n; its return point adds "_r"
  const char* what;         // in messages
  uint32_t branch_kind, veneer_kind;
  char mapping;
  arm_branch_type branch;
};

// Only the ARM kinds are recorded, in keeping with a scan that reads nothing but 'a' spans;
// write_vfp11 aborts on the Thumb kinds.
constexpr erratum_kind VFP11 = {VFP11_VENEERS, "__vfp11_veneer_%x", "VFP11", VFP11_BRANCH_TO_ARM, VFP11_ARM_VENEER,
                                'a', BRANCH_KIND_ARM};
constexpr erratum_kind STM32L4XX = {STM32L4XX_VENEERS, "__stm32l4xx_veneer_%x", "STM32L4XX", STM32L4XX_BRANCH,
                                    STM32L4XX_VENEER, 't', BRANCH_KIND_THUMB};

// "__vfp11_veneer_%x" and its "_r": wide enough for any 32-bit number.
struct veneer_name {
  // The longest case is the 19-character STM32L4XX prefix, eight hex digits, "_r" and the
  // terminator: 30 bytes. Number 26 of VFP11 gives "__vfp11_veneer_1a", with "__vfp11_veneer_1a_r"
  // as its return point.
  char text[48];
  veneer_name(const erratum_kind& k, uint32_t id, bool return_point) {
    int n = std::snprintf(text, sizeof text, k.name_format, id);
    if (return_point && n > 0 && static_cast<size_t>(n) + 2 < sizeof text) std::strcat(text, "_r");
  }
};

// The branch site at an offset of a section and its veneer of the given size: records, symbols and room.
bool record_erratum_veneer(kov_link_info* info, const erratum_kind& k, kov_section* section, uint64_t offset,
                           uint32_t insn, uint64_t veneer_size) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  kov_file* owner = table->glue_owner;
  kov_section* veneers = owner != nullptr ? kov_find_linker_made_section(owner, k.veneer_section) : nullptr;
  elf32_arm_section_data* site_data = elf32_arm_section_data_of(section);
  elf32_arm_section_data* veneer_data = veneers != nullptr ? elf32_arm_section_data_of(veneers) : nullptr;
  // The veneer section must already exist in the glue owner, with its ARM section data, before any
  // scan runs.
  if (site_data == nullptr || veneer_data == nullptr) {
    assertion(__LINE__);
    return false;
  }
  const bool vfp11 = &k == &VFP11;
  // References, so that the updates at the end land in the link table. The count runs across all
  // inputs and doubles as the next veneer's number, which keeps names unique; the byte total is
  // the offset at which the next veneer starts.
  int32_t& fix_count = vfp11 ? table->vfp11_fix_count : table->stm32l4xx_fix_count;
  uint64_t& veneer_bytes = vfp11 ? table->vfp11_veneer_size : table->stm32l4xx_veneer_size;
  const auto id = static_cast<uint32_t>(fix_count);
  const veneer_name name(k, id, false), return_name(k, id, true);
  if (kov_link_lookup_symbol(info->hash, name.text, false, false, false) != nullptr) assertion(__LINE__);
  // An input may define the return point's name itself: the veneer could not come back to its site.
  if (kov_link_lookup_symbol(info->hash, return_name.text, false, false, false) != nullptr) {
    kov_report_error("%pB: cannot create %s veneer: symbol `%s' already exists", section->owner, k.what,
                     return_name.text);
    return false;
  }
  // Each record comes from the pool of the file whose section will list it. The two point at each
  // other, and insn_or_id differs in meaning between them: the displaced instruction in the site
  // record, the veneer's number in the veneer record. Both the writing and the address lookup go
  // through link to reach the other's half.
  auto* site = static_cast<arm_erratum_site*>(kov_pool_zalloc(section->owner, sizeof(arm_erratum_site)));
  auto* veneer = static_cast<arm_erratum_site*>(kov_pool_zalloc(owner, sizeof(arm_erratum_site)));
  if (site == nullptr || veneer == nullptr) return false;
  // The return point is offset + 4 for both errata, as the replaced instruction is four bytes long
  // in ARM code and in wide Thumb code alike.
  if (!add_local_function(info, owner, name.text, veneers, veneer_bytes, k.branch) ||
      !add_local_function(info, owner, return_name.text, section, offset + 4, k.branch))
    return false;
  // Tested before the count goes up, so the mapping symbol is made exactly with veneer 0.
  if (fix_count == 0 && !add_mapping_symbol(info, owner, veneers, k.mapping)) return false;
  *site = {static_cast<arm_erratum_site*>(vfp11 ? site_data->vfp11_errata : site_data->stm32l4xx_errata), UNPLACED,
           veneer, insn, k.branch_kind};
  *veneer = {static_cast<arm_erratum_site*>(vfp11 ? veneer_data->vfp11_errata : veneer_data->stm32l4xx_errata),
             UNPLACED, site, id, k.veneer_kind};
  // New records go to the front, so the lists run from newest to oldest.
  if (vfp11) {
    site_data->vfp11_errata = site, ++site_data->vfp11_erratum_count;
    veneer_data->vfp11_errata = veneer, ++veneer_data->vfp11_erratum_count;
  } else {
    site_data->stm32l4xx_errata = site, ++site_data->stm32l4xx_erratum_count;
    veneer_data->stm32l4xx_errata = veneer, ++veneer_data->stm32l4xx_erratum_count;
  }
  // Section size and running total grow together and only after the symbols took the old total as
  // their value: with 8-byte veneers the first lies at 0 and the second at 8.
  veneers->size += veneer_size;
  veneer_bytes += veneer_size;
  ++fix_count;
  return true;
}

// The contents of a scanned section, read when not cached; freed when the scan of the section ends.
struct section_bytes {
  const uint8_t* contents = nullptr;
  elf_heap_ptr<uint8_t> owned;
  bool read(kov_file* f, kov_section* s) {
    // Cached contents are borrowed: owned stays empty for them, so only a buffer read here is
    // released.
    contents = s->contents;
    if (contents != nullptr) return true;
    uint8_t* bytes = nullptr;
    if (!kov_read_whole_section(f, s, &bytes)) return false;
    owned.reset(bytes);
    contents = bytes;
    return true;
  }
};

// The last span runs to the end of the section, and an entry whose offset lies past the section's
// size is clamped to it, so the scans do not read beyond the buffer.
uint64_t span_end(const elf32_arm_section_data* d, uint32_t k, const kov_section* s) {
  return std::min(k + 1 < d->map_count ? d->map[k + 1].offset : s->size, s->size);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The scans

bool arm_vfp11_erratum_scan(kov_file* input, kov_link_info* info) {
  // Looks for an FMAC or divide-pipeline instruction whose sources are overwritten soon
  // afterwards. State 0 seeks such a candidate; states 1 and 2 test the instructions following it.
  // In vector mode two followers are tested, otherwise just one, as state 1 is skipped. On a hit
  // it is the candidate, not the overwriting instruction, that moves to a veneer.
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr || !is_scanned_input(input, info) || table->vfp11_fix_mode == ARM_VFP11_NONE) return true;
  if (table->vfp11_fix_mode == ARM_VFP11_DEFAULT) assertion(__LINE__);
  const bool vector = table->vfp11_fix_mode == ARM_VFP11_VECTOR;
  for (kov_section* s = input->first_section; s != nullptr; s = s->next) {
    if (!is_scanned_section(s, VFP11_VENEERS)) continue;
    section_bytes bytes;
    if (!bytes.read(input, s)) return false;
    elf32_arm_section_data* d = elf32_arm_section_data_of(s);
    sort_map(d);
    // The pipeline is tracked through one run of ARM code: a hazard never spans two sections (whose order in the
    // output is not that of the input), nor data or Thumb code between two ARM spans.
    int state = 0;
    uint32_t first_insn = 0;
    uint64_t first_offset = 0;
    int first_regs[3] = {};
    int first_count = 0;
    for (uint32_t k = 0; k < d->map_count; ++k) {
      if (d->map[k].kind != 'a') continue;
      // An ARM entry directly after another ARM entry continues the same run, so the state is
      // carried over that border.
      if (k == 0 || d->map[k - 1].kind != 'a') state = 0;
      const uint64_t end = span_end(d, k, s);
      for (uint64_t i = d->map[k].offset; i + 4 <= end; i += 4) {
        const uint32_t insn = input->target->load_data_u32(bytes.contents + i);
        // Cleared for each instruction because the decoder only adds to the mask and may leave the
        // count untouched.
        uint32_t mask = 0;
        int regs[3] = {};
        int count = 0;
        const vfp11_pipe pipe = kov_arm_vfp11_insn_decode(insn, &mask, regs, &count);
        bool veneer = false;
        switch (state) {
          case 0:
            if (pipe == VFP11_FMAC || pipe == VFP11_DS) {
              first_insn = insn;
              first_offset = i;
              std::copy(regs, regs + 3, first_regs);
              first_count = count;
              state = vector ? 1 : 2;
            }
            break;
          case 1:
            // An instruction the classifier does not know cannot hit, but it still uses up one of
            // the followers.
            if (pipe != VFP11_BAD && arm_vfp11_antidependency(mask, first_regs, first_count)) veneer = true;
            else state = 2;
            break;
          default:
            if (pipe != VFP11_BAD && arm_vfp11_antidependency(mask, first_regs, first_count)) {
              veneer = true;
            } else {
              // The next candidate is the instruction after the remembered one.
              state = 0;
              // The loop's own step of 4 then lands on the candidate's successor. In vector mode,
              // a candidate at 0x10 tested against 0x14 and 0x18 without a hit resumes at 0x14;
              // without the step back, a candidate at 0x14 would be missed. The offset may lie in
              // the preceding ARM span of the same run.
              i = first_offset;
            }
            break;
        }
        if (veneer) {
          // Eight bytes hold the moved instruction and the branch back, which is what write_vfp11
          // fills.
          if (!record_erratum_veneer(info, VFP11, s, first_offset, first_insn, 8)) return false;
          state = 0;
        }
      }
    }
  }
  return true;
}

bool arm_stm32l4xx_erratum_scan(kov_file* input, kov_link_info* info) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr || !is_scanned_input(input, info) || table->stm32l4xx_fix_mode == ARM_STM32L4XX_NONE)
    return true;
  // In this mode every multiple load gets a veneer, even a short one; otherwise only loads of more
  // than eight words do.
  const bool every = table->stm32l4xx_fix_mode == ARM_STM32L4XX_ALL;
  const bool little = input->target->data_order == KOV_LITTLE_ENDIAN;
  for (kov_section* s = input->first_section; s != nullptr; s = s->next) {
    if (!is_scanned_section(s, STM32L4XX_VENEERS)) continue;
    section_bytes bytes;
    if (!bytes.read(input, s)) return false;
    elf32_arm_section_data* d = elf32_arm_section_data_of(s);
    sort_map(d);
    // Thumb code is read by halfwords: a wide instruction has its high half first whatever the
    // byte order, so the two halves are joined by the scan instead of being loaded as one word.
    auto half = [&](uint64_t at) {
      const uint8_t* p = bytes.contents + at;
      return little ? uint32_t{p[0]} | uint32_t{p[1]} << 8 : uint32_t{p[0]} << 8 | p[1];
    };
    for (uint32_t k = 0; k < d->map_count; ++k) {
      if (d->map[k].kind != 't') continue;
      const uint64_t end = span_end(d, k, s);
      unsigned it_left = 0;
      for (uint64_t i = d->map[k].offset; i + 2 <= end;) {
        const uint32_t h0 = half(i);
        // The first halfword alone decides the length: top bits 111 with bits 12-11 not both zero
        // mean four bytes. 0xe890 is wide, while 0xe7fe, a short branch, is not.
        const bool wide = (h0 & 0xe000) == 0xe000 && (h0 & 0x1800) != 0;
        bool not_last_in_it = false;
        // Counts this instruction off the block; if any remain, it is not the last one. With two
        // in the block the first leaves 1 and the second leaves 0.
        if (it_left != 0) not_last_in_it = --it_left != 0;
        if (wide && i + 4 <= end) {
          const uint32_t insn = h0 << 16 | half(i + 2);
          uint32_t words = 0;
          uint64_t veneer_size = 16;
          bool load = false;
          // The masks ignore the writeback bit and the base register, and require bit 13 clear, so
          // a list naming SP is not taken. One list bit is one word loaded.
          if ((insn & 0xffd02000) == 0xe8900000 || (insn & 0xffd02000) == 0xe9100000) {  // LDM.W, LDMDB
            load = true;
            words = static_cast<uint32_t>(std::popcount(insn & 0xffff));
          } else if ((insn & 0xfe100f00) == 0xec100b00 || (insn & 0xfe100f00) == 0xec100a00) {  // VLDM
            // The bit pattern also fits single VFP loads; only 2, 3 and 5 are the multiple forms
            // (increment, increment with writeback, decrement with writeback). The low byte is the
            // word count for both precisions.
            const uint32_t puw = ((insn >> 24) & 1) << 2 | ((insn >> 23) & 1) << 1 | ((insn >> 21) & 1);
            load = puw == 2 || puw == 3 || puw == 5;
            words = insn & 0xff;
            // Room for the longest case: 32 words take four partial loads, one subtraction and the
            // branch back, six instructions of four bytes. The core-register forms need at most 14
            // bytes and get 16. write_stm32l4xx derives the same sizes again, so change both
            // together.
            veneer_size = 24;
          }
          if (load && (every || words > 8)) {
            // The replacement is a branch, and the architecture permits a branch in an IT block
            // only as its last instruction. Such a load is reported and gets no record.
            if (not_last_in_it)
              kov_report_error("%pB(%pA+%#x): error: multiple load detected in non-last IT block instruction: "
                               "STM32L4XX veneer cannot be generated; use tzk option -mrestrict-it to generate only "
                               "one instruction per IT block",
                               input, s, static_cast<unsigned>(i));
            else if (!record_erratum_veneer(info, STM32L4XX, s, i, insn, veneer_size))
              return false;
          }
        } else if (!wide && (h0 & 0xff00) == 0xbf00 && (h0 & 0xf) != 0) {
          // IT: the mask's lowest set bit tells how many instructions the block holds.
          it_left = 4 - static_cast<unsigned>(std::countr_zero(h0 & 0xf));
        }
        i += wide ? 4 : 2;
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Addresses after layout

namespace {

// Run after layout, for the inputs with sites and for the glue owner alike: each record fills in
// the address of its partner, so both sides must be visited before either can be written.
void fix_veneer_locations(kov_file* input, kov_link_info* info, const erratum_kind& k) {
  if (elf_output_is_relocatable(info) || elf32_arm_data(input) == nullptr) return;
  const bool vfp11 = &k == &VFP11;
  // The callers below ignore the result. A failed lookup leaves the partner's address at UNPLACED,
  // and placed() then makes the write fail.
  auto address_of = [&](const char* name, uint64_t* out) {
    kov_link_symbol_entry* found = kov_link_lookup_symbol(info->hash, name, false, false, true);
    elf_link_entry* e = found != nullptr ? elf_follow_links(elf_entry(found)) : nullptr;
    if (e == nullptr || (e->base.state != LINK_SYM_DEFINED && e->base.state != LINK_SYM_DEFINED_WEAK) ||
        e->base.u.defined.section == nullptr) {
      kov_report_error("%pB: unable to find %s veneer `%s'", input, k.what, name);
      return false;
    }
    *out = e->base.u.defined.value + output_address(e->base.u.defined.section);
    return true;
  };
  for (kov_section* s = input->first_section; s != nullptr; s = s->next) {
    elf32_arm_section_data* d = elf32_arm_section_data_of(s);
    if (d == nullptr) continue;
    for (auto* r = static_cast<arm_erratum_site*>(vfp11 ? d->vfp11_errata : d->stm32l4xx_errata); r != nullptr;
         r = r->next) {
      const bool branch = vfp11 ? r->kind == VFP11_BRANCH_TO_ARM || r->kind == VFP11_BRANCH_TO_THUMB
                                : r->kind == STM32L4XX_BRANCH;
      const bool veneer = vfp11 ? r->kind == VFP11_ARM_VENEER || r->kind == VFP11_THUMB_VENEER
                                : r->kind == STM32L4XX_VENEER;
      if (branch) {
        // The number is kept in the veneer record, so a site reaches it through its link.
        const veneer_name name(k, r->link->insn_or_id, false);
        address_of(name.text, &r->link->address);
      } else if (veneer) {
        // The name looked up is the return point, so a site record's address ends up as the
        // address after the replaced instruction. The writers subtract 4 to get back to the
        // instruction itself.
        const veneer_name name(k, r->insn_or_id, true);
        address_of(name.text, &r->link->address);
      } else {
        kov_internal_abort(SOURCE, __LINE__,
                           vfp11 ? "kov_elf32_arm_vfp11_fix_veneer_locations"
                                 : "kov_elf32_arm_stm32l4xx_fix_veneer_locations");
      }
    }
  }
}

}  // namespace

void kov_elf32_arm_vfp11_fix_veneer_locations(kov_file* input, kov_link_info* info) {
  fix_veneer_locations(input, info, VFP11);
}

void kov_elf32_arm_stm32l4xx_fix_veneer_locations(kov_file* input, kov_link_info* info) {
  fix_veneer_locations(input, info, STM32L4XX);
}

// ---------------------------------------------------------------------------------------------------------------
// Writing branch sites and veneers

namespace {

// An ARM branch holds 24 signed bits of words, 32 MiB either way; a Thumb B.W reaches 16 MiB
// either way.
constexpr int64_t ARM_B_REACH = int64_t{1} << 25, THUMB_B_REACH = int64_t{1} << 24;

// B.W (T4) with a byte offset from its PC (its address + 4).
uint32_t thumb_b_w(int64_t offset) {
  // The two bits below the sign are stored inverted and combined with it. An offset of 0x100 gives
  // s = 0, j1 = j2 = 1 and a low field of 0x80: 0xf000b880. An offset of -4, a branch to itself,
  // gives 0xf7ffbffe. The caller checks the reach; higher bits are dropped here.
  const auto d = static_cast<uint32_t>(offset);
  const uint32_t s = (d >> 24) & 1, j1 = s ^ (~(d >> 23) & 1), j2 = s ^ (~(d >> 22) & 1);
  return 0xf0009000 | s << 26 | j1 << 13 | j2 << 11 | ((d >> 12) & 0x3ff) << 16 | ((d >> 1) & 0x7ff);
}

// The instructions of one veneer or site, in the output's byte order (a BE8 image's code is turned round after).
struct code_writer {
  kov_file* output;
  kov_section* section;
  uint8_t* contents;
  uint64_t base;    // the section's output address
  uint64_t at;      // offset in the section
  uint64_t limit;   // the end of the room the writer may fill
  // Stays set once raised: room() then refuses everything further, so a sequence can be written
  // without checking each step and judged once at the end.
  bool overflow = false;
  bool room(unsigned width) {
    if (at + width > limit || at + width > section->size) overflow = true;
    return !overflow;
  }
  void arm(uint32_t insn) {
    if (room(4)) output->target->store_data_32(insn, contents + at), at += 4;
  }
  void thumb16(uint32_t insn) {
    if (room(2)) output->target->store_data_16(insn, contents + at), at += 2;
  }
  void thumb32(uint32_t insn) {
    if (!room(4)) return;
    // The high half goes first in either byte order; only the bytes inside each half follow the
    // target.
    output->target->store_data_16(insn >> 16, contents + at);
    output->target->store_data_16(insn & 0xffff, contents + at + 2);
    at += 4;
  }
  uint64_t address() const { return base + at; }
};

// The range of a signed field is uneven: -reach still fits, +reach does not.
bool in_reach(int64_t offset, int64_t reach) { return offset >= -reach && offset < reach; }

bool placed(const arm_erratum_site* r, kov_file* owner, const char* what) {
  if (r->address != UNPLACED && r->link != nullptr && r->link->address != UNPLACED) return true;
  kov_report_error("%pB: error: %s veneer has no address", owner, what);
  return false;
}

bool write_vfp11(kov_file* output, kov_section* s, uint8_t* contents, arm_erratum_site* r) {
  kov_file* owner = s->owner;
  if (!placed(r, owner, "VFP11")) return false;
  const uint64_t base = output_address(s);
  if (r->kind == VFP11_BRANCH_TO_ARM) {
    const uint64_t site = r->address, veneer = r->link->address;
    // An ARM branch counts from its own address + 8, and site is already that address + 4. For an
    // instruction at 0x8000 (site 0x8004) and a veneer at 0x9000 the offset is 0xff8, stored as
    // 0x3fe words.
    const auto offset = static_cast<int64_t>(veneer - site - 4);
    if (!in_reach(offset, ARM_B_REACH)) {
      kov_report_error("%pB: error: VFP11 veneer out of range", owner);
      return false;
    }
    code_writer w{output, s, contents, base, site - 4 - base, site - base};
    // The branch takes over the condition of the instruction it replaces: when the condition
    // fails, execution simply continues at the return point, as it would have after the skipped
    // instruction.
    w.arm((r->insn_or_id & 0xf0000000) | 0x0a000000 | ((static_cast<uint64_t>(offset) >> 2) & 0xffffff));
    if (w.overflow) assertion(__LINE__);
    return !w.overflow;
  }
  if (r->kind == VFP11_ARM_VENEER) {
    const uint64_t veneer = r->address, site = r->link->address;
    // The branch back is the veneer's second word, at veneer + 4, so it counts from veneer + 12.
    // With the addresses above that is 0x8004 - 0x9000 - 12 = -0x1008.
    const auto offset = static_cast<int64_t>(site - veneer - 12);
    if (!in_reach(offset, ARM_B_REACH)) {
      kov_report_error("%pB: error: VFP11 veneer out of range", owner);
      return false;
    }
    code_writer w{output, s, contents, base, veneer - base, veneer - base + 8};
    // Copied unchanged. This works because the scan picks only VFP data-processing instructions,
    // which have no PC-relative operand. The branch after it is unconditional.
    w.arm(r->link->insn_or_id);
    w.arm(0xea000000 | ((static_cast<uint64_t>(offset) >> 2) & 0xffffff));
    if (w.overflow) assertion(__LINE__);
    return !w.overflow;
  }
  kov_internal_abort(SOURCE, __LINE__, "elf32_arm_write_section");
}

int lowest_register(uint32_t list) { return list != 0 ? std::countr_zero(list) : -1; }

// The replacement of a load of more than eight words: the same load in parts of at most eight, then the branch
// back to the site's return point, so that no single instruction loads more than eight words.
bool write_stm32l4xx_veneer(code_writer& w, uint32_t insn, uint64_t return_to, kov_file* owner) {
  auto branch_back = [&] {
    // Measured from the writer's current position, so this must be called after all the loads are
    // written.
    const auto offset = static_cast<int64_t>(return_to - (w.address() + 4));
    if (!in_reach(offset, THUMB_B_REACH)) {
      kov_report_error("%pB: error: cannot create STM32L4XX veneer", owner);
      w.overflow = true;
      return;
    }
    w.thumb32(thumb_b_w(offset));
  };
  // The only two-byte instruction among the loads, which is why a veneer's tail may start at a
  // halfword. The top bit of rd sits apart at bit 7: moving r1 to r8 gives 0x4688.
  auto mov = [&](uint32_t rd, uint32_t rn) { w.thumb16(0x4600 | (rd >> 3) << 7 | rn << 3 | (rd & 7)); };
  auto ldmia = [&](uint32_t wb, uint32_t base, uint32_t list) { w.thumb32(0xe8900000 | wb << 21 | base << 16 | list); };
  auto ldmdb = [&](uint32_t wb, uint32_t base, uint32_t list) { w.thumb32(0xe9100000 | wb << 21 | base << 16 | list); };
  auto sub = [&](uint32_t rd, uint32_t rn, uint32_t imm) { w.thumb32(0xf1a00000 | rd << 8 | rn << 16 | imm); };
  // A form the scan never takes (unpredictable encodings): the veneer cannot be made and the link fails.
  auto unusable = [&](int line) {
    assertion(line);
    w.overflow = true;
  };
  const uint32_t rn = (insn >> 16) & 0xf, wb = (insn >> 21) & 1, list = insn & 0xffff;
  // The list is cut into r0-r6 and r7-r12 with lr and pc, so neither part exceeds eight registers.
  // For r0-r12 that is 7 and 6. Lower registers lie at lower addresses, so the low part is the
  // lower block of memory.
  const uint32_t low = list & 0x007f, high = list & 0xdf80;
  const auto count = static_cast<uint32_t>(std::popcount(list));
  const bool loads_pc = (list & 0x8000) != 0, loads_rn = (list & (1u << rn)) != 0;
  // The lowest register of a part that may serve as the running base, other than the base itself.
  auto other_base = [&](uint32_t part) { return lowest_register(part & 0x1fff & ~(1u << rn)); };
  if ((insn & 0xffd02000) == 0xe8900000) {  // LDM.W
    // Short loads arrive here only when every multiple load is replaced. One that loads pc leaves
    // the veneer by itself and needs no branch.
    if (count <= 8) {
      w.thumb32(insn);
      if (!loads_pc) branch_back();
    } else if ((list & 0x2000) != 0 || (list & 0xc000) == 0xc000 || (wb != 0 && loads_rn)) {
      unusable(__LINE__);
    } else if (wb != 0) {
      // Each half advances the base by its own size, so it ends where the single load would have
      // left it: 28 + 24 = 52 bytes for r0-r12.
      ldmia(1, rn, low);
      ldmia(1, rn, high);
      if (!loads_pc) branch_back();
    } else {
      // Without writeback the original base must survive unless it is itself loaded. The running
      // base is therefore a register of the high part, loaded last: the load gives it its proper
      // value just when it is no longer needed, and nothing else is disturbed.
      int ri = static_cast<int>(rn);
      if ((high & (1u << rn)) == 0) ri = other_base(high);
      if (ri < 0) {
        unusable(__LINE__);
      } else {
        if (static_cast<uint32_t>(ri) != rn) mov(static_cast<uint32_t>(ri), rn);
        ldmia(1, static_cast<uint32_t>(ri), low);
        ldmia(0, static_cast<uint32_t>(ri), high);
        if (!loads_pc) branch_back();
      }
    }
  } else if ((insn & 0xffd02000) == 0xe9100000) {  // LDMDB
    if (count <= 8) {
      w.thumb32(insn);
      branch_back();
    } else if (wb != 0 && loads_rn) {
      unusable(__LINE__);
    } else if (!loads_pc) {
      // Down from the base: the high registers first, then the low ones below them.
      if (wb != 0) {
        // Two descending loads with writeback lower the base by the full size, as the one load
        // did.
        ldmdb(1, rn, high);
        ldmdb(1, rn, low);
      } else {
        // Here the low part is loaded last, so the running base has to come from it.
        int ri = loads_rn && (low & (1u << rn)) != 0 ? static_cast<int>(rn) : other_base(low);
        if (ri < 0) return unusable(__LINE__), false;
        if (static_cast<uint32_t>(ri) != rn) mov(static_cast<uint32_t>(ri), rn);
        ldmdb(1, static_cast<uint32_t>(ri), high);
        ldmdb(0, static_cast<uint32_t>(ri), low);
      }
      branch_back();
    } else {
      // PC is loaded last: go to the lowest address and load upwards.
      int ri = loads_rn && (high & (1u << rn)) != 0 ? static_cast<int>(rn) : other_base(high);
      if (ri < 0) {
        unusable(__LINE__);
      } else if (wb != 0) {
        // The subtraction gives the base its final written-back value, and a copy then walks
        // upwards. With ten registers and a base of 0x2000, loading runs from 0x1fd8 up to 0x2000.
        // The last load sets pc, so no branch back follows.
        sub(rn, rn, 4 * count);
        mov(static_cast<uint32_t>(ri), rn);
        ldmia(1, static_cast<uint32_t>(ri), low);
        ldmia(0, static_cast<uint32_t>(ri), high);
      } else {
        // The start address goes straight into the scratch register, leaving the base as it was.
        sub(static_cast<uint32_t>(ri), rn, 4 * count);
        ldmia(1, static_cast<uint32_t>(ri), low);
        ldmia(0, static_cast<uint32_t>(ri), high);
      }
    }
  } else {  // VLDM
    const uint32_t words = insn & 0xff;
    const uint32_t puw = ((insn >> 24) & 1) << 2 | ((insn >> 23) & 1) << 1 | ((insn >> 21) & 1);
    if (words <= 8) {
      w.thumb32(insn);
      branch_back();
    } else if (puw != 2 && puw != 3 && puw != 5) {
      unusable(__LINE__);
    } else {
      const bool is_double = (insn & 0xf00) == 0xb00;
      // Field and extra bit are joined the same way for both precisions. Eight words are eight
      // singles or four doubles, and either way the register field rises by 4, so adding 8 to this
      // number suits both. Twenty words from d2 start at 4, 12 and 20, which are d2, d6 and d10,
      // in loads of 8, 8 and 4 words.
      const uint32_t first = ((insn >> 12) & 0xf) << 1 | ((insn >> 22) & 1);
      const uint32_t chunks = (words + 7) / 8;
      auto chunk = [&](uint32_t base_word, uint32_t k) {
        const uint32_t n = std::min<uint32_t>(8, words - 8 * k), reg = first + 8 * k;
        // Writeback is set in every partial load, so the base itself moves on to the next part.
        w.thumb32(base_word | 1u << 21 | rn << 16 | n | ((reg >> 1) & 0xf) << 12 | (reg & 1) << 22);
      };
      if (puw == 5) {
        // Decrement before: the highest registers lie just below the base, so they are loaded first.
        for (uint32_t k = chunks; k-- > 0;) chunk(is_double ? 0xed300b00 : 0xed300a00, k);
      } else {
        for (uint32_t k = 0; k < chunks; ++k) chunk(is_double ? 0xec900b00 : 0xec900a00, k);
        // The original form leaves the base alone, so the advance made by the partial loads is
        // taken back: 80 bytes for twenty words.
        if (puw == 2) {
          const uint32_t bytes = 4 * words;
          w.thumb32(0xf1a00000 | rn << 8 | rn << 16 | (bytes & 0xff) | ((bytes >> 8) << 12));
        }
      }
      branch_back();
    }
  }
  return !w.overflow;
}

bool write_stm32l4xx(kov_file* output, kov_section* s, uint8_t* contents, arm_erratum_site* r) {
  kov_file* owner = s->owner;
  if (!placed(r, owner, "STM32L4XX")) return false;
  const uint64_t base = output_address(s);
  if (r->kind == STM32L4XX_BRANCH) {
    const uint64_t site = r->address, veneer = r->link->address;
    // A Thumb branch counts from its address + 4, which is exactly what site holds, so no
    // correction is needed.
    const auto distance = static_cast<int64_t>(veneer - site);
    if (!in_reach(distance, THUMB_B_REACH)) {
      const int64_t excess = distance < -THUMB_B_REACH ? -THUMB_B_REACH - distance : distance - THUMB_B_REACH;
      kov_report_error("%pB(%#llx): error: cannot create STM32L4XX veneer; jump out of range by %lld bytes; cannot "
                       "encode branch instruction",
                       owner, static_cast<unsigned long long>(site - 4), static_cast<long long>(excess));
      return false;
    }
    code_writer w{output, s, contents, base, site - 4 - base, site - base};
    w.thumb32(thumb_b_w(distance));
    if (w.overflow) assertion(__LINE__);
    return !w.overflow;
  }
  if (r->kind == STM32L4XX_VENEER) {
    const uint64_t veneer = r->address, replaced = r->link->address - 4;
    // An early check from the veneer's start; branch_back tests the exact distance from where its
    // branch lands.
    if (!in_reach(static_cast<int64_t>(replaced - veneer), THUMB_B_REACH)) {
      kov_report_error("%pB: error: cannot create STM32L4XX veneer", owner);
      return false;
    }
    const uint32_t insn = r->link->insn_or_id;
    // Must agree with the size the scan reserved: 24 bytes for VFP loads, 16 for the others. It
    // sets the writer's limit and how far the tail is filled.
    const uint64_t size = (insn & 0xfe000000) == 0xec000000 ? 24 : 16;
    code_writer w{output, s, contents, base, veneer - base, veneer - base + size};
    if (!write_stm32l4xx_veneer(w, insn, replaced + 4, owner)) {
      if (w.overflow) kov_report_error("%pB: error: cannot create STM32L4XX veneer", owner);
      return false;
    }
    // The rest of the veneer is never reached: permanently undefined instructions.
    if (w.at % 4 == 2) w.thumb16(0xde00);
    while (w.at + 4 <= w.limit) w.thumb32(0xf7f0a000);
    return !w.overflow;
  }
  kov_internal_abort(SOURCE, __LINE__, "elf32_arm_write_section");
}

}  // namespace

// Writes both lists of one output-bound section, which may hold sites, veneers or neither. The
// addresses must have been filled in before. Each write comes before "&& ok", so one failure does
// not stop the remaining records, and their errors are reported too.
bool arm_write_erratum_veneers(kov_file* output, kov_section* section, uint8_t* contents) {
  elf32_arm_section_data* d = elf32_arm_section_data_of(section);
  if (d == nullptr || contents == nullptr) return true;
  bool ok = true;
  for (auto* r = static_cast<arm_erratum_site*>(d->vfp11_errata); r != nullptr; r = r->next)
    ok = write_vfp11(output, section, contents, r) && ok;
  for (auto* r = static_cast<arm_erratum_site*>(d->stm32l4xx_errata); r != nullptr; r = r->next)
    ok = write_stm32l4xx(output, section, contents, r) && ok;
  return ok;
}
