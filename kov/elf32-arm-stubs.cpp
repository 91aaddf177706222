// ARM long-branch and interworking stubs: the stub templates, stub entries and their sections, the grouping of
// input sections around stub sections, the sizing passes a link driver runs until no stub is added, and the
// building of the stubs' code.
#include "kov/elf-backend.h"
#include "kov/elf32-arm.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The names passed to kov_assertion_failed and kov_internal_abort come from here, so reports
// raised in this unit carry this one label.
constexpr const char* SOURCE = "elf32-arm-stubs";
using namespace arm_reloc;

void assertion(int line) { kov_assertion_failed(SOURCE, line); }
// ELF32 packs both fields in r_info: the low 8 bits are the type, the rest the symbol index. For
// example 0x51c splits into type 0x1c and symbol 5.
uint32_t reloc_type(uint64_t r_info) { return static_cast<uint32_t>(r_info & 0xff); }
uint64_t reloc_symbol(uint64_t r_info) { return r_info >> 8; }
// A section that has no output section yields address 0 instead of a null dereference. Zero can't
// be told from a real address, so code that must know the difference tests output_section itself,
// as find_target does for global symbols.
uint64_t output_address(const kov_section* s) {
  return s->output_section != nullptr ? s->output_section->vma + s->output_offset : 0;
}

// One instruction or data word of a stub template; a relocation type other than R_ARM_NONE is applied there.
enum stub_insn_kind : uint32_t { STUB_THUMB16 = 1, STUB_THUMB32 = 2, STUB_ARM = 3, STUB_DATA = 4 };

// The kind decides both the width and how build_one_stub stores the word: a Thumb-2 instruction is
// written as two halfwords, upper one first, while ARM instructions and data are written as one
// 32-bit unit.
struct stub_insn {
  uint64_t word;
  stub_insn_kind kind;
  uint32_t reloc_type;
  int32_t addend;  // for STUB_THUMB16: non-zero asks for the veneered branch's condition
};

// A 16-bit instruction carries no relocation here, which leaves its addend field free to serve as
// the condition flag.
constexpr stub_insn t16(uint32_t w, int32_t cond = 0) { return {w, STUB_THUMB16, NONE, cond}; }
constexpr stub_insn t32(uint32_t w, uint32_t type = NONE, int32_t a = 0) { return {w, STUB_THUMB32, type, a}; }
constexpr stub_insn arm(uint32_t w, uint32_t type = NONE, int32_t a = 0) { return {w, STUB_ARM, type, a}; }
// The stored word is 0, so the value comes wholly from the relocation; with type NONE the word is
// plain padding.
constexpr stub_insn data(uint32_t type, int32_t a = 0) { return {0, STUB_DATA, type, a}; }

// The templates, from the ARM and Thumb encodings. The Thumb entries that switch to ARM state (BX pc; B .-2) keep
// the ARM code word-aligned after them.
constexpr stub_insn LDR_PC_ABS[] = {arm(0xe51ff004), data(ABS32)};                       // ldr pc, [pc, #-4]
// On ARMv4T a load into pc does not change state, so the address goes through ip and BX, which
// takes the state from bit 0.
constexpr stub_insn V4T_ARM_BX_ABS[] = {arm(0xe59fc000), arm(0xe12fff1c), data(ABS32)};  // ldr ip, [pc]; bx ip
// A Thumb-1 LDR literal reaches only the low registers, so r0 is saved on the stack, used to load
// the address, moved to ip and restored before the jump. The NOP brings the six halfwords to 12
// bytes, which puts the literal on a word boundary: the load at 2 sees pc as 4, plus 8 is 12.
constexpr stub_insn THUMB1_ABS[] = {t16(0xb401), t16(0x4802), t16(0x4684), t16(0xbc01),  // push {r0}; ldr r0, [pc, #8]
                                    t16(0x4760), t16(0xbf00), data(ABS32)};               // mov ip, r0; pop {r0}; bx ip
// BX pc at offset 0 reads pc as offset 4, where the ARM code starts, with bit 0 clear. This holds
// only if the stub itself starts on a word boundary, which the 4-byte alignment of this kind
// demands.
constexpr stub_insn V4T_THUMB_BX_ABS[] = {t16(0x4778), t16(0xe7fd), arm(0xe59fc000), arm(0xe12fff1c), data(ABS32)};
constexpr stub_insn V4T_THUMB_LDR_PC_ABS[] = {t16(0x4778), t16(0xe7fd), arm(0xe51ff004), data(ABS32)};
// No literal is needed, but the target must lie within the range of an ARM B. The addend of -8
// cancels the 8 bytes by which ARM state reads pc ahead of the instruction.
constexpr stub_insn V4T_THUMB_SHORT_B[] = {t16(0x4778), t16(0xe7fd), arm(0xea000000, JUMP24, -8)};
// The addends of the position-independent templates make up for the distance between the literal
// and the pc that the ADD reads. Here the ADD at 4 sees pc as 12 while the literal sits at 8, so
// the literal must hold target - 12, which is REL32 from 8 with an addend of -4.
constexpr stub_insn PIC_ADD_PC[] = {arm(0xe59fc000), arm(0xe08ff00c), data(REL32, -4)};  // add pc, pc, ip
// The ADD at 4 reads pc as 12, which is the very place of the literal, so REL32 needs no addend.
// BX then lets the target be in either state.
constexpr stub_insn PIC_BX[] = {arm(0xe59fc004), arm(0xe08fc00c), arm(0xe12fff1c), data(REL32)};
constexpr stub_insn V4T_THUMB_PIC_BX[] = {t16(0x4778), t16(0xe7fd), arm(0xe59fc004), arm(0xe08fc00c),
                                          arm(0xe12fff1c), data(REL32)};
// The words equal those of PIC_BX; the two are separate rows because each stub kind has its own
// entry in the table.
constexpr stub_insn V4T_ARM_PIC_BX[] = {arm(0xe59fc004), arm(0xe08fc00c), arm(0xe12fff1c), data(REL32)};
constexpr stub_insn V4T_THUMB_PIC_ADD_PC[] = {t16(0x4778), t16(0xe7fd), arm(0xe59fc000), arm(0xe08cf00f),
                                              data(REL32, -4)};
// MOV ip, pc at offset 4 reads 8, and the literal is at 12. REL32 with an addend of 4 gives target
// + 4 - 12, that is target - 8, which the ADD completes to the target.
constexpr stub_insn THUMB1_PIC[] = {t16(0xb401), t16(0x4802), t16(0x46fc), t16(0x4484),  // mov ip, pc; add ip, r0
                                    t16(0xbc01), t16(0x4760), data(REL32, 4)};
constexpr stub_insn TLS_PIC[] = {arm(0xe59f1000), arm(0xe08ff001), data(REL32, -4)};  // ldr r1, [pc]; add pc, pc, r1
constexpr stub_insn V4T_THUMB_TLS_PIC[] = {t16(0x4778), t16(0xe7fd), arm(0xe59f1000), arm(0xe081f00f),
                                           data(REL32, -4)};
// NaCl: the target masked into the sandbox's bundle, the bundle padded with a breakpoint.
constexpr stub_insn NACL_ABS[] = {arm(0xe59fc00c), arm(0xe3ccc13f), arm(0xe12fff1c), arm(0xe320f000),
                                  arm(0xe125be70), data(ABS32), data(NONE), data(NONE)};
// The three words after the breakpoint are the literal and two words of padding, which bring the
// stub to 32 bytes, two whole 16-byte bundles. The ADD at 4 reads pc as 12 and the literal is at
// 20, hence the addend of 8.
constexpr stub_insn NACL_PIC[] = {arm(0xe59fc00c), arm(0xe08cc00f), arm(0xe3ccc13f), arm(0xe12fff1c),
                                  arm(0xe125be70), data(REL32, 8), data(NONE), data(NONE)};
