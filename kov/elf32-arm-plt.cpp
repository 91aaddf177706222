// The 32-bit ARM PLT entries and dynamic section contents: every PLT layout (ARM, long ARM, Thumb-2, NaCl,
// VxWorks, FDPIC) with its GOT-PLT slot and relocation, copy relocations, the first PLT entry, the TLS
// trampolines, the GOT header, the FDPIC fixup of the GOT itself and the rewrite of ".dynamic".
#include "kov/elf-backend.h"
#include "kov/elf32-arm.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr const char* SOURCE = "elf32-arm-plt";
using namespace arm_reloc;

void assertion(int line) { kov_assertion_failed(SOURCE, line); }

// ELF32 packs the symbol index above an 8-bit type, so symbol 5 with type 0x16 gives 0x516.
// arm_classify_dynamic_reloc takes the type back out with the mask 0xff.
uint64_t make_info(uint64_t symbol, uint32_t type) { return symbol << 8 | type; }

// A section that was given no output section yields its bare offset. The argument itself must not
// be null; callers with optional sections test first.
uint64_t output_address(const kov_section* s) {
  return s->output_section != nullptr ? s->output_section->vma + s->output_offset : s->output_offset;
}

// Instruction words go in the output's byte order, or in the other one for BE8 code; data words always in the
// output's. A Thumb word is a pair of halfwords, written as the low half of the constant first: the halfword at
// the lower address is the first instruction in every byte order.
struct plt_writer {
  kov_file* output;
  bool swap;
  // The mask lets callers pass differences computed in 64 bits: a negative displacement wraps, and
  // its low 32 bits are the two's complement word the code adds to the PC.
  void data(uint8_t* p, uint64_t v) const { output->target->store_data_32(v & 0xffffffff, p); }
  void code(uint8_t* p, uint32_t v) const {
    if (swap) v = __builtin_bswap32(v);
    output->target->store_data_32(v, p);
  }
  void code_words(uint8_t* p, std::initializer_list<uint32_t> words) const {
    for (uint32_t w : words) {
      code(p, w);
      p += 4;
    }
  }
  // The swap stays within one halfword, so it never changes which of two halfwords comes first.
  void thumb_halfword(uint8_t* p, uint32_t v) const {
    if (swap) v = __builtin_bswap16(static_cast<uint16_t>(v));
    output->target->store_data_16(v & 0xffff, p);
  }
  // 0xe7fd4778 is stored as 0x4778 at p and 0xe7fd at p + 2, so each constant reads right to left
  // in execution order.
  void thumb_words(uint8_t* p, std::initializer_list<uint32_t> pairs) const {
    for (uint32_t w : pairs) {
      thumb_halfword(p, w & 0xffff);
      thumb_halfword(p + 2, w >> 16);
      p += 4;
    }
  }
};

plt_writer writer_for(kov_file* output, const elf32_arm_link_table* table) {
  return plt_writer{output, table->swap_code_bytes != 0};
}

// MOVW keeps the low 12 bits in place and moves the top four to bits 16-19: 0x8abc becomes
// 0x80abc.
uint32_t movw_immediate(uint64_t v) { return static_cast<uint32_t>((v & 0xfff) | ((v & 0xf000) << 4)); }
// MOVT takes the upper half of v in the same split form, so the caller passes the full
// displacement: 0x12345678 becomes 0x10234.
uint32_t movt_immediate(uint64_t v) {
  return static_cast<uint32_t>(((v & 0x0fff0000) >> 16) | ((v & 0xf0000000) >> 12));
}

// The 16-bit immediate of a Thumb-2 MOVW or MOVT (i:imm4:imm3:imm8) in the halfword order of a stored word.
uint32_t thumb2_immediate(uint32_t v) {
  // 0x1234 splits into imm8 0x34, imm3 2, i 0 and imm4 1, giving 0x20340001, which is ORed into an
  // opcode constant whose first halfword is the low one.
  return (v & 0xff) << 16 | ((v >> 8) & 7) << 28 | ((v >> 11) & 1) << 10 | ((v >> 12) & 0xf);
}

// In Thumb state the PC reads as the instruction's address plus 4, so "bx pc" placed 4 bytes
// before an entry lands on the entry, in ARM state because bit 0 is clear. This needs the stub to
// be word-aligned.
constexpr uint32_t THUMB_STUB = 0xe7fd4778;  // bx pc; b .-2

bool is_thumb_only(const elf32_arm_link_table* table) {
  return table->output_file != nullptr && arm_is_thumb_only(table->output_file);
}

// The first half loads the descriptor's GOT offset from p + 16, adds it to r9, then loads the new
// r9 from the descriptor's second word and the PC from its first. The lazy half at p + 24 loads
// the relocation offset from p + 20, pushes it and jumps through the descriptor r9 points to. The
// PC-relative loads fix these positions: moving a data word means changing the instructions in
// both the ARM and the Thumb form.
void write_fdpic_entry(const plt_writer& w, uint8_t* p, bool thumb, uint64_t got_offset, bool lazy,
                       uint64_t reloc_offset) {
  if (thumb) w.thumb_words(p, {0xc00cf8df, 0x0c09eb0c, 0x9004f8dc, 0xf000f8dc});
  else w.code_words(p, {0xe59fc008, 0xe08cc009, 0xe59c9004, 0xe59cf000});
  w.data(p + 16, got_offset);
  // A bind-now entry ends here at 20 bytes; a lazy one goes on to 40.
  if (!lazy) return;
  w.data(p + 20, reloc_offset);
  if (thumb) w.thumb_words(p + 24, {0xc008f85f, 0xcd04f84d, 0xc004f8d9, 0xf000f8d9});
  else w.code_words(p + 24, {0xe51fc00c, 0xe92d1000, 0xe599c004, 0xe599f000});
}

// A missing symbol, or one without a positive output index, gives index 0, the null symbol.
uint32_t symbol_output_index(const elf_link_entry* h) {
  return h != nullptr && h->symbol_index > 0 ? static_cast<uint32_t>(h->symbol_index) : 0;
}

