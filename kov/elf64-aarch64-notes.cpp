// AArch64 program properties at link time (the feature property's merge, forced bits and fixup) and the writing
// of AArch64 core notes; the output file header of the AArch64 targets.
#include "kov/elf64-aarch64.h"
#include "kov/kov-link.h"

#include <cstdarg>
#include <cstring>

namespace {

constexpr const char* FORCED_BTI_WARNING =
    "%pB: warning: BTI turned on by -z force-bti when all inputs do not have BTI in NOTE section.";

// Core note descriptors of AArch64 Linux.
constexpr uint32_t PRSTATUS_SIZE = 392, PRSTATUS_SIGNAL = 12, PRSTATUS_PID = 32, PRSTATUS_REGS = 112;
// Sized for the 34 eight-byte registers x0 to x30, sp, pc and pstate (34 * 8 = 272). Placed at
// 112, the block ends at 384, so the last 8 bytes of the 392-byte descriptor stay zero.
constexpr uint32_t REGISTERS_SIZE = 272;
// The name field has 56 - 40 = 16 bytes and the argument field 136 - 56 = 80; the copy limits in
// the note writer must match these gaps.
constexpr uint32_t PRPSINFO_SIZE = 136, PRPSINFO_NAME = 40, PRPSINFO_ARGS = 56;

elf_aarch64_file_data* output_data(kov_link_info* info) { return elf_aarch64_data(info->output_file); }

// At least one of a and b must be non-null, since the last branches use a unchecked. The result
// says whether the merge changed something; the merged value is left in a, or in b when a is
// absent.
bool merge_feature(kov_link_info* info, kov_file* a_file, kov_file* b_file, elf_property* a, elf_property* b) {
  elf_aarch64_file_data* out = output_data(info);
  uint32_t forced = out != nullptr ? out->feature_and_bits : 0;
  bool feature = (a != nullptr && a->pr_type == AARCH64_FEATURE_PROPERTY) ||
                 (b != nullptr && b->pr_type == AARCH64_FEATURE_PROPERTY);
  // The warning compares each input's own bits, so it has to come before the merge below
  // overwrites a->value.
  if (feature && (forced & AARCH64_FEATURE_BTI) != 0 && out != nullptr && out->quiet_forced_bti == 0) {
    if (a == nullptr || (a->value & AARCH64_FEATURE_BTI) == 0) kov_report_error(FORCED_BTI_WARNING, a_file);
    if (b == nullptr || (b->value & AARCH64_FEATURE_BTI) == 0) kov_report_error(FORCED_BTI_WARNING, b_file);
  }
  if (a != nullptr && b != nullptr) {
    uint64_t old = a->value;
    // A feature survives when both sides have it or it is forced: 0x3 and 0x1 with nothing forced
    // give 0x1, which counts as a change.
    a->value = (a->value & b->value) | forced;
    if (a->value == 0) a->kind = ELF_PROPERTY_REMOVE;
    return a->value != old;
  }
  if (b != nullptr) {
    // An absent property counts as no features, so without forced bits there is nothing to take
    // over from b.
    if (forced == 0) return false;
    b->value = forced;
    return true;
  }
  if (forced != 0) {
    uint64_t old = a->value;
    a->value = forced;
    return a->value != old;
  }
  // Here b is absent and nothing is forced, so the intersection is empty and a is marked for
  // removal.
  a->kind = ELF_PROPERTY_REMOVE;
  return true;
}

// Plants the forced bits in one input before the properties are prepared, then records the
// resulting bits for the output. Null can mean that the note section could not be made.
kov_file* setup_properties(kov_link_info* info, bool ilp32) {
  elf_aarch64_file_data* out = output_data(info);
  uint32_t forced = out != nullptr ? out->feature_and_bits : 0;
  kov_file* found = nullptr;
  kov_file* last_elf = nullptr;
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (!elf_is_elf_file(f) || f->format_data == nullptr || f->first_section == nullptr) continue;
    // Remembered as the fallback carrier in case no input has properties.
    last_elf = f;
    if (elf_data(f)->properties != nullptr) {
      found = f;
      break;
    }
  }
  kov_file* e = found != nullptr ? found : last_elf;
  if (e != nullptr && forced != 0) {
    elf_property* p = _kov_elf_get_property(e, AARCH64_FEATURE_PROPERTY, 4);
    if ((forced & AARCH64_FEATURE_BTI) != 0 && (p->value & AARCH64_FEATURE_BTI) == 0)
      kov_report_error(FORCED_BTI_WARNING, e);
    p->value |= forced;
    p->kind = ELF_PROPERTY_NUMBER;
    if (found == nullptr) {
      // No input has a property note: the last one carries the note of the forced bits.
      kov_section* s = kov_add_new_section_flags(e, ".note.zul.property", 0x412b);
      if (s == nullptr) {
        if (info->callbacks != nullptr && info->callbacks->report_message != nullptr)
          info->callbacks->report_message("%F%P: failed to create ZUL property section\n");
        return nullptr;
      }
      // Note alignment follows the ELF class: 2^2 = 4 bytes for ILP32, 2^3 = 8 for LP64.
      s->alignment_power = ilp32 ? 2 : 3;
      elf_section_data(s)->header.sh_type = elf::SHT_NOTE;
    }
  }
  kov_file* first = elf_link_prepare_properties(info);
  // A relocatable link leaves the output's feature bits and PLT kind as they were.
  if (info->output_kind == KOV_LINK_OUTPUT_RELOCATABLE) return first;
  if (first != nullptr)
    for (const elf_property_node* n = elf_data(first)->properties; n != nullptr; n = n->next) {
      // Stopping early relies on the list being in ascending pr_type order.
      if (n->property.pr_type > AARCH64_FEATURE_PROPERTY) break;
      if (n->property.pr_type == AARCH64_FEATURE_PROPERTY) {
        forced = static_cast<uint32_t>(n->property.value) & (AARCH64_FEATURE_BTI | AARCH64_FEATURE_PAC);
        break;
      }
    }
  if (out != nullptr) {
    out->feature_and_bits = forced;
    // ORing keeps PLT kind bits already chosen and depends on the BTI feature bit having the same
    // value as the BTI bit of the PLT kind.
    out->plt_kind = static_cast<aarch64_plt_kind>((forced & AARCH64_FEATURE_BTI) | out->plt_kind);
  }
  return first;
}

}  // namespace