// Here the -4 cancels the 4 bytes by which Thumb state reads pc ahead; the other THM_JUMP24
// entries use it the same way.
constexpr stub_insn CMSE_SG[] = {t32(0xe97fe97f), t32(0xf000b800, THM_JUMP24, -4)};  // sg; b.w
// The conditional branch at 0 has an immediate of 1, so when taken it goes to 0 + 4 + 2 = 6, the
// second B.W, which leads to the real target. When it is not taken, the first B.W at 2 returns to
// the instruction after the original site. The build patches the condition into the first halfword
// and gives the first B.W its own destination.
constexpr stub_insn A8_BCOND[] = {t16(0xd001, 1), t32(0xf000b800, THM_JUMP24, -4), t32(0xf000b800, THM_JUMP24, -4)};
constexpr stub_insn A8_B[] = {t32(0xf000b800, THM_JUMP24, -4)};
// The BL left at the site has already set lr, so the veneer only branches; linking again here
// would lose the return address.
constexpr stub_insn A8_BL[] = {t32(0xf000b800, THM_JUMP24, -4)};
// The site enters this veneer with BLX and arrives in ARM state, which is why the body is an ARM B
// and the kind keeps 4-byte alignment.
constexpr stub_insn A8_BLX[] = {arm(0xea000000, JUMP24, -8)};
// Thumb reads pc as the word-aligned address plus 4, so the literal right after the instruction is
// found only when the stub starts on a word boundary.
constexpr stub_insn THUMB2_LDR_PC_ABS[] = {t32(0xf85ff000), data(ABS32)};  // ldr.w pc, [pc, #-0]
// The address is built from two immediates, so this stub reads no data from the code section. It
// is 10 bytes long and uses two relocations, one for each half of the address.
constexpr stub_insn THUMB2_MOVW_MOVT[] = {t32(0xf2400c00, THM_MOVW_ABS_NC), t32(0xf2c00c00, THM_MOVT_ABS),
                                          t16(0x4760)};

struct stub_definition {
  const stub_insn* insns;
  int count;
};

// The count is taken from the array's type, so a template can grow or shrink without a second
// place to update.
template <size_t N>
constexpr stub_definition def(const stub_insn (&t)[N]) {
  return {t, static_cast<int>(N)};
}

// One row per arm_stub_type, in its order.
constexpr stub_definition stub_definitions[] = {
    {nullptr, 0},          def(LDR_PC_ABS),        def(V4T_ARM_BX_ABS),       def(THUMB1_ABS),
    def(V4T_THUMB_BX_ABS), def(V4T_THUMB_LDR_PC_ABS), def(V4T_THUMB_SHORT_B), def(PIC_ADD_PC),
    def(PIC_BX),           def(V4T_THUMB_PIC_BX),  def(V4T_ARM_PIC_BX),       def(V4T_THUMB_PIC_ADD_PC),
    def(THUMB1_PIC),       def(TLS_PIC),           def(V4T_THUMB_TLS_PIC),    def(NACL_ABS),
    def(NACL_PIC),         def(CMSE_SG),           def(A8_BCOND),             def(A8_B),
    def(A8_BL),            def(A8_BLX),            def(THUMB2_LDR_PC_ABS),    def(THUMB2_MOVW_MOVT),
};
// This catches a missing or extra row, but not two rows swapped: the order still has to be kept by
// hand when a stub kind is added.
static_assert(std::size(stub_definitions) == ARM_STUB_THUMB2_MOVW_MOVT + 1);

constexpr const char* SGSTUBS = ".zul.sgstubs";
constexpr const char* STUB_SUFFIX = ".__stub";

// ARM_STUB_NONE is excluded because its row has no instructions; the upper bound keeps the table
// lookups in range.
bool valid_stub(arm_stub_type kind) { return kind > ARM_STUB_NONE && kind <= ARM_STUB_THUMB2_MOVW_MOVT; }

unsigned insn_size(const stub_insn& i) { return i.kind == STUB_THUMB16 ? 2 : 4; }

}  // namespace

// The name alone is not enough, since an input section could end in the same suffix; the
// linker-created flag set by arm_stub_section_for must be there too. The length test comes first
// so that a short name is never read before its start.
bool arm_is_stub_section(const kov_section* s) {
  const size_t n = std::strlen(s->name), k = std::strlen(STUB_SUFFIX);
  return (s->flags & KOV_SEC_LINKER_CREATED) != 0 && n >= k && std::strcmp(s->name + n - k, STUB_SUFFIX) == 0;
}

// The size is the sum over the template, unrounded: A8_BCOND gives 2 + 4 + 4 = 10, THUMB1_ABS
// gives 6 * 2 + 4 = 16. Either output pointer may be null. For an invalid kind the result is 0 and
// the outputs stay untouched.
int arm_stub_size_and_template(arm_stub_type kind, const void** insns, int* count) {
  if (!valid_stub(kind)) {
    assertion(__LINE__);
    return 0;
  }
  const stub_definition& d = stub_definitions[kind];
  int size = 0;
  for (int i = 0; i < d.count; ++i) {
    switch (d.insns[i].kind) {
      case STUB_THUMB16: size += 2; break;
      case STUB_THUMB32:
      case STUB_ARM:
      case STUB_DATA: size += 4; break;
      default: assertion(__LINE__); return 0;
    }
  }
  if (insns != nullptr) *insns = d.insns;
  if (count != nullptr) *count = d.count;
  return size;
}

// Writes at most the smaller of count and the template's length, and leaves the remaining elements
// as they were. The kinds go out as plain integers because stub_insn_kind is private to this unit.
void arm_stub_template_kinds(arm_stub_type kind, uint32_t* kinds, int count) {
  if (!valid_stub(kind)) return;
  const stub_definition& d = stub_definitions[kind];
  for (int i = 0; i < count && i < d.count; ++i) kinds[i] = d.insns[i].kind;
}

// The value 2 has a second use: build_one_stub takes it as the mark of the stubs that are placed
// in the second walk. Another kind with 2-byte alignment would therefore be built only when the
// Cortex-A8 fix is on.
unsigned arm_stub_required_alignment(arm_stub_type kind) {
  if (!valid_stub(kind)) kov_internal_abort(SOURCE, __LINE__, "arm_stub_required_alignment");
  switch (kind) {
    case ARM_STUB_A8_BCOND:
    case ARM_STUB_A8_B:
    case ARM_STUB_A8_BL: return 2;
    case ARM_STUB_NACL_ABS:
    case ARM_STUB_NACL_PIC: return 16;
    default: return 4;
  }
}

// A claimed symbol is moved onto its stub during the build. ARM_STUB_NONE is accepted and gives
// false; only a kind past the last one aborts.
bool arm_stub_sym_claimed(arm_stub_type kind) {
  if (kind > ARM_STUB_THUMB2_MOVW_MOVT) kov_internal_abort(SOURCE, __LINE__, "arm_stub_sym_claimed");
  return kind == ARM_STUB_CMSE_SG;
}

bool arm_dedicated_stub_output_section_required(arm_stub_type kind) {
  if (kind > ARM_STUB_THUMB2_MOVW_MOVT)
    kov_internal_abort(SOURCE, __LINE__, "arm_dedicated_stub_output_section_required");
  return kind == ARM_STUB_CMSE_SG;
}

// ---------------------------------------------------------------------------------------------------------------
// Grouping: which stub section serves which input section

int arm_prepare_stub_grouping(kov_file* output, kov_link_info* info) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr) return 0;
  uint32_t top_id = 0, files = 0;
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next, ++files)
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) top_id = std::max(top_id, s->id);
  table->input_file_count = files;
  table->top_section_id = top_id;
  std::free(table->stub_groups);
  // The array is indexed directly by section id, so it needs top_id + 1 elements. Zeroing matters:
  // a null stub_section is how arm_stub_section_for knows that it must create one.
  table->stub_groups = static_cast<arm_stub_group*>(std::calloc(size_t{top_id} + 1, sizeof(arm_stub_group)));
  if (table->stub_groups == nullptr) return -1;
  uint32_t top_index = 0;
  for (kov_section* s = output->first_section; s != nullptr; s = s->next) top_index = std::max(top_index, s->index);
  table->top_output_index = top_index;
  std::free(table->input_lists);
  table->input_lists = static_cast<kov_section**>(std::malloc((size_t{top_index} + 1) * sizeof(kov_section*)));
  if (table->input_lists == nullptr) return -1;
  // The absolute section marks an output section of no interest: only code gets stubs.
  for (uint32_t i = 0; i <= top_index; ++i) table->input_lists[i] = &kov_absolute_section;
  // Null is the empty list, which opens an output section for collection, while the
  // absolute-section marker keeps it closed. Indexes that belong to no output section keep the
  // marker as well.
  for (kov_section* s = output->first_section; s != nullptr; s = s->next)
    if ((s->flags & KOV_SEC_CODE) != 0) table->input_lists[s->index] = nullptr;
  return 1;
}