// Writes a record at a chosen index and leaves the section's reloc_count alone, in contrast to
// elf32_arm_add_dynreloc calls, which name no index. A record that would pass the section's end is
// refused: index 2 of 8-byte records needs a section of at least 24 bytes.
bool put_reloc(kov_file* output, const elf32_arm_link_table* table, kov_section* s, uint64_t index,
               const elf_reloc_record& r) {
  const uint64_t size = table->uses_rel ? 8 : 12;
  if (s == nullptr || s->contents == nullptr || (index + 1) * size > s->size) {
    assertion(__LINE__);
    return false;
  }
  if (table->uses_rel) elf32_encode_rel(output, &r, s->contents + index * size);
  else elf32_encode_rela(output, &r, s->contents + index * size);
  return true;
}

}  // namespace

// Writes the entry's code, then its GOT slot, then the slot's relocation, all of which must agree
// on one slot. A dynamic_index of -1 selects the ifunc sections and an IRELATIVE relocation
// against symbol_value; otherwise symbol_value is not used. plt_offset is the entry proper, after
// any Thumb stub.
bool arm_fill_plt_entry(kov_file* output, kov_link_info* info, uint64_t plt_offset, arm_plt_usage* usage,
                        int64_t dynamic_index, uint64_t symbol_value) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr) return false;
  elf_link_table* t = &table->root;
  const bool local_ifunc = dynamic_index == -1;
  kov_section* plt = local_ifunc ? t->ifunc_plt_section : t->plt_section;
  kov_section* gotplt = local_ifunc ? t->ifunc_got_plt_section : t->got_plt_section;
  kov_section* relocs = local_ifunc ? t->ifunc_plt_reloc_section : t->plt_reloc_section;
  // The ordinary GOT-PLT starts with reserved words; the ifunc one has none, so its first slot is
  // at offset 0.
  const uint64_t header = local_ifunc ? 0 : elf_hooks(output)->got_reserved_size;
  if (plt == nullptr || gotplt == nullptr || relocs == nullptr) {
    assertion(__LINE__);
    return false;
  }
  // Bit 0 of the stored offset is not part of the address and has to be cleared before any
  // arithmetic.
  const uint64_t got_offset = static_cast<uint64_t>(usage->got_slot_offset) & ~uint64_t{1};
  // With a reserved header of 12 bytes and 4-byte slots, got_offset 20 gives index 2. The index
  // numbers the JUMP_SLOT record, and on VxWorks also the relocation offset stored in the entry,
  // so slots and records must keep the same order.
  const uint64_t plt_index = (got_offset - header) / (table->fdpic != 0 ? 8 : 4);
  const uint64_t slot = output_address(gotplt) + got_offset;
  const uint64_t entry = output_address(plt) + plt_offset;
  // A stub occupies the 4 bytes before plt_offset, which is why the check below then asks for an
  // offset of at least 4.
  const bool stub = arm_plt_needs_thumb_stub(info, usage);
  const uint64_t slot_bytes = table->fdpic != 0 ? 8 : 4;
  // Offsets come from the sizing; a written entry or slot stays inside its section.
  if (plt->contents == nullptr || plt_offset < (stub ? 4 : 0) || plt_offset + table->plt_slot_size > plt->size ||
      gotplt->contents == nullptr || got_offset + slot_bytes > gotplt->size) {
    assertion(__LINE__);
    return false;
  }
  const plt_writer w = writer_for(output, table);
  uint8_t* p = plt->contents + plt_offset;
  const uint64_t reloc_size = table->uses_rel ? 8 : 12;
  const bool bind_now = (info->flags & elf::DF_BIND_NOW) != 0;
  if (t->target_os == ELF_OS_VXWORKS && elf_output_is_pic(info)) {
    // Each "ldr r12, [pc]" reads the word 8 bytes after itself, so the data words must stay at p +
    // 8 and p + 20. The first half jumps through r9 plus the slot's offset; the second, from p +
    // 12, loads the relocation offset and jumps through r9 + 8.
    w.code_words(p, {0xe59fc000, 0xe79cf009});
    // The offset is counted from the start of the output section, not of this input section, as it
    // is added to r9 at run time.
    w.data(p + 8, slot - (gotplt->output_section != nullptr ? gotplt->output_section->vma : 0));
    w.code_words(p + 12, {0xe59fc000, 0xe599f008});
    w.data(p + 20, plt_index * reloc_size);
  } else if (t->target_os == ELF_OS_VXWORKS) {
    w.code_words(p, {0xe59fc000, 0xe59cf000});
    w.data(p + 8, slot);
    w.code(p + 12, 0xe59fc000);
    // Branches back to the start of the PLT. The branch sits at plt_offset + 16 and its PC reads 8
    // further on, hence the 24: for plt_offset 16 the field is -(40 / 4) = -10, or 0xfffff6.
    w.code(p + 16, 0xea000000 | (static_cast<uint32_t>(-static_cast<int64_t>((plt_offset + 24) >> 2)) & 0xffffff));
    w.data(p + 20, plt_index * reloc_size);
    // The loader relocates the unloaded PLT through these: the entry's GOT slot and the slot's initial value.
    elf_reloc_record to_slot{entry + 8, make_info(symbol_output_index(t->got_symbol), ABS32),
                             static_cast<int64_t>(got_offset)};
    elf_reloc_record to_plt{slot, make_info(symbol_output_index(t->plt_symbol), ABS32), 0};
    // Record 0 belongs to the first PLT entry, so entry n owns records 2n + 1 and 2n + 2.
    // rename_unloaded_relocs relies on this numbering and on the GOT record coming before the PLT
    // one.
    if (!put_reloc(output, table, table->plt_unloaded_relocs, 2 * plt_index + 1, to_slot) ||
        !put_reloc(output, table, table->plt_unloaded_relocs, 2 * plt_index + 2, to_plt))
      return false;
  } else if (t->target_os == ELF_OS_NACL) {
    // The add that uses this displacement is the third instruction, at entry + 8, where the ARM PC
    // reads entry + 16.
    const uint64_t d = slot - (entry + 16);
    // The branch at entry + 12 goes to byte 44 of the same PLT section, the twelfth word of the
    // first entry, which holds the shared tail. For an entry at offset 64 the distance is 44 - 84
    // = -40 bytes, or -10 words; the field is a signed 24-bit word count.
    const int64_t tail = static_cast<int64_t>((output_address(plt) + 44) - (entry + 16 + 4));
    if ((tail & 3) != 0 || tail / 4 < -(int64_t{1} << 23) || tail / 4 >= (int64_t{1} << 23)) assertion(__LINE__);
    w.code_words(p, {0xe300c000 | movw_immediate(d), 0xe340c000 | movt_immediate(d), 0xe08cc00f,
                     0xea000000 | (static_cast<uint32_t>(tail / 4) & 0xffffff)});
  } else if (table->fdpic != 0) {
    if (stub) w.thumb_words(p - 4, {THUMB_STUB});
    // The relocation offset is the record count before this entry's own record is added, so the
    // entry has to be written before the elf32_arm_add_dynreloc call at the end.
    write_fdpic_entry(w, p, is_thumb_only(table), got_offset, !bind_now,
                      uint64_t{relocs->reloc_count} * reloc_size);
  } else if (is_thumb_only(table)) {
    // The Thumb-only layout is built from MOVW and MOVT, which need Thumb-2. Although the message
    // is worded as a warning, the call fails and nothing is written.
    if (!arm_uses_thumb2(output)) {
      kov_report_error("%pB: warning: thumb-1 mode PLT generation not currently supported", output);
      return false;
    }
    // The "add r12, pc" is at entry + 8 and a Thumb PC reads 4 further on, giving entry + 12. MOVW
    // takes the low half and MOVT the high half, so the distance is not limited as in the short
    // ARM entries.
    const uint32_t d = static_cast<uint32_t>(slot - (entry + 12));
    w.thumb_words(p, {0x0c00f240 | thumb2_immediate(d & 0xffff), 0x0c00f2c0 | thumb2_immediate(d >> 16), 0xf8dc44fc,
                      0xe7fcf000});
  } else {
    if (stub) w.thumb_words(p - 4, {THUMB_STUB});
    // The first add reads the PC as entry + 8. A slot below the entry wraps to a large 32-bit
    // value, which the four-instruction form still adds correctly modulo 2^32.
    const uint64_t d = (slot - (entry + 8)) & 0xffffffff;
    // The displacement is split over rotated immediates: 0x12345678 becomes 0x1 << 28, 0x23 << 20,
    // 0x45 << 12 and a load offset of 0x678. The final load writes its address back, so r12 holds
    // the slot's address when control reaches the first entry.
    if (table->plt_slot_size == 16) {
      w.code_words(p, {0xe28fc200 | static_cast<uint32_t>(d >> 28), 0xe28cc600 | static_cast<uint32_t>((d >> 20) & 0xff),
                       0xe28cca00 | static_cast<uint32_t>((d >> 12) & 0xff), 0xe5bcf000 | static_cast<uint32_t>(d & 0xfff)});
    } else {
      // Three instructions reach 256 MiB above the entry; a slot further away, or below it, needs the long entries.
      if ((d & 0xf0000000) != 0) {
        kov_report_error("%pB: error: the PLT entry at %#llx cannot reach its GOT slot at %#llx: its 12 bytes reach "
                         "256 MiB above it (long PLT entries reach every slot)",
                         output, static_cast<unsigned long long>(entry), static_cast<unsigned long long>(slot));
        kov_set_error(KOV_ERR_BAD_VALUE);
        return false;
      }
      w.code_words(p, {0xe28fc600 | static_cast<uint32_t>((d >> 20) & 0xff),
                       0xe28cca00 | static_cast<uint32_t>((d >> 12) & 0xff), 0xe5bcf000 | static_cast<uint32_t>(d & 0xfff)});
    }
  }

  elf_reloc_record r{slot, 0, 0};
  uint64_t slot_value;
  // The slot holds symbol_value itself. With REL records the slot's content is the addend, so it
  // must be written even though the loader replaces it; RELA records carry the value in r_addend
  // as well.
  if (local_ifunc) {
    r.r_info = make_info(0, IRELATIVE);
    slot_value = symbol_value;
    if (!table->uses_rel) r.r_addend = static_cast<int64_t>(symbol_value);
  } else if (table->fdpic != 0) {
    // One FUNCDESC_VALUE relocation covers both words of the descriptor.
    r.r_info = make_info(static_cast<uint64_t>(dynamic_index), FUNCDESC_VALUE);
    slot_value = 0;
  } else {
    r.r_info = make_info(static_cast<uint64_t>(dynamic_index), JUMP_SLOT);
    // Until it is bound, the slot sends the call to the start of the PLT and so into the first
    // entry. Bit 0 keeps a Thumb-only processor in Thumb state when the PC is loaded from the
    // slot.
    slot_value = output_address(plt) | (is_thumb_only(table) ? 1 : 0);
  }
  w.data(gotplt->contents + got_offset, slot_value);
  if (table->fdpic != 0 && !bind_now) {
    // Until the loader resolves it, the descriptor enters the entry's lazy half.
    w.data(gotplt->contents + got_offset, entry + 24);
    w.data(gotplt->contents + got_offset + 4, 0xffffffff);
  }
  if (local_ifunc) return elf32_arm_add_dynreloc(output, info, t->ifunc_plt_reloc_section, &r);
  // A bind-now descriptor's relocation goes with the GOT's, so that the PLT relocations describe
  // lazy entries alone; arm_make_plt_synthetic_symbols depends on that when it takes 40 bytes per
  // entry.
  if (table->fdpic != 0)
    return elf32_arm_add_dynreloc(output, info, bind_now ? t->got_reloc_section : t->plt_reloc_section, &r);
  // JUMP_SLOT records go in by index rather than being appended, since the order in which symbols
  // are finished need not be the order of their slots.
  return put_reloc(output, table, relocs, plt_index, r);
}