bool elf64_aarch64_merge_property(kov_link_info* info, kov_file* first, kov_file* other, elf_property* a,
                                  elf_property* b) {
  return merge_feature(info, first, other, a, b);
}

bool elf32_aarch64_merge_property(kov_link_info* info, kov_file* first, kov_file* other, elf_property* a,
                                  elf_property* b) {
  return merge_feature(info, first, other, a, b);
}

kov_file* elf64_aarch64_link_setup_properties(kov_link_info* info) { return setup_properties(info, false); }
kov_file* elf32_aarch64_link_setup_properties(kov_link_info* info) { return setup_properties(info, true); }

// An emptied feature property leaves the list; the other properties stay.
void aarch64_elf_fixup_property_list(kov_link_info*, elf_property_node** list) {
  // Walking the address of each link lets the head be unlinked like any other node; after a
  // removal the link stays put so the successor is examined too.
  for (elf_property_node** link = list; *link != nullptr;) {
    elf_property& p = (*link)->property;
    if (p.pr_type > ZUL_PROPERTY_HIPROC) break;
    if (p.pr_type == AARCH64_FEATURE_PROPERTY && p.kind == ELF_PROPERTY_REMOVE)
      *link = (*link)->next;
    else
      link = &(*link)->next;
  }
}

// The variable arguments must match the type: long, int and a register pointer for NT_PRSTATUS,
// two strings for NT_PRPSINFO. Another type returns null and leaves buffer and length untouched.
char* aarch64_elf_make_core_note(kov_file* file, char* buffer, int* length, int note_type, ...) {
  va_list args;
  va_start(args, note_type);
  char* result = nullptr;
  const kov_target_vector* t = file->target;
  if (note_type == elf::NT_PRSTATUS) {
    long pid = va_arg(args, long);
    int signal = va_arg(args, int);
    const void* registers = va_arg(args, const void*);
    uint8_t desc[PRSTATUS_SIZE] = {};
    t->store_data_32(static_cast<uint64_t>(pid), desc + PRSTATUS_PID);
    t->store_data_16(static_cast<uint64_t>(signal), desc + PRSTATUS_SIGNAL);
    // Copied byte for byte, so the registers must already be in target byte order, unlike pid and
    // signal, which the target's store routines convert.
    if (registers != nullptr) std::memcpy(desc + PRSTATUS_REGS, registers, REGISTERS_SIZE);
    result = elf_append_note(file, buffer, length, "CORE", elf::NT_PRSTATUS, desc, sizeof desc);
  } else if (note_type == elf::NT_PRPSINFO) {
    const char* program = va_arg(args, const char*);
    const char* command = va_arg(args, const char*);
    uint8_t desc[PRPSINFO_SIZE] = {};
    // A name of 16 or more characters fills the field without a terminating zero; shorter ones are
    // ended by the zeroed descriptor.
    if (program != nullptr) std::memcpy(desc + PRPSINFO_NAME, program, strnlen(program, 16));
    if (command != nullptr) std::memcpy(desc + PRPSINFO_ARGS, command, strnlen(command, 80));
    result = elf_append_note(file, buffer, length, "CORE", elf::NT_PRPSINFO, desc, sizeof desc);
  }
  va_end(args);
  return result;
}

bool elf64_aarch64_fill_file_header(kov_file* file, kov_link_info* info) {
  if (!elf_fill_output_file_header(file, info)) return false;
  // Written after the generic fill so that zero stands whatever that step stored there.
  elf_data(file)->header.e_ident[elf::EI_ABIVERSION] = 0;
  return true;
}