// Sections must be added in rising output offset: group_sections reverses the list once and then
// measures distances on the assumption that the offsets ascend.
void arm_add_input_section_to_group_list(kov_link_info* info, kov_section* section) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr || table->input_lists == nullptr || table->stub_groups == nullptr ||
      section->output_section == nullptr || section->id > table->top_section_id)
    return;
  const uint32_t index = section->output_section->index;
  if (index > table->top_output_index || table->input_lists[index] == &kov_absolute_section ||
      (section->flags & KOV_SEC_CODE) == 0)
    return;
  // Pushed on the front: the list runs backwards until grouping turns it round.
  table->stub_groups[section->id].group_section = table->input_lists[index];
  table->input_lists[index] = section;
}

namespace {

// Groups each output section's code sections so that a stub section after a group's last section stays within
// branch reach of every branch of the group (and, unless stubs go always after, of the sections that follow).
void group_sections(elf32_arm_link_table* table, uint64_t group_size, bool stubs_always_after) {
  auto end_of = [](const kov_section* s) { return s->output_offset + s->size; };
  std::vector<kov_section*> order;
  for (uint32_t i = 0; i <= table->top_output_index && table->input_lists != nullptr; ++i) {
    if (table->input_lists[i] == &kov_absolute_section) continue;
    order.clear();
    // The whole chain is copied out before any group is assigned, because the assignment below
    // overwrites the same field that links the list.
    for (kov_section* s = table->input_lists[i]; s != nullptr; s = table->stub_groups[s->id].group_section)
      order.push_back(s);
    std::reverse(order.begin(), order.end());
    for (size_t first = 0; first < order.size();) {
      // A group always takes its first section, even one larger than group_size, so the outer loop
      // advances on each turn. Take a size of 0x1000 and sections ending at 0x600, 0xc00 and
      // 0x1400, the first one at 0: the second fits and the third does not, so last is the second
      // section.
      size_t last = first;
      while (last + 1 < order.size() && end_of(order[last + 1]) - order[first]->output_offset < group_size) ++last;
      size_t next = last + 1;
      // Sections after the stubs can branch backwards to them, so the reach is measured again from
      // the end of last. In the example above the third section ends 0x1400 - 0xc00 = 0x800 past
      // it and joins the group too.
      if (!stubs_always_after)
        while (next < order.size() && end_of(order[next]) - end_of(order[last]) < group_size) ++next;
      for (size_t k = first; k < next; ++k) table->stub_groups[order[k]->id].group_section = order[last];
      first = next;
    }
  }
  // The lists are used up here: the links are gone from group_section, and a null input_lists
  // makes later additions do nothing until the grouping is prepared again.
  std::free(table->input_lists);
  table->input_lists = nullptr;
}

}  // namespace

// Finds the stub section for a kind and creates it on first need. Secure-gateway stubs share one
// section in a dedicated output section and do not use the section argument, which may then be
// null; other kinds use the group of the given section. Null means failure, and only the missing
// veneers output section is reported by message.
kov_section* arm_stub_section_for(kov_section** group_out, kov_section* section, elf32_arm_link_table* table,
                                  arm_stub_type kind) {
  kov_section* group = nullptr;
  kov_section* stub_section = nullptr;
  kov_section* out = nullptr;
  // The alignment is a power of two: 3 asks for 8 bytes, 4 for NaCl's 16-byte bundles and 5 for
  // the 32 bytes of the secure-gateway section.
  unsigned alignment_power = 3;
  if (arm_dedicated_stub_output_section_required(kind)) {
    out = kov_find_section_by_name(table->output_file, SGSTUBS);
    if (out == nullptr) {
      kov_report_error("no address assigned to the veneers output section %s", SGSTUBS);
      return nullptr;
    }
    // group stays null on this path, and the code below relies on that to choose the name, the
    // place to remember the new section and the group returned.
    stub_section = table->cmse_stub_section;
    alignment_power = 5;
  } else {
    if (table->stub_groups == nullptr || section->id > table->top_section_id) {
      assertion(__LINE__);
      return nullptr;
    }
    group = table->stub_groups[section->id].group_section;
    if (group == nullptr || group->id > table->top_section_id) {
      assertion(__LINE__);
      return nullptr;
    }
    // The section's own slot is a cache that is filled at the end of this function. If it is
    // empty, the slot of the group's last section is the one that counts, so all members of a
    // group end up sharing a single stub section.
    stub_section = table->stub_groups[section->id].stub_section;
    if (stub_section == nullptr) stub_section = table->stub_groups[group->id].stub_section;
    out = group->output_section;
    if (table->root.target_os == ELF_OS_NACL) alignment_power = 4;
  }
  if (stub_section == nullptr) {
    if (table->make_stub_section == nullptr || out == nullptr) return nullptr;
    // A group whose last section is .text gets .text.__stub, the form that arm_is_stub_section
    // recognises.
    const char* base = group != nullptr ? group->name : SGSTUBS;
    std::string name = std::string(base) + STUB_SUFFIX;
    // The add-section callback keeps the name: it lives in the stub file's pool.
    auto* kept = static_cast<char*>(kov_pool_alloc(table->stub_file, name.size() + 1));
    if (kept == nullptr) return nullptr;
    std::memcpy(kept, name.c_str(), name.size() + 1);
    stub_section = table->make_stub_section(kept, out, group, alignment_power);
    if (stub_section == nullptr) return nullptr;
    // The sizing gives it its size; the building, its contents.
    stub_section->flags |= KOV_SEC_LINKER_CREATED;
    out->flags |= KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_RELOC | KOV_SEC_READONLY | KOV_SEC_CODE |
                  KOV_SEC_HAS_CONTENTS | KOV_SEC_IN_MEMORY | KOV_SEC_KEEP;
    if (group != nullptr) table->stub_groups[group->id].stub_section = stub_section;
    else table->cmse_stub_section = stub_section;
  }
  if (group != nullptr) table->stub_groups[section->id].stub_section = stub_section;
  if (group_out != nullptr) *group_out = group;
  return stub_section;
}

// Returns the stub for one branch, making it if no stub of that name exists. created tells the
// sizing whether another pass is due. A secure-gateway stub is keyed by symbol_name and needs
// neither reloc nor section; any other kind needs both, because its key is built from them.
arm_stub_entry* arm_make_stub_entry(elf32_arm_link_table* table, arm_stub_type kind, kov_section* section,
                                    const elf_reloc_record* reloc, kov_section* symbol_section,
                                    elf32_arm_link_entry* entry, const char* symbol_name, uint64_t symbol_value,
                                    arm_branch_type branch_type, bool* created) {
  *created = false;
  if (kind == ARM_STUB_NONE) {
    assertion(__LINE__);
    return nullptr;
  }
  elf_heap_ptr<char> built;
  const char* name = symbol_name;
  if (kind != ARM_STUB_CMSE_SG) {
    if (reloc == nullptr || section == nullptr) {
      assertion(__LINE__);
      return nullptr;
    }
    built.reset(arm_build_stub_name(section, symbol_section, entry, reloc, kind, table));
    if (built == nullptr) return nullptr;
    name = built.get();
  }
  auto* stub = reinterpret_cast<arm_stub_entry*>(kov_hash_find(&table->stub_table, name, false, false));
  // An existing stub is shared by the branches that yield the same name. Only its destination
  // value is refreshed, and created stays false, so finding it again does not keep the sizing loop
  // running.
  if (stub != nullptr) {
    stub->dest_value = symbol_value;
    return stub;
  }
  kov_section* group = nullptr;
  // The section is obtained before the entry is created, so a failure here leaves no entry without
  // a section in the table, where the later walks would meet it.
  kov_section* stub_section = arm_stub_section_for(&group, section, table, kind);
  if (stub_section == nullptr) return nullptr;
  stub = reinterpret_cast<arm_stub_entry*>(kov_hash_find(&table->stub_table, name, true, true));
  if (stub == nullptr) {
    kov_report_error("%pB: cannot create stub entry %s", section != nullptr ? section->owner : stub_section->owner,
                     name);
    return nullptr;
  }
  stub->stub_section = stub_section;
  // -1 means not placed yet. size_one_stub counts only such stubs into their section, and
  // build_one_stub assigns the position; a stub that comes with a fixed position keeps it.
  stub->stub_position = -1;
  stub->group_section = group;
  stub->dest_value = symbol_value;
  stub->dest_section = symbol_section;
  stub->kind = kind;
  stub->symbol_entry = entry;
  stub->dest_branch_type = branch_type;
  if (kind == ARM_STUB_CMSE_SG) {
    stub->emitted_name = stub->root.key;
  } else {
    // The stub's own symbol tells what it does: an entry from the other state, or a long branch.
    const uint32_t t = reloc_type(reloc->r_info);
    const char* format = "__%s_veneer";
    if ((t == THM_CALL || t == THM_JUMP24 || t == THM_JUMP19) && branch_type == BRANCH_KIND_ARM)
      format = "__%s_from_thumb";
    else if ((t == CALL || t == JUMP24) && branch_type == BRANCH_KIND_THUMB)
      format = "__%s_from_arm";
    const char* target = symbol_name != nullptr ? symbol_name : "unnamed";
    // The first snprintf only measures; the text is then written into the stub file's pool, so
    // nothing here has to free it.
    const int n = std::snprintf(nullptr, 0, format, target);
    auto* text = n >= 0 ? static_cast<char*>(kov_pool_alloc(table->stub_file, static_cast<uint64_t>(n) + 1)) : nullptr;
    if (text == nullptr) return nullptr;
    std::snprintf(text, static_cast<size_t>(n) + 1, format, target);
    stub->emitted_name = text;
  }
  *created = true;
  return stub;
}