// Fills the symbol's ".plt" entry, emits its copy relocation and adjusts the output symbol. sym
// may be null, in which case the contents are still written and the symbol changes are skipped. A
// plt of -1 means the symbol has no entry.
bool arm_finish_dynamic_symbol(kov_file* output, kov_link_info* info, elf_link_entry* h, elf_symbol_record* sym) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr) return false;
  elf_link_table* t = &table->root;
  elf32_arm_link_entry* e = arm_entry(h);
  if (h->plt != -1) {
    if (!e->in_iplt) {
      if (h->dynamic_index == -1) assertion(__LINE__);
      if (!arm_fill_plt_entry(output, info, static_cast<uint64_t>(h->plt), &e->plt_usage, h->dynamic_index, 0))
        return false;
    }
    if (!h->defined_by_object && sym != nullptr) {
      // The program's references go through the PLT; its address stands for the function only where the program
      // compares function pointers.
      sym->st_shndx = elf::SHN_UNDEF;
      // A nonzero value on an undefined symbol tells the dynamic linker to use the PLT entry as
      // the function's address. Keeping it without need would make other modules resolve the
      // address to this entry.
      if (!(h->strong_object_reference && h->pointer_equality)) sym->st_value = 0;
    }
    // When the address of an indirect function is used other than by a call, the symbol is turned
    // into a plain ARM function at its ".iplt" entry. Code and symbol table then agree on one
    // address; left as an ifunc, a lookup would yield the resolver's result instead.
    if (e->in_iplt && h->defined_by_object && e->plt_usage.non_call_ref_count != 0 && sym != nullptr &&
        t->ifunc_plt_section != nullptr && t->ifunc_plt_section->output_section != nullptr) {
      // The high nibble is the symbol's binding and is kept; the type in the low nibble is
      // replaced.
      sym->st_info = static_cast<uint8_t>((sym->st_info & 0xf0) | elf::STT_FUNC);
      sym->st_target_internal = static_cast<uint8_t>((sym->st_target_internal & ~3u) | BRANCH_KIND_ARM);
      sym->st_shndx = static_cast<uint32_t>(elf_section_data(t->ifunc_plt_section->output_section)->index);
      sym->st_value = output_address(t->ifunc_plt_section) + static_cast<uint64_t>(h->plt);
    }
  }
  // By now the symbol is defined at its reserved place in the program's own data. The section it
  // lies in decides which relocation section takes the record: the read-only-after-relocation copy
  // area has its own.
  if (h->needs_copy_reloc) {
    if (h->dynamic_index == -1 || !elf_entry_is_defined(h)) assertion(__LINE__);
    kov_section* s = h->base.u.defined.section;
    kov_section* relocs = s != nullptr && s == t->dynrelro_section ? t->dynrelro_reloc_section : t->dynbss_reloc_section;
    const uint64_t address = h->base.u.defined.value + (s != nullptr ? output_address(s) : 0);
    elf_reloc_record r{address, make_info(static_cast<uint64_t>(h->dynamic_index), COPY), 0};
    if (!elf32_arm_add_dynreloc(output, info, relocs, &r)) return false;
  }
  // On FDPIC and VxWorks the GOT symbol keeps its section instead of becoming absolute.
  if (sym != nullptr && (h == t->dynamic_symbol ||
                         (h == t->got_symbol && table->fdpic == 0 && t->target_os != ELF_OS_VXWORKS)))
    sym->st_shndx = elf::SHN_ABS;
  return true;
}

namespace {

// A null name or an unknown symbol counts as not Thumb, so the address in ".dynamic" then stays as
// it is.
bool thumb_function(kov_link_info* info, const char* name) {
  if (name == nullptr) return false;
  kov_link_symbol_entry* s = kov_link_lookup_symbol(&elf32_arm_link_table_of(info)->root.base, name, false, false, true);
  return s != nullptr && (elf_entry(s)->target_internal & 3) == BRANCH_KIND_THUMB;
}

// Decodes each record, changes its value and encodes it back in place. A "continue" inside the
// switch skips the encoding, so tags not handled here keep their bytes. The bound leaves a partial
// record at the end untouched.
bool rewrite_dynamic_entries(kov_file* output, kov_link_info* info, elf32_arm_link_table* table, kov_section* dynamic) {
  elf_link_table* t = &table->root;
  const elf_size_ops* ops = elf_size(output);
  const uint64_t size = ops->dyn_size;
  // A missing section gives address 0 rather than an error; DT_JMPREL makes its own check because
  // it must not be left pointing nowhere.
  auto address = [](kov_section* s) { return s != nullptr ? output_address(s) : 0; };
  for (uint64_t at = 0; dynamic->contents != nullptr && at + size <= dynamic->size; at += size) {
    elf_dyn_record d{};
    ops->decode_dyn(output, dynamic->contents + at, &d);
    switch (d.d_tag) {
      case elf::DT_PLTRELSZ: d.d_val = t->plt_reloc_section != nullptr ? t->plt_reloc_section->size : 0; break;
      case elf::DT_PLTGOT: d.d_val = address(t->got_plt_section); break;
      case elf::DT_JMPREL:
        if (t->plt_reloc_section == nullptr) {
          kov_report_error("could not find section %s", table->uses_rel ? ".rel.plt" : ".rela.plt");
          kov_set_error(KOV_ERR_INVALID_OPERATION);
          return false;
        }
        d.d_val = address(t->plt_reloc_section);
        break;
      case elf::DT_TLSDESC_PLT: d.d_val = address(t->plt_section) + t->tlsdesc_plt; break;
      case elf::DT_TLSDESC_GOT: d.d_val = address(t->got_section) + t->tlsdesc_got; break;
      case elf::DT_INIT:
      case elf::DT_FINI:
        // A Thumb initialiser is entered with bit 0 set.
        if (d.d_val == 0 || !thumb_function(info, d.d_tag == elf::DT_INIT ? info->init_function : info->fini_function))
          continue;
        d.d_val |= 1;
        break;
      default:
        // Target-specific tags are tried on VxWorks alone, and are written back just when the
        // helper reports that it filled one.
        if (t->target_os != ELF_OS_VXWORKS || !elf_vxworks_fill_dynamic_tag(output, &d)) continue;
        break;
    }
    ops->encode_dyn(output, &d, dynamic->contents + at);
  }
  return true;
}

// Lazy calls arrive here from the slots' initial value or from the entries' own branches. The code
// finds the GOT and jumps through its third word, at offset 8. Other routines rely on the sizes:
// 20 bytes for plain ARM, 16 for Thumb-2, and the shared NaCl tail at byte 44.
void write_first_entry(kov_file* output, elf32_arm_link_table* table, kov_section* plt, bool ifunc) {
  elf_link_table* t = &table->root;
  const plt_writer w = writer_for(output, table);
  uint8_t* p = plt->contents;
  const uint64_t g = ifunc ? 0 : output_address(t->got_plt_section), at = output_address(plt);
  if (t->target_os == ELF_OS_NACL) {
    // The add at byte 8 reads the PC as at + 16, so a displacement of g - (at + 8) leaves g + 8 in
    // r12, the GOT's third word. The ifunc PLT has no such word and takes 0; its entries need this
    // block for the tail they branch to.
    const uint64_t d = ifunc ? 0 : g - (at + 8);
    w.code_words(p, {0xe300c000 | movw_immediate(d), 0xe340c000 | movt_immediate(d), 0xe08cc00f, 0xe52dc008,
                     0xe3ccc103, 0xe59cc000, 0xe3ccc13f, 0xe12fff1c, 0xe320f000, 0xe320f000, 0xe320f000, 0xe50dc004,
                     0xe3ccc103, 0xe59cc000, 0xe3ccc13f, 0xe12fff1c});
  } else if (t->target_os == ELF_OS_VXWORKS) {
    w.code_words(p, {0xe52dc008, 0xe59fc000, 0xe59cf008});
    w.data(p + 12, g);
    // This is record 0 of the unloaded relocations, covering the GOT address stored at byte 12.
    elf_reloc_record r{at + 12, make_info(symbol_output_index(t->got_symbol), ABS32), 0};
    put_reloc(output, table, table->plt_unloaded_relocs, 0, r);
  } else if (is_thumb_only(table)) {
    w.thumb_words(p, {0xf8dfb500, 0x44fee008, 0xff08f85e});
    w.data(p + 12, g - (at + 12));
  } else {
    // The load at byte 4 reads the word at byte 16, and the add at byte 8 also sees the PC as at +
    // 16, hence the base of the displacement. The last load writes back, leaving lr at the GOT's
    // third word.
    w.code_words(p, {0xe52de004, 0xe59fe004, 0xe08fe00e, 0xe5bef008});
    w.data(p + 16, g - (at + 16));
  }
}

void write_tls_trampolines(kov_file* output, elf32_arm_link_table* table) {
  elf_link_table* t = &table->root;
  kov_section* plt = t->plt_section;
  const plt_writer w = writer_for(output, table);
  const uint64_t at = output_address(plt);
  if (t->tlsdesc_plt != 0 && t->tlsdesc_plt + 32 <= plt->size && t->got_section != nullptr) {
    uint8_t* p = plt->contents + t->tlsdesc_plt;
    w.code_words(p, {0xe52d2004, 0xe59f200c, 0xe59f100c, 0xe79f2002, 0xe081100f, 0xe12fff12});
    // The two words are relative to the instructions that use them: the load at byte 12 sees the
    // PC 20 bytes into the trampoline, the add at byte 16 sees it 24 bytes in. Moving an
    // instruction changes these constants.
    w.data(p + 24, output_address(t->got_section) + t->tlsdesc_got - (at + t->tlsdesc_plt) - 20);
    w.data(p + 28, output_address(t->got_plt_section) - (at + t->tlsdesc_plt) - 24);
  }
  // Both 0 and -1 mean that no trampoline was reserved. The code adds lr to r0, loads r1 from the
  // word at r0 + 4 and jumps there, 12 bytes in all.
  if (table->tls_trampoline_offset != 0 && table->tls_trampoline_offset != static_cast<uint64_t>(-1) &&
      table->tls_trampoline_offset + 12 <= plt->size)
    w.code_words(plt->contents + table->tls_trampoline_offset, {0xe08e0000, 0xe5901004, 0xe12fff11});
}

// The loader of a VxWorks executable reads the unloaded PLT relocations against the GOT and PLT symbols.
void rename_unloaded_relocs(kov_file* output, elf32_arm_link_table* table) {
  elf_link_table* t = &table->root;
  kov_section* s = table->plt_unloaded_relocs;
  if (s == nullptr || s->contents == nullptr || table->plt_slot_size == 0) return;
  const uint64_t entries = (t->plt_section->size - table->plt0_size) / table->plt_slot_size;
  const uint64_t size = table->uses_rel ? 8 : 12;
  for (uint64_t i = 0; i < entries; ++i) {
    for (uint64_t k = 0; k < 2; ++k) {
      // For entry 2 the pair is at records 5 and 6, past the first entry's single record.
      const uint64_t at = (1 + 2 * i + k) * size;
      if (at + size > s->size) return;
      elf_reloc_record r{};
      elf32_decode_rela(output, s->contents + at, &r);
      r.r_info = make_info(symbol_output_index(k == 0 ? t->got_symbol : t->plt_symbol), ABS32);
      elf32_encode_rela(output, &r, s->contents + at);
    }
  }
}

}  // namespace