// ---------------------------------------------------------------------------------------------------------------
// Sizing

namespace {

bool is_branch_type(uint32_t t) {
  return t == CALL || t == THM_CALL || t == JUMP24 || t == THM_JUMP19 || t == THM_XPC22 || t == THM_JUMP24 ||
         t == PLT32;
}

// Cortex-A8 erratum: a 32-bit Thumb-2 branch whose first halfword ends a 4 KiB page, aimed inside that page and
// after a 32-bit non-branch instruction, may be mispredicted. Such a branch is sent to a veneer on another page.
struct a8_reloc {
  uint64_t from;  // the branch's output address
  uint64_t destination;
  uint32_t type;
  arm_branch_type branch;
  const char* symbol_name;
  // A long-branch stub or glue moves the branch already, or the branch has no target for the sizing (a call to an
  // undefined weak function, which its relocation turns into a no-op): either way the site needs no veneer.
  bool has_other_stub;
  elf32_arm_link_entry* entry;
};

// The relocations are cleared for each file while the counts span a whole pass. fix_count also
// serves as the index of the next slot in the fix list, which ties a fix to the order in which its
// site is found.
struct a8_state {
  std::vector<a8_reloc> relocs;  // of the file being scanned, by address
  uint32_t fix_count = 0;        // the fixes of this pass so far
  uint32_t previous_count = 0;   // the fixes of the pass before
};

}  // namespace

// One site the erratum scan moves to a veneer; kept across sizing passes (its stub name stays while its site does).
struct arm_a8_fix {
  kov_file* input;
  kov_section* section;
  uint32_t offset;
  // Kept relative to the section so that it can serve as the stub's dest_value next to
  // dest_section. A target before the section wraps in unsigned arithmetic and comes out right
  // when the section's address is added back.
  uint64_t target_offset;  // the branch target less the section's output address
  uint32_t veneered_insn;  // upper halfword << 16 | lower halfword
  // Owned by the fix and allocated with malloc; it is null when that allocation failed, which
  // arm_stubs_size reports once the passes are over.
  char* stub_name;
  arm_stub_type kind;
  arm_branch_type branch;
};

struct arm_a8_fixes {
  std::vector<arm_a8_fix> fixes;
};

// Releases the names before the list, then clears the pointer and the count, so a second call does
// nothing.
void arm_free_a8_fixes(elf32_arm_link_table* table) {
  auto* f = static_cast<arm_a8_fixes*>(table->cortex_a8_fixes);
  if (f == nullptr) return;
  for (arm_a8_fix& fix : f->fixes) std::free(fix.stub_name);
  delete f;
  table->cortex_a8_fixes = nullptr;
  table->cortex_a8_fix_count = 0;
}

namespace {

// Creates the list on first use; the table holds it afterwards, until arm_free_a8_fixes is called.
arm_a8_fixes& a8_fixes(elf32_arm_link_table* table) {
  if (table->cortex_a8_fixes == nullptr) table->cortex_a8_fixes = new arm_a8_fixes;
  return *static_cast<arm_a8_fixes*>(table->cortex_a8_fixes);
}

int arm_a8_reloc_order(const a8_reloc& a, const a8_reloc& b) { return a.from < b.from ? -1 : a.from > b.from ? 1 : 0; }

// Where a branch goes, as the sizing sees it.
struct branch_target {
  kov_section* section = nullptr;
  uint64_t value = 0;        // in the section
  uint64_t destination = 0;  // the output address, with the relocation's addend
  uint64_t symbol_address = 0;  // the output address of the symbol (or of its PLT entry) itself
  elf32_arm_link_entry* entry = nullptr;
  unsigned type = 0;
  arm_branch_type branch = BRANCH_KIND_ARM;
  const char* name = nullptr;
};

enum class target_result { found, skip, fail };

// Reserved indexes other than these three have no section and give null, which find_target turns
// into a skipped branch.
kov_section* local_symbol_section(kov_file* f, const elf_symbol_record& sym) {
  switch (sym.st_shndx) {
    case elf::SHN_UNDEF: return &kov_undefined_section;
    case elf::SHN_ABS: return &kov_absolute_section;
    case elf::SHN_COMMON: return &kov_common_section;
    default: return sym.st_shndx < elf::SHN_LORESERVE ? elf_section_for_index(f, sym.st_shndx) : nullptr;
  }
}

// Resolves a branch's symbol to a section, a value and an output address. Skip means that the
// sizing can make no stub for the branch, and fail ends the link step. A local symbol is found in
// locals, a global one in the file's entry array, which starts after the locals.
target_result find_target(elf32_arm_link_table* table, kov_file* f, const elf_symbol_record* locals,
                          uint64_t local_count, const elf_reloc_record& r, branch_target* t) {
  const uint64_t index = reloc_symbol(r.r_info);
  if (index < local_count) {
    const elf_symbol_record& sym = locals[index];
    t->section = local_symbol_section(f, sym);
    if (t->section == nullptr) return target_result::skip;
    t->type = elf::st_type(sym.st_info);
    // For a section symbol the section's start is taken and st_value is disregarded; the addend
    // then selects the place within the section.
    t->value = t->type == elf::STT_SECTION ? 0 : sym.st_value;
    t->symbol_address = t->value + output_address(t->section);
    t->destination = t->symbol_address + static_cast<uint64_t>(r.r_addend);
    t->branch = static_cast<arm_branch_type>(sym.st_target_internal & 3);
    t->name = elf_symbol_name_of(f, &elf_data(f)->symtab_header, &sym, t->section);
    return target_result::found;
  }
  elf_link_entry** entries = elf_data(f)->symbol_entries;
  const elf_section_header* symtab = &elf_data(f)->symtab_header;
  const uint64_t count = symtab->sh_entsize != 0 ? symtab->sh_size / symtab->sh_entsize : 0;
  if (entries == nullptr || index >= count) return target_result::skip;
  elf_link_entry* h = elf_follow_links(entries[index - local_count]);
  if (h == nullptr) return target_result::skip;
  t->entry = arm_entry(h);
  t->type = h->type;
  t->branch = static_cast<arm_branch_type>(h->target_internal & 3);
  t->name = elf_entry_name(h);
  kov_section* plt = t->entry->in_iplt ? table->root.ifunc_plt_section : table->root.plt_section;
  // A PLT entry wins over the symbol's own definition, because the call will go through it. Its
  // address is used without the addend, and the symbol may even be undefined.
  const bool via_plt = plt != nullptr && h->plt != -1;
  if (elf_entry_is_defined(h) || elf_entry_is_undefined(h)) {
    if (via_plt) {
      t->section = plt;
      t->value = static_cast<uint64_t>(h->plt);
      t->destination = t->symbol_address = output_address(plt) + t->value;
      return target_result::found;
    }
    if (elf_entry_is_undefined(h)) return target_result::skip;
    t->section = h->base.u.defined.section;
    t->value = h->base.u.defined.value;
    if (t->section == nullptr || t->section->output_section == nullptr) return target_result::skip;
    t->symbol_address = t->value + output_address(t->section);
    t->destination = t->symbol_address + static_cast<uint64_t>(r.r_addend);
    return target_result::found;
  }
  kov_set_error(KOV_ERR_BAD_VALUE);
  return target_result::fail;
}

// A TLS descriptor call the relocation keeps (a shared output, or an undefined weak symbol, with a descriptor for
// the symbol) goes to the PLT's TLS call trampoline: the same destination as the relocation engine gives it, so
// that sizing and relocation agree on the stub.
target_result find_tls_call_target(elf32_arm_link_table* table, kov_link_info* info, kov_file* f,
                                   uint64_t local_count, const elf_reloc_record& r, branch_target* t) {
  const uint64_t index = reloc_symbol(r.r_info);
  uint8_t kind = ARM_GOT_UNKNOWN;
  bool weak = false;
  if (index < local_count) {
    elf32_arm_file_data* d = elf32_arm_data(f);
    if (d != nullptr && d->local_tls_kinds != nullptr && index < d->local_symbol_count) kind = d->local_tls_kinds[index];
  } else {
    elf_link_entry** entries = elf_data(f)->symbol_entries;
    const elf_section_header* symtab = &elf_data(f)->symtab_header;
    const uint64_t count = symtab->sh_entsize != 0 ? symtab->sh_size / symtab->sh_entsize : 0;
    elf_link_entry* h = entries != nullptr && index < count ? elf_follow_links(entries[index - local_count]) : nullptr;
    if (h == nullptr) return target_result::skip;
    kind = arm_entry(h)->got_kind;
    weak = h->base.state == LINK_SYM_UNDEFINED_WEAK;
    t->name = elf_entry_name(h);
  }
  // A call in a non-shared output to a symbol that is not undefined weak is skipped here, as is
  // one without a descriptor.
  if ((!elf_output_is_shared(info) && !weak) || (kind & ARM_GOT_TLS_GDESC) == 0) return target_result::skip;
  kov_section* plt = table->root.plt_section;
  if (plt == nullptr) return target_result::skip;
  if (table->tls_trampoline_offset == 0) assertion(__LINE__);
  t->section = plt;
  t->value = table->tls_trampoline_offset;
  t->destination = t->symbol_address = output_address(plt) + table->tls_trampoline_offset;
  t->type = elf::STT_FUNC;
  t->branch = BRANCH_KIND_ARM;
  return target_result::found;
}

// Adds the stubs one section's branches need; false on a failure.
bool add_section_stubs(elf32_arm_link_table* table, kov_link_info* info, kov_file* f, kov_section* s,
                       const elf_symbol_record* locals, uint64_t local_count, a8_state* a8, bool* changed) {
  elf_reloc_record* relocs = elf_link_load_relocs(f, s, nullptr, nullptr, info->keep_memory);
  if (relocs == nullptr) return false;
  // The relocations may be the section's cached copy, which must outlive this call. The guard
  // frees the array only when it is not that copy, on each of the ways out of the loop.
  struct release {
    kov_section* s;
    elf_reloc_record* r;
    ~release() {
      if (r != elf_section_data(s)->cached_relocs) std::free(r);
    }
  } guard{s, relocs};
  for (uint32_t k = 0; k < s->reloc_count; ++k) {
    const elf_reloc_record& r = relocs[k];
    const uint32_t type = reloc_type(r.r_info);
    const bool tls_call = type == TLS_CALL || type == THM_TLS_CALL;
    if (!is_branch_type(type) && !tls_call) continue;
    // A Thumb branch whose first halfword ends a page is recorded for the Cortex-A8 scan.
    const uint64_t place = output_address(s) + r.r_offset;
    // The three ARM-state types are ruled out, since the scan deals with Thumb branches. At 0xffe
    // within a page, a 4-byte branch has its second halfword on the next page.
    const bool a8_site = a8 != nullptr && type != CALL && type != JUMP24 && type != PLT32 && (place & 0xfff) == 0xffe;
    branch_target t;
    switch (tls_call ? find_tls_call_target(table, info, f, local_count, r, &t)
                     : find_target(table, f, locals, local_count, r, &t)) {
      case target_result::skip:
        if (a8_site) a8->relocs.push_back({place, 0, type, BRANCH_KIND_ARM, nullptr, true, nullptr});
        continue;
      case target_result::fail: return false;
      case target_result::found: break;
    }
    // A copy is passed by address to arm_choose_stub_type, so the stub and the scan's record use
    // the branch kind as it stands after that call.
    arm_branch_type branch = t.branch;
    arm_stub_type kind = arm_choose_stub_type(info, s, &r, t.type, &branch, t.entry, t.destination, t.section, f,
                                              t.name);
    // The veneer of a site goes where its branch goes: to the symbol (the addend of a RELA branch holds the PC's
    // bias, which the veneer's own branch has).
    if (a8_site) a8->relocs.push_back({place, t.symbol_address, type, branch, t.name, kind != ARM_STUB_NONE, t.entry});
    if (kind == ARM_STUB_NONE) continue;
    bool created = false;
    if (arm_make_stub_entry(table, kind, s, &r, t.section, t.entry, t.name, t.value, branch, &created) == nullptr)
      return false;
    if (created) *changed = true;
  }
  return true;
}

bool scan_a8_file(elf32_arm_link_table* table, kov_link_info* info, kov_file* f, a8_state& a8, bool* changed);

// The relocations of all the file's sections are gathered first and the erratum scan runs after
// them, because a candidate branch needs to know whether it already has a long-branch stub.
bool scan_input(elf32_arm_link_table* table, kov_link_info* info, kov_file* f, a8_state* a8, bool* changed) {
  if (a8 != nullptr) a8->relocs.clear();
  const elf_section_header* symtab = &elf_data(f)->symtab_header;
  const uint64_t local_count = symtab->sh_info;
  elf_heap_ptr<elf_symbol_record> locals;
  for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
    if ((s->flags & KOV_SEC_RELOC) == 0 || s->reloc_count == 0 || (s->flags & KOV_SEC_CODE) == 0 ||
        s->output_section == nullptr || s->output_section->owner != table->output_file ||
        kov_is_discarded_section(s))
      continue;
    // The local symbols are read when the first section that needs them turns up, and then shared
    // by the remaining sections of the file.
    if (locals == nullptr) {
      locals.reset(kov_elf_get_elf_syms(f, symtab, local_count, 0, nullptr, nullptr, nullptr));
      if (locals == nullptr) return false;
    }
    if (!add_section_stubs(table, info, f, s, locals.get(), local_count, a8, changed)) return false;
  }
  if (a8 == nullptr) return true;
  // a8_candidate looks up sites by binary search, so the records must be sorted by address; they
  // were gathered section by section.
  std::sort(a8->relocs.begin(), a8->relocs.end(),
            [](const a8_reloc& a, const a8_reloc& b) { return arm_a8_reloc_order(a, b) < 0; });
  return scan_a8_file(table, info, f, *a8, changed);
}