// Runs once addresses are settled, as it writes them into ".dynamic", the first entry, the
// trampolines and the GOT header. Without an ARM link table there is nothing to do and it
// succeeds.
bool arm_finish_dynamic_sections(kov_file* output, kov_link_info* info) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr) return true;
  elf_link_table* t = &table->root;
  kov_section* gotplt = t->got_plt_section;
  // Addresses taken from a GOT whose output section was discarded would mean nothing, so the link
  // fails before any of them is written.
  if (gotplt != nullptr && kov_is_absolute_section(gotplt->output_section)) {
    kov_report_error("discarded output section: `%pA'", gotplt);
    return false;
  }
  kov_section* dynamic = elf_dynamic_object_section(info, ".dynamic");
  if (t->dynamic_sections_made) {
    if (t->plt_section == nullptr || dynamic == nullptr || gotplt == nullptr) {
      assertion(__LINE__);
      return false;
    }
    if (!rewrite_dynamic_entries(output, info, table, dynamic)) return false;
    kov_section* plt = t->plt_section;
    // A plt0_size of 0 marks layouts without a first entry; writing one would overwrite the first
    // real entry.
    if (plt->size != 0 && table->plt0_size != 0 && plt->contents != nullptr) write_first_entry(output, table, plt, false);
    if (plt->output_section != nullptr && plt->output_section->owner == output)
      elf_section_data(plt->output_section)->header.sh_entsize = 4;
    if (plt->contents != nullptr) write_tls_trampolines(output, table);
    if (t->target_os == ELF_OS_VXWORKS && !elf_output_is_pic(info) && plt->size != 0)
      rename_unloaded_relocs(output, table);
  }
  // This stands outside the dynamic branch because a link without dynamic sections can have
  // indirect functions too, and their NaCl entries branch into this block.
  if (t->target_os == ELF_OS_NACL && t->ifunc_plt_section != nullptr && t->ifunc_plt_section->size != 0 &&
      t->ifunc_plt_section->contents != nullptr)
    write_first_entry(output, table, t->ifunc_plt_section, true);
  if (gotplt != nullptr && gotplt->size != 0 && gotplt->contents != nullptr) {
    const plt_writer w = writer_for(output, table);
    // The header is three words: the address of ".dynamic", or 0 without one, and two left at
    // zero. The first PLT entry jumps through the third, so it has to be filled at run time before
    // a lazy call.
    w.data(gotplt->contents, dynamic != nullptr ? output_address(dynamic) : 0);
    w.data(gotplt->contents + 4, 0);
    w.data(gotplt->contents + 8, 0);
    if (gotplt->output_section != nullptr) elf_section_data(gotplt->output_section)->header.sh_entsize = 4;
  }
  if (table->fdpic != 0 && table->rofixup_section != nullptr && t->got_symbol != nullptr) {
    kov_section* s = t->got_symbol->base.u.defined.section;
    // The GOT's own address is the last fixup added, so the count below must come after it.
    arm_append_rofixup(info, output, t->got_symbol->base.u.defined.value + (s != nullptr ? output_address(s) : 0));
    // The loader relocates every word of the section: one left unwritten (a reserved fixup whose relocation was
    // dropped) would have it relocate address 0, one dropped would leave an address unrelocated.
    kov_section* fixups = table->rofixup_section;
    // Dropped fixups are counted too, which makes an overflow show up: 5 recorded plus 1 dropped
    // is 24 bytes, and does not match a 20-byte section.
    const uint64_t made = uint64_t{fixups->reloc_count} + table->rofixups_dropped;
    if (made * 4 != fixups->size) {
      kov_report_error("%pB: error: the link made %llu \".rofixup\" words, where it reserved %llu", output,
                       static_cast<unsigned long long>(made), static_cast<unsigned long long>(fixups->size / 4));
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
  }
  return true;
}

// Types not listed fall into class 0.
int arm_classify_dynamic_reloc(kov_link_info*, const kov_section*, const elf_reloc_record* r) {
  switch (r->r_info & 0xff) {
    case RELATIVE: return 1;
    case JUMP_SLOT: return 4;
    case COPY: return 2;
    case IRELATIVE: return 3;
    default: return 0;
  }
}

// The "@plt" symbols of a linked ARM file: its PLT is walked entry by entry, since a Thumb stub in front of an
// entry and the long or Thumb-2 layouts change the entries' sizes. An FDPIC PLT has no first entry; an entry with
// a PLT relocation is a lazy one of 40 bytes (a bind-now entry's relocation is among the GOT's).
int64_t arm_make_plt_synthetic_symbols(kov_file* file, int64_t, kov_symbol**, int64_t dynamic_count,
                                       kov_symbol** dynamic_symbols, kov_symbol** out) {
  *out = nullptr;
  // Returns the number of symbols made, 0 if the file has no usable PLT, or -1 on a failure or an
  // unknown first entry. The result is one heap block with the symbols first and their names
  // behind them.
  elf_file_data* d = elf_data(file);
  if (d == nullptr || !elf_is_linked_image(file) || dynamic_count <= 0) return 0;
  kov_section* relplt = kov_find_section_by_name(file, ".rel.plt");
  kov_section* plt = kov_find_section_by_name(file, ".plt");
  if (relplt == nullptr || plt == nullptr) return 0;
  const elf_section_header& rh = elf_section_data(relplt)->header;
  // The relocations must refer to the dynamic symbol table, since their symbols are looked up in
  // dynamic_symbols.
  if (rh.sh_link != d->dynsym_index || (rh.sh_type != elf::SHT_REL && rh.sh_type != elf::SHT_RELA)) return 0;
  if (!elf_hooks(file)->size_ops->read_reloc_table(file, relplt, dynamic_symbols, true)) return -1;
  // The PLT's bytes come from the file: a size the file cannot hold is refused before anything is allocated.
  if (plt->size > kov_io_file_size(file) || (elf_section_data(plt)->header.sh_type == elf::SHT_NOBITS)) return -1;
  std::vector<uint8_t> code(plt->size);
  if (plt->size != 0 && !kov_read_section_contents(file, plt, code.data(), 0, plt->size)) return -1;
  // Instructions are little-endian in a BE8 image.
  const bool little = file->target->data_order == KOV_LITTLE_ENDIAN || (d->header.e_flags & arm_flags::BE8) != 0;
  // These readers do no bounds check of their own; each use is preceded by a test that the bytes
  // are there.
  auto half = [&](uint64_t at) -> uint32_t {
    return little ? code[at] | code[at + 1] << 8 : code[at] << 8 | code[at + 1];
  };
  auto word = [&](uint64_t at) -> uint32_t {
    return little ? half(at) | half(at + 2) << 16 : half(at) << 16 | half(at + 2);
  };
  // Two Thumb halfwords as the writer's constants hold them: the first one in the low half.
  auto thumb_pair = [&](uint64_t at) -> uint32_t { return half(at) | half(at + 2) << 16; };
  if (code.size() < 4) return 0;
  const bool fdpic = d->header.e_ident[elf::EI_OSABI] == ELFOSABI_ARM_FDPIC;
  // The constant is the opening word of the Thumb-2 first entry: "push {lr}" and the first half of
  // the load that follows.
  const bool thumb2 = !fdpic && thumb_pair(0) == 0xf8dfb500;
  if (!fdpic && !thumb2 && word(0) != 0xe52de004) return -1;

  auto* relocs = static_cast<kov_reloc_entry*>(relplt->relocs);
  const uint64_t count = rh.sh_entsize != 0 && relocs != nullptr ? rh.sh_size / rh.sh_entsize : 0;
  uint64_t block = 0;
  // Each name takes its length plus 5 bytes for "@plt" and the terminator, and a nonzero addend
  // takes 11 more: "+0x" and up to eight hex digits. The formatting below has to stay within these
  // sizes.
  for (uint64_t i = 0; i < count; ++i)
    block += sizeof(kov_symbol) + std::strlen((*relocs[i].symbol)->name) + 5 + (relocs[i].addend != 0 ? 11 : 0);
  auto* mem = static_cast<uint8_t*>(kov_heap_zalloc(block == 0 ? 1 : block));
  if (mem == nullptr) return -1;
  auto* syms = reinterpret_cast<kov_symbol*>(mem);
  char* names = reinterpret_cast<char*>(mem + count * sizeof(kov_symbol));
  char* names_end = reinterpret_cast<char*>(mem + block);
  int64_t made = 0;
  // Skips the first entry: none for FDPIC, 16 bytes for Thumb-2, 20 for ARM, as write_first_entry
  // lays them out.
  uint64_t at = fdpic ? 0 : thumb2 ? 16 : 20;
  // Relocation i is paired with the i-th entry met, so the entries must lie in relocation order.
  // An unrecognised entry ends the walk, because its size and thus the next position are unknown;
  // the symbols made so far are still returned.
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t size = 16;
    uint64_t entry = at;
    if (fdpic) {
      // 0x4778 is the "bx pc" of a Thumb stub. The symbol is placed on the entry after it.
      if (entry + 2 <= code.size() && half(entry) == 0x4778) entry += 4;
      if (entry + 40 > code.size()) break;
      // ldr r12, [pc, #8] in ARM or in Thumb-2 code
      if (word(entry) != 0xe59fc008 && thumb_pair(entry) != 0xc00cf8df) break;
      size = 40;
    } else if (!thumb2) {
      if (entry + 2 <= code.size() && half(entry) == 0x4778) entry += 4;
      if (entry + 4 > code.size()) break;
      // The low byte is the immediate and varies with the displacement: 0xe28fc612 still
      // identifies a short entry. A first add with rotation 6 means 12 bytes, with rotation 2 the
      // 16-byte long form.
      const uint32_t insn = word(entry) & ~0xffu;
      if (insn == 0xe28fc600) size = 12;
      else if (insn != 0xe28fc200) break;
    } else if (entry + 16 > code.size()) {
      break;
    }
    const kov_symbol* target = *relocs[i].symbol;
    kov_symbol* s = &syms[made++];
    *s = *target;
    s->section = plt;
    s->value = entry;
    s->user_data.p = nullptr;
    // The copied flags come from a dynamic symbol that may be undefined and so neither local nor
    // global; the new symbol is defined in the PLT and needs a binding.
    if ((s->flags & KOV_SYM_LOCAL) == 0) s->flags |= KOV_SYM_GLOBAL;
    s->flags |= KOV_SYM_SYNTHETIC;
    s->name = names;
    // The addend is cut to 32 bits so that it prints in the eight digits reserved for it.
    const int n = relocs[i].addend != 0
                      ? std::snprintf(names, static_cast<size_t>(names_end - names), "%s+0x%llx@plt", target->name,
                                      static_cast<unsigned long long>(static_cast<uint32_t>(relocs[i].addend)))
                      : std::snprintf(names, static_cast<size_t>(names_end - names), "%s@plt", target->name);
    names += n + 1;
    // Counting from entry rather than from the old position includes a skipped stub.
    at = entry + size;
  }
  *out = syms;
  return made;
}