// The fix of one candidate branch at offset i of a section (base its output address), when its target lies in
// its own page.
void a8_candidate(elf32_arm_link_table* table, a8_state& a8, kov_file* f, kov_section* s, uint64_t base, uint64_t i,
                  uint32_t insn, bool* changed) {
  const uint32_t m = insn & 0xf800d000;
  const bool is_b = m == 0xf0009000, is_bl = m == 0xf000d000, is_blx = m == 0xf000c000;
  const a8_reloc* found = nullptr;
  const uint64_t from = base + i;
  auto at = std::lower_bound(a8.relocs.begin(), a8.relocs.end(), from,
                             [](const a8_reloc& r, uint64_t v) { return r.from < v; });
  bool force_arm = false, force_thumb = false, use_plt = false;
  // With a relocation at the site the bits in the instruction do not yet tell the target, so the
  // record supplies it. Without one, the offset decoded from the instruction is the final one.
  if (at != a8.relocs.end() && at->from == from) {
    found = &*at;
    if (found->symbol_name != nullptr) {
      // A symbol of this name is the interworking glue for calls from Thumb; if it exists, the
      // branch is treated as already moved elsewhere and gets no veneer.
      std::string glue = std::string("__") + found->symbol_name + "_from_thumb";
      if (kov_link_lookup_symbol(&table->root.base, glue.c_str(), false, false, true) != nullptr)
        at->has_other_stub = true;
    }
    use_plt = table->root.plt_section != nullptr && found->entry != nullptr && found->entry->root.plt != -1;
    if (found->type == THM_CALL) {
      if (found->branch == BRANCH_KIND_ARM || use_plt) force_arm = true;
      else force_thumb = true;
    }
  }
  if (found != nullptr && found->has_other_stub) return;
  int64_t offset;
  arm_stub_type kind;
  if (!is_b && !is_bl && !is_blx) {
    // B<cond>.W: S:J2:J1:imm6:imm11:0
    uint64_t v = (insn & 0x7ff) << 1 | ((insn >> 16) & 0x3f) << 12 | ((insn >> 13) & 1) << 18 |
                 ((insn >> 11) & 1) << 19 | ((insn >> 26) & 1) << 20;
    // The shifts sign-extend a 21-bit offset: bit 20 moves to bit 63 and returns with its sign
    // spread over the upper bits.
    offset = static_cast<int64_t>(v << 43) >> 43;
    kind = ARM_STUB_A8_BCOND;
  } else {
    const uint32_t sign = (insn >> 26) & 1;
    const uint32_t i1 = ~(((insn >> 13) & 1) ^ sign) & 1, i2 = ~(((insn >> 11) & 1) ^ sign) & 1;
    uint64_t v = (insn & 0x7ff) << 1 | ((insn >> 16) & 0x3ff) << 12 | uint64_t{i2} << 22 | uint64_t{i1} << 23 |
                 uint64_t{sign} << 24;
    offset = static_cast<int64_t>(v << 39) >> 39;
    if (is_blx) offset &= ~int64_t{3};
    kind = is_blx ? ARM_STUB_A8_BLX : is_bl ? ARM_STUB_A8_BL : ARM_STUB_A8_B;
  }
  uint64_t pc = base + i + 4;
  // The relocation may still turn a BL into a BLX or the reverse, so the veneer is chosen for the
  // instruction the site will finally need, not for the one that stands there now.
  if (table->blx_allowed != 0 && force_arm && kind == ARM_STUB_A8_BL) kind = ARM_STUB_A8_BLX;
  else if (force_thumb && kind == ARM_STUB_A8_BLX) kind = ARM_STUB_A8_BL;
  // BLX counts from the word-aligned pc. A site at 0x8ffe has pc 0x9002, which becomes 0x9000.
  if (kind == ARM_STUB_A8_BLX) pc &= ~uint64_t{3};
  if (found != nullptr) offset = static_cast<int64_t>(found->destination - pc);
  // A branch that stays in Thumb state is aimed 4 bytes before the PLT entry's own address; one
  // that becomes BLX goes to the entry itself.
  if (kind != ARM_STUB_A8_BLX && use_plt) offset -= 4;
  const uint64_t target = pc + static_cast<uint64_t>(offset);
  // Only a target in the page that holds the branch's first halfword matters. For a site at 0x8ffe
  // that is 0x8000 to 0x8fff; anything else returns without using up a fix slot.
  if ((from & ~uint64_t{0xfff}) != (target & ~uint64_t{0xfff})) return;
  std::vector<arm_a8_fix>& fixes = a8_fixes(table).fixes;
  const uint32_t n = a8.fix_count++;
  // The n-th fix of this pass is compared with the n-th of the last one. A different site replaces
  // the slot, renames it and asks for another pass, since the layout moved while the sites were
  // being found.
  if (n < fixes.size() && fixes[n].section == s && fixes[n].offset == i) {
    // The same site as in the pass before: its stub keeps its name.
  } else {
    if (n < fixes.size()) {
      std::free(fixes[n].stub_name);
    } else {
      fixes.push_back({});
    }
    *changed = true;
    // The section id and offset identify the site, both in hexadecimal: id 0x2a and offset 0xffe
    // give 2a:ffe.
    const int length = std::snprintf(nullptr, 0, "%x:%" PRIx64, s->id, i);
    fixes[n].stub_name = length >= 0 ? static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1)) : nullptr;
    if (fixes[n].stub_name != nullptr) std::snprintf(fixes[n].stub_name, static_cast<size_t>(length) + 1, "%x:%" PRIx64, s->id, i);
  }
  arm_a8_fix& fix = fixes[n];
  // These fields are refreshed for a retained site as well, because the target can move between
  // passes even though the site does not.
  fix.input = f;
  fix.section = s;
  fix.offset = static_cast<uint32_t>(i);
  fix.target_offset = target - base;
  fix.veneered_insn = insn;
  fix.kind = kind;
  fix.branch = kind == ARM_STUB_A8_BLX ? BRANCH_KIND_ARM : BRANCH_KIND_THUMB;
}

bool scan_a8_file(elf32_arm_link_table* table, kov_link_info*, kov_file* f, a8_state& a8, bool* changed) {
  for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
    const elf_section_header& h = elf_section_data(s)->header;
    if (h.sh_type != elf::SHT_PROGBITS || (h.sh_flags & elf::SHF_EXECINSTR) == 0 ||
        (s->flags & KOV_SEC_EXCLUDE) != 0 || s->output_section == nullptr ||
        kov_is_absolute_section(s->output_section) || s->size == 0)
      continue;
    elf32_arm_section_data* d = elf32_arm_section_data_of(s);
    // Without a code map there is no telling Thumb code from ARM code or data, so the section is
    // passed over.
    if (d == nullptr || d->map_count == 0 || d->map_count == static_cast<uint32_t>(-1)) continue;
    const uint64_t base = output_address(s);
    uint8_t* read = nullptr;
    const uint8_t* contents = s->contents;
    if (contents == nullptr) {
      if (!kov_read_whole_section(f, s, &read)) return false;
      contents = read;
    }
    elf_heap_ptr<uint8_t> owned(read);
    // The halfwords in the input's byte order (a big-endian input holds its code big-endian, BE8 output or not).
    auto halfword = [&](uint64_t at) { return static_cast<uint32_t>(f->target->load_data_u16(contents + at)); };
    for (uint32_t k = 0; k < d->map_count; ++k) {
      if (d->map[k].kind != 't') continue;
      const uint64_t start = d->map[k].offset;
      // A span runs to the next map entry, or to the section's end for the last one, and is cut at
      // the section's size; this relies on the map being ordered by offset.
      const uint64_t end = std::min(k + 1 < d->map_count ? d->map[k + 1].offset : s->size, s->size);
      // A span from 0x8100 to 0x8f00 stays in one page, so no instruction in it can cross a page
      // boundary and there is no need to decode it.
      if (start >= end || ((base + start) & ~uint64_t{0xfff}) == ((base + end) & ~uint64_t{0xfff})) continue;
      // The history starts anew with each span, so the first instruction of a span is never a
      // candidate, as nothing before it in Thumb state is known.
      bool last_32bit = false, last_branch = false;
      for (uint64_t i = start; i + 2 <= end;) {
        const uint32_t h0 = halfword(i);
        // A first halfword with its top three bits set and a nonzero value in the next two starts
        // a 32-bit instruction. If fewer than 4 bytes remain it is stepped over as 16 bits, which
        // avoids reading past the span.
        const bool wide = (h0 & 0xe000) == 0xe000 && (h0 & 0x1800) != 0 && i + 4 <= end;
        bool branch = false;
        if (wide) {
          const uint32_t insn = h0 << 16 | halfword(i + 2);
          const uint32_t m = insn & 0xf800d000;
          branch = m == 0xf0009000 || m == 0xf000d000 || m == 0xf000c000 ||
                   (m == 0xf0008000 && (insn & 0x07f00000) != 0x03800000);
          if (branch && ((base + i) & 0xfff) == 0xffe && last_32bit && !last_branch)
            a8_candidate(table, a8, f, s, base, i, insn, changed);
        }
        last_32bit = wide;
        last_branch = branch;
        i += wide ? 4 : 2;
      }
    }
  }
  return true;
}

// Walk callback of the sizing passes. An entry whose template_count is 0 gets no template and
// keeps the size it has; the build treats such an entry as an empty slot.
bool size_one_stub(kov_hash_entry* e, void*) {
  auto* stub = reinterpret_cast<arm_stub_entry*>(e);
  if (!valid_stub(stub->kind)) {
    assertion(__LINE__);
    return true;
  }
  if (stub->template_count != 0) {
    int count = 0;
    stub->size_in_bytes = arm_stub_size_and_template(stub->kind, &stub->template_entries, &count);
    stub->template_count = count;
  }
  // Each unplaced stub is counted rounded up to 8 bytes, so one of 12 bytes adds 16.
  // build_one_stub packs by exact size, so the counted space is an upper bound for what it uses.
  if (stub->stub_position == -1 && stub->stub_section != nullptr)
    stub->stub_section->size += (static_cast<uint64_t>(stub->size_in_bytes) + 7) & ~uint64_t{7};
  return true;
}

bool is_arm_object(const kov_file* f) {
  return elf32_arm_data(f) != nullptr && (f->flags & KOV_FILE_DYNAMIC) == 0 && elf_data(f)->symtab_header.sh_info != 0;
}

}  // namespace