// ---------------------------------------------------------------------------------------------------------------
// Mapping symbols of the PLT: which words of each layout are ARM or Thumb code and which are data

namespace {

// A mapping symbol marks where a run of ARM code ('a'), Thumb code ('t') or data ('d') begins and
// holds until the next one. The ok flag stays false after the first failure, so callers may ignore
// single results and test it once after a group.
struct plt_mapping {
  kov_file* output;
  kov_link_info* info;
  elf_final_link_state* state;
  elf_output_symbol_fn write;
  elf32_arm_link_table* table;
  bool ok = true;

  bool emit(kov_section* s, char kind, uint64_t offset) {
    if (!ok) return false;
    ok = arm_emit_mapping_symbol(output, state, write, s, kind, offset);
    return ok;
  }

  // Empty, excluded or discarded sections have no place in the output for a symbol to point at.
  bool placed(const kov_section* s) const {
    return s != nullptr && s->size != 0 && s->contents != nullptr && s->output_section != nullptr &&
           !kov_is_absolute_section(s->output_section) && (s->flags & KOV_SEC_EXCLUDE) == 0;
  }

  // One entry of ".plt" or ".iplt", at its offset (bit 0 ignored).
  bool entry(bool in_iplt, int64_t offset, const arm_plt_usage& usage) {
    elf_link_table* t = &table->root;
    kov_section* s = in_iplt ? t->ifunc_plt_section : t->plt_section;
    if (!placed(s) || offset < 0) return true;
    const uint64_t header = in_iplt ? 0 : table->plt0_size;
    const uint64_t base = static_cast<uint64_t>(offset) & ~uint64_t{1};
    // The same stub test as in arm_fill_plt_entry, so that the 't' symbol falls on the bytes
    // written there.
    const bool stub = arm_plt_needs_thumb_stub(info, &usage) && base >= 4;
    const bool thumb_only = is_thumb_only(table);
    if (t->target_os == ELF_OS_VXWORKS)
      return emit(s, 'a', base) && emit(s, 'd', base + 8) && emit(s, 'a', base + 12) && emit(s, 'd', base + 20);
    if (t->target_os == ELF_OS_NACL) return emit(s, 'a', base);
    if (table->fdpic != 0) {
      if (stub && !emit(s, 't', base - 4)) return false;
      const char code = thumb_only ? 't' : 'a';
      if (!emit(s, code, base) || !emit(s, 'd', base + 16)) return false;
      // Entries of 40 bytes have the lazy half, whose code starts again after the two data words
      // at 16 and 20.
      return table->plt_slot_size != 40 || emit(s, code, base + 24);
    }
    if (thumb_only) return emit(s, 't', base);
    if (stub && !emit(s, 't', base - 4)) return false;
    // ARM entries hold no data, so one 'a' covers a run of them. It is needed at the first entry,
    // after the header's data word, and after a stub: with a 20-byte header, base 20 gets one and
    // a stubless entry at 32 does not.
    return !(stub || base == header) || emit(s, 'a', base);
  }
};

bool map_global_plt_entry(kov_link_symbol_entry* generic, void* data) {
  auto* m = static_cast<plt_mapping*>(data);
  // An indirect symbol stands for another one in the table, which is visited itself; following it
  // would mark the same entry twice.
  if (generic->state == LINK_SYM_INDIRECT) return true;
  while (generic->state == LINK_SYM_WARNING && generic->u.indirect.target != nullptr) generic = generic->u.indirect.target;
  elf_link_entry* h = elf_entry(generic);
  if (h->plt == -1) return true;
  // The ".iplt" is chosen only for a symbol that binds locally and was placed there; the offset is
  // meaningful in that one section.
  return m->entry(elf_symbol_binds_locally(h, m->info, true) && arm_entry(h)->in_iplt, h->plt, arm_entry(h)->plt_usage);
}

}  // namespace

bool arm_write_plt_mapping_symbols(kov_file* output, kov_link_info* info, elf_final_link_state* state,
                                   elf_output_symbol_fn write) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr) return false;
  elf_link_table* t = &table->root;
  plt_mapping m{output, info, state, write, table};
  kov_section* plt = t->plt_section;
  kov_section* iplt = t->ifunc_plt_section;
  // The first entry.
  if (m.placed(plt)) {
    // The offsets mirror write_first_entry: data at 12 for VxWorks and Thumb-2, at 16 for ARM.
    // Thumb-2 code resumes at 16, while the NaCl block is code throughout.
    if (t->target_os == ELF_OS_VXWORKS) {
      if (!elf_output_is_pic(info)) m.emit(plt, 'a', 0) && m.emit(plt, 'd', 12);
    } else if (t->target_os == ELF_OS_NACL) {
      m.emit(plt, 'a', 0);
    } else if (table->fdpic == 0 && is_thumb_only(table)) {
      m.emit(plt, 't', 0) && m.emit(plt, 'd', 12) && m.emit(plt, 't', 16);
    } else if (table->fdpic == 0) {
      m.emit(plt, 'a', 0) && m.emit(plt, 'd', 16);
    }
  }
  if (t->target_os == ELF_OS_NACL && m.placed(iplt)) m.emit(iplt, 'a', 0);
  if (!m.ok) return false;
  // Every entry: of global symbols, then of the local indirect functions of each input.
  if (m.placed(plt) || m.placed(iplt)) {
    kov_link_walk_symbols(&t->base, map_global_plt_entry, &m);
    for (kov_file* f = info->input_files; m.ok && f != nullptr; f = f->link_next) {
      elf32_arm_file_data* d = elf32_arm_data(f);
      if (d == nullptr || (f->flags & KOV_FILE_DYNAMIC) != 0 || d->local_iplt == nullptr) continue;
      const uint64_t locals = elf_data(f)->symtab_header.sh_info;
      // local_iplt was sized for local_symbol_count elements, so a larger count in the symbol
      // table header would read past its end.
      if (locals > d->local_symbol_count) {
        kov_report_error("%pB: Number of symbols in input file has increased from %lu to %u\n", f,
                         static_cast<unsigned long>(d->local_symbol_count), static_cast<unsigned>(locals));
        return false;
      }
      for (uint64_t i = 0; m.ok && i < locals; ++i)
        if (const arm_local_ifunc_plt* r = d->local_iplt[i]; r != nullptr && r->plt_use != -1)
          m.entry(true, r->plt_use, r->usage);
    }
    if (!m.ok) return false;
  }
  // The TLS descriptors' lazy trampoline (code, then its two data words) and call trampoline.
  if (m.placed(plt)) {
    // The lazy trampoline is 24 bytes of code and two data words, as write_tls_trampolines writes
    // it.
    if (t->tlsdesc_plt != 0) m.emit(plt, 'a', t->tlsdesc_plt) && m.emit(plt, 'd', t->tlsdesc_plt + 24);
    if (table->tls_trampoline_offset != 0 && table->tls_trampoline_offset != static_cast<uint64_t>(-1))
      m.emit(plt, 'a', table->tls_trampoline_offset);
  }
  return m.ok;
}