// Repeats scanning, sizing and layout until a pass finds nothing new, since a stub section that
// grows moves code and can push further branches out of reach. group_size gives the distance
// allowed in a group: a negative value also forces stubs behind their group, and 1 selects the
// default.
bool arm_stubs_size(kov_file* output, kov_file* stub_file, kov_link_info* info, int64_t group_size,
                    arm_make_stub_section_fn add_section, arm_layout_again_fn layout_again) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr || stub_file == nullptr) return false;
  stub_file->target->choose_arch_mach(stub_file, kov_file_arch(output), kov_file_machine(output));
  table->stub_file = stub_file;
  table->make_stub_section = add_section;
  table->layout_again = layout_again;
  uint64_t size = static_cast<uint64_t>(group_size < 0 ? -group_size : group_size);
  // The reach of that BL is 4 MiB, 4194304 bytes, so 24304 bytes remain for the stubs themselves.
  if (size == 1) size = 4170000;  // leaves the stub section room within the reach of a Thumb-1 BL
  const bool stubs_always_after = group_size < 0 || table->cortex_a8_fix != 0;
  group_sections(table, size, stubs_always_after);
  a8_state a8;
  a8_state* scan_a8 = table->cortex_a8_fix != 0 ? &a8 : nullptr;
  // Secure entry functions get their veneers on the first pass, in agreement with an earlier link's import library.
  const bool m_profile = elf_attr_get_int(output, ELF_ATTR_PROC, 7) == 'M';
  bool first_pass = true, cmse_failed = false;
  for (;;) {
    bool changed = false;
    a8.fix_count = 0;
    for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
      // Veneers are scanned for in the first pass only; the entries made then stay in the stub
      // table through the later passes.
      if (first_pass && m_profile && is_arm_object(f) && !arm_cmse_scan(table, info, f, &changed)) return false;
      if (is_arm_object(f) && !scan_input(table, info, f, scan_a8, &changed)) return false;
    }
    // A failure is remembered instead of returned at once, so the sizing still runs to its end
    // before the function gives up.
    if (first_pass && !arm_cmse_reconcile_import_library(table, info, &changed)) cmse_failed = true;
    first_pass = false;
    if (scan_a8 != nullptr) {
      // A pass that finds fewer sites than the one before drops the fixes past its count.
      std::vector<arm_a8_fix>& fixes = a8_fixes(table).fixes;
      for (size_t k = a8.fix_count; k < fixes.size(); ++k) std::free(fixes[k].stub_name);
      fixes.resize(a8.fix_count);
      if (a8.fix_count != a8.previous_count) changed = true;
      a8.previous_count = a8.fix_count;
    }
    // Leaving here keeps the sizes and the layout of the previous pass, which this pass has just
    // found to be sufficient.
    if (!changed) break;
    // Sizes are counted from nothing in every pass, as adding to the old total would count the
    // same stubs again.
    for (kov_section* s = stub_file->first_section; s != nullptr; s = s->next)
      if (arm_is_stub_section(s)) s->size = 0;
    // New secure-gateway veneers go after the slots already given out, so the count starts there
    // and not at 0; arm_stubs_build starts its filling at the same point.
    if (table->cmse_stub_section != nullptr) table->cmse_stub_section->size = table->cmse_new_veneers_start;
    kov_hash_walk(&table->stub_table, size_one_stub, nullptr);
    if (table->cmse_stub_section != nullptr)
      table->cmse_stub_section->size = (table->cmse_stub_section->size + 31) & ~uint64_t{31};
    if (scan_a8 != nullptr) {
      for (const arm_a8_fix& fix : a8_fixes(table).fixes) {
        // The erratum veneers have no table entries during the passes, so the walk above does not
        // see them and their sizes are added here.
        kov_section* stub_section = arm_stub_section_for(nullptr, fix.section, table, fix.kind);
        if (stub_section == nullptr) return false;
        stub_section->size += static_cast<uint64_t>(arm_stub_size_and_template(fix.kind, nullptr, nullptr));
      }
    }
    if (table->layout_again != nullptr) table->layout_again();
  }
  if (cmse_failed) return false;
  if (scan_a8 == nullptr) {
    arm_free_a8_fixes(table);
    return true;
  }
  // The veneers of the fixes, named by their sites; they are built after all other stubs.
  arm_a8_fixes& all = a8_fixes(table);
  // Entries are made only now because a site can still vanish in a later pass, whereas an entry in
  // the stub table would remain.
  for (const arm_a8_fix& fix : all.fixes) {
    kov_section* group = nullptr;
    kov_section* stub_section = arm_stub_section_for(&group, fix.section, table, fix.kind);
    auto* stub = fix.stub_name != nullptr && stub_section != nullptr
                     ? reinterpret_cast<arm_stub_entry*>(kov_hash_find(&table->stub_table, fix.stub_name, true, true))
                     : nullptr;
    if (stub == nullptr) {
      kov_report_error("%pB: cannot create stub entry %s", fix.section->owner,
                       fix.stub_name != nullptr ? fix.stub_name : "");
      return false;
    }
    stub->stub_section = stub_section;
    stub->group_section = group;
    stub->stub_position = -1;
    stub->kind = fix.kind;
    stub->site_offset = fix.offset;
    // The section is both the place of the site and the base of the target: dest_value is the
    // target less this section's address, and site_offset is the branch itself. branch_to_a8_stub
    // finds its stubs by this field.
    stub->dest_section = fix.section;
    stub->dest_value = fix.target_offset;
    stub->veneered_insn = fix.veneered_insn;
    stub->dest_branch_type = fix.branch;
    stub->emitted_name = stub->root.key;
    int count = 0;
    stub->size_in_bytes = arm_stub_size_and_template(fix.kind, &stub->template_entries, &count);
    stub->template_count = count;
  }
  table->cortex_a8_fix_count = static_cast<uint32_t>(all.fixes.size());
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Building

namespace {

struct build_walk {
  elf32_arm_link_table* table;
  kov_link_info* info;
  bool two_byte_pass;  // the second walk places the 2-byte aligned stubs, after all others
  bool failed;
};

// Places one stub, writes its template and applies its relocations. The stub section's size acts
// as the fill position, so the result depends on the order of the walk. Stubs belonging to the
// other walk are passed over untouched.
bool build_one_stub(kov_hash_entry* e, void* argument) {
  auto* w = static_cast<build_walk*>(argument);
  auto* stub = reinterpret_cast<arm_stub_entry*>(e);
  elf32_arm_link_table* table = w->table;
  if (!valid_stub(stub->kind)) kov_internal_abort(SOURCE, __LINE__, "arm_stub_build_one");
  if (stub->dest_section == nullptr || stub->stub_section == nullptr) {
    assertion(__LINE__);
    return true;
  }
  if (stub->dest_section->output_section == nullptr && w->info->non_contiguous_regions)
    w->info->callbacks->report_message("%F%P: Could not assign '%pA' to an output section. Retry without "
                                       "--enable-non-contiguous-regions.\n",
                                       stub->dest_section);
  if (w->two_byte_pass != (arm_stub_required_alignment(stub->kind) == 2)) return true;
  kov_section* section = stub->stub_section;
  if (section->contents == nullptr) return true;
  if (stub->stub_position == -1) {
    stub->stub_position = static_cast<int64_t>(section->size);
    section->size += static_cast<uint64_t>(stub->size_in_bytes);
  }
  // A secure-gateway veneer takes over its function's symbol before the relocations use it: the exported name,
  // and every reference to it, address the veneer.
  if (arm_stub_sym_claimed(stub->kind) && stub->symbol_entry != nullptr && stub->template_count > 0) {
    elf_link_entry& claimed = stub->symbol_entry->root;
    claimed.base.u.defined.section = section;
    claimed.base.u.defined.value = static_cast<uint64_t>(stub->stub_position);
    claimed.size = static_cast<uint64_t>(stub->size_in_bytes);
  }
  const auto* insns = static_cast<const stub_insn*>(stub->template_entries);
  const uint64_t start = static_cast<uint64_t>(stub->stub_position);
  if (insns == nullptr || stub->template_count <= 0) return true;  // an empty secure-gateway slot
  // raw_size holds the space allocated from the sizing. A stub that would run past it is not
  // written, which protects the memory after the buffer.
  if (start + static_cast<uint64_t>(stub->size_in_bytes) > section->raw_size) {
    assertion(__LINE__);
    return true;
  }
  kov_file* file = table->stub_file;
  uint8_t* at = section->contents + start;
  // Three slots are enough: the templates use at most two relocations, in A8_BCOND and
  // THUMB2_MOVW_MOVT.
  int relocated[3];
  uint64_t offsets[3];
  int relocation_count = 0;
  uint64_t size = 0;
  for (int i = 0; i < stub->template_count; ++i) {
    const stub_insn& insn = insns[i];
    bool record = false;
    switch (insn.kind) {
      case STUB_THUMB16: {
        uint32_t word = static_cast<uint32_t>(insn.word);
        if (insn.addend != 0) {
          if ((word & 0xff00) != 0xd000) assertion(__LINE__);
          // Bits 25 to 22 of the veneered branch are its condition. For a BNE, 0xf0408000, this
          // gives 1, and the word 0xd001 becomes 0xd101.
          word |= ((stub->veneered_insn >> 22) & 0xf) << 8;
        }
        file->target->store_data_16(word & 0xffff, at + size);
        break;
      }
      case STUB_THUMB32:
        file->target->store_data_16((insn.word >> 16) & 0xffff, at + size);
        file->target->store_data_16(insn.word & 0xffff, at + size + 2);
        record = insn.reloc_type != NONE;
        break;
      case STUB_ARM:
        file->target->store_data_32(insn.word & 0xffffffff, at + size);
        // Among the ARM words only a branch is relocated; the literals that go with the others are
        // separate data entries.
        record = insn.reloc_type == JUMP24;
        break;
      case STUB_DATA:
        file->target->store_data_32(insn.word & 0xffffffff, at + size);
        record = insn.reloc_type != NONE;
        break;
      default: assertion(__LINE__); return false;
    }
    // Relocation waits until the whole template is in place, because it works on the stored bytes.
    if (record && relocation_count < 3) {
      relocated[relocation_count] = i;
      offsets[relocation_count++] = size;
    }
    size += insn_size(insn);
  }
  if (size != static_cast<uint64_t>(stub->size_in_bytes)) assertion(__LINE__);
  if (relocation_count == 0) assertion(__LINE__);
  const uint64_t destination = stub->dest_value + output_address(stub->dest_section);
  for (int k = 0; k < relocation_count; ++k) {
    const stub_insn& insn = insns[relocated[k]];
    elf_reloc_record rel{};
    rel.r_offset = start + offsets[k];
    rel.r_info = insn.reloc_type;
    uint64_t value = destination + static_cast<uint64_t>(static_cast<int64_t>(insn.addend));
    // The first B.W of this veneer leads back to the code behind the site. No -4 is included here,
    // so with Thumb's pc bias of 4 a value equal to the site lands at site + 4, just after the
    // 32-bit branch.
    if (stub->kind == ARM_STUB_A8_BCOND && k == 0) value = output_address(stub->dest_section) + stub->site_offset;
    arm_branch_type branch = stub->dest_branch_type;
    bool unresolved = false;
    const char* error_text = nullptr;
    arm_reloc_call call{elf32_arm_howto_for_type(insn.reloc_type), file, table->output_file, section,
                        section->contents, &rel, value, w->info, stub->dest_section, "", elf::STT_FUNC, &branch,
                        stub->symbol_entry, &unresolved, &error_text};
    // A stub whose own branch or address cannot be made would send the program elsewhere: the build fails.
    if (elf32_arm_final_link_relocate(call) != RELOC_STATUS_OK) {
      kov_report_error("%pB: error: stub %s cannot reach its destination (%#llx)", file, stub->emitted_name,
                       static_cast<unsigned long long>(value));
      // The walk goes on after a failure, so that one run reports every stub that cannot reach its
      // destination; arm_stubs_build returns false at the end.
      w->failed = true;
    }
  }
  return true;
}

}  // namespace

// Runs after arm_stubs_size and the final layout, as the stub code depends on output addresses. A
// link that never set a stub file has nothing to build and succeeds.
bool arm_stubs_build(kov_link_info* info) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr) return false;
  if (table->stub_file == nullptr) return true;
  for (kov_section* s = table->stub_file->first_section; s != nullptr; s = s->next) {
    if (!arm_is_stub_section(s)) continue;
    // At least one byte is requested, so that an empty stub section has a buffer too. The zero
    // fill also covers the space that sizing counted but building leaves free.
    s->contents = static_cast<uint8_t*>(kov_pool_zalloc(table->stub_file, s->size != 0 ? s->size : 1));
    if (s->contents == nullptr && s->size != 0) return false;
    // The sized length moves to raw_size as the limit, and size restarts at 0 to serve as the fill
    // position. After the build it holds only what was used.
    s->raw_size = s->size;
    s->size = 0;
  }
  if (table->cmse_stub_section != nullptr) table->cmse_stub_section->size = table->cmse_new_veneers_start;
  build_walk walk{table, info, false, false};
  kov_hash_walk(&table->stub_table, build_one_stub, &walk);
  if (table->cortex_a8_fix != 0) {
    table->cortex_a8_fix = -1;
    // The veneers with 2-byte alignment come last: one of 10 bytes placed earlier would push the
    // next stub off its word boundary.
    walk.two_byte_pass = true;
    kov_hash_walk(&table->stub_table, build_one_stub, &walk);
  }
  return !walk.failed;
}

// ---------------------------------------------------------------------------------------------------------------
// The Cortex-A8 sites: each becomes a branch to its veneer when its section is written

namespace {

struct a8_branch_walk {
  kov_section* section;
  uint8_t* contents;
  bool failed;
};

// Rewrites one site as a branch to its veneer. It needs the final output addresses and the
// position that build_one_stub assigned, so it can run only after the stubs have been built.
bool branch_to_a8_stub(kov_hash_entry* e, void* argument) {
  auto* w = static_cast<a8_branch_walk*>(argument);
  auto* stub = reinterpret_cast<arm_stub_entry*>(e);
  if (stub->dest_section != w->section || stub->kind < ARM_STUB_A8_BCOND || stub->kind > ARM_STUB_A8_BLX) return true;
  // For BLX the processor counts from a word-aligned pc, so the site is rounded down before the
  // distance is taken, in line with a8_candidate.
  uint64_t site = output_address(w->section) + stub->site_offset;
  const uint64_t veneer = output_address(stub->stub_section) + static_cast<uint64_t>(stub->stub_position);
  if (stub->kind == ARM_STUB_A8_BLX) site &= ~uint64_t{3};
  kov_file* owner = w->section->owner;
  // A veneer in the same page as the site would leave the branch aimed into its own page, the very
  // condition that the veneer is there to remove, so this is an error.
  if ((site & ~uint64_t{0xfff}) == (veneer & ~uint64_t{0xfff})) {
    kov_report_error("%pB: error: Cortex-A8 erratum stub is allocated in unsafe location", owner);
    w->failed = true;
    return true;
  }
  // For a B.W at 0x8ffe and a veneer at 0xa000 the offset is 0xa000 - 0x8ffe - 4 = 0xffe. The
  // limits below are the reach of a 25-bit signed, even offset.
  const int64_t offset = static_cast<int64_t>(veneer - site - 4);
  if (offset < -16777216 || offset > 16777214) {
    kov_report_error("%pB: error: Cortex-A8 erratum stub out of range (input file too large)", owner);
    w->failed = true;
    return true;
  }
  uint32_t insn;
  switch (stub->kind) {
    // A conditional branch is replaced by an unconditional one, because its veneer tests the
    // condition itself and so gains the longer range.
    case ARM_STUB_A8_BCOND:
    case ARM_STUB_A8_B: insn = 0xf0009000; break;
    case ARM_STUB_A8_BL: insn = 0xf000d000; break;
    case ARM_STUB_A8_BLX: insn = 0xf000e800; break;
    default: assertion(__LINE__); w->failed = true; return true;
  }
  const uint32_t v = static_cast<uint32_t>(offset);
  const uint32_t sign = (v >> 24) & 1;
  insn |= (v >> 1) & 0x7ff;
  insn |= ((v >> 12) & 0x3ff) << 16;
  insn |= ((~(v >> 22) & 1) ^ sign) << 11;
  insn |= ((~(v >> 23) & 1) ^ sign) << 13;
  insn |= sign << 26;
  if (stub->site_offset + 4 > w->section->size) {
    assertion(__LINE__);
    return true;
  }
  // The upper halfword goes first in either byte order, and the owner's target decides the order
  // of the bytes within each halfword.
  owner->target->store_data_16(insn >> 16, w->contents + stub->site_offset);
  owner->target->store_data_16(insn & 0xffff, w->contents + stub->site_offset + 2);
  return true;
}

}  // namespace

// Patches the erratum sites of one section in contents, which must hold the section's data from
// its start. False means that at least one site could not be redirected; the walk still handles
// the section's other sites.
bool arm_branch_sites_to_a8_stubs(elf32_arm_link_table* table, kov_section* section, uint8_t* contents) {
  a8_branch_walk walk{section, contents, false};
  kov_hash_walk(&table->stub_table, branch_to_a8_stub, &walk);
  return !walk.failed;
}
