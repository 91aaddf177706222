// Xtensa objects for the link tests, made by the library itself: an assembler that encodes instructions with the
// instruction-set library (PC-relative operands left to relocations against labels, as an assembler that lets the
// linker relax does), literal pools, property tables, symbols, and the ELF writer; and a listing of a linked
// section through the Xtensa disassembler with the branch and literal targets it decodes.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "kov/elf-write.h"
#include "kov/elf32-xtensa-link.h"
#include "kov/kov-target.h"
#include "kov/kov.h"
#include "opcodes/dis-asm.h"
#include "tests/opcodes/dis-test-util.h"

namespace xtlink {

inline constexpr kov_section_flags CODE =
    KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_CODE | KOV_SEC_READONLY | KOV_SEC_HAS_CONTENTS;
inline constexpr kov_section_flags DATA = KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_DATA | KOV_SEC_HAS_CONTENTS;
inline constexpr kov_section_flags TLS_DATA = DATA | KOV_SEC_THREAD_LOCAL;
inline constexpr kov_section_flags TABLE = KOV_SEC_READONLY | KOV_SEC_HAS_CONTENTS;

inline xtensa_isa_tables* isa() { return xtensa_isa(); }
inline int opcode(const char* name) { return xtensa_isa_opcode_by_name(isa(), name); }

// The shortest single-slot format that takes the opcode, or the one of the given length.
inline int format_for(int op, int length) {
  int best = -1;
  for (int f = 0; f < xtensa_isa_format_count(isa()); ++f) {
    if (xtensa_isa_format_slot_count(isa(), f) != 1) continue;
    xtensa_insnbuf_word slot[xtensa_insn_buffers::WORDS] = {};
    if (xtensa_isa_opcode_to_slot(isa(), f, 0, slot, op) != 0) continue;
    int n = xtensa_isa_format_byte_length(isa(), f);
    if (length != 0 && n != length) continue;
    if (best < 0 || n < xtensa_isa_format_byte_length(isa(), best)) best = f;
  }
  return best;
}

// The bytes of one single-slot instruction from its visible operands; PC-relative operands are left zero.
inline std::vector<uint8_t> encode(const char* mnemonic, std::vector<uint32_t> operands, int length = 0) {
  const int op = opcode(mnemonic);
  const int format = op >= 0 ? format_for(op, length) : -1;
  if (format < 0) return {};
  xtensa_insn_buffers b{};
  xtensa_isa_format_init_insn(isa(), format, b.insn);
  xtensa_isa_opcode_to_slot(isa(), format, 0, b.slot, op);
  size_t next = 0;
  for (int n = 0; n < xtensa_isa_opcode_operand_count(isa(), op); ++n) {
    if (xtensa_isa_operand_shown(isa(), op, n) != 1) continue;
    if (xtensa_isa_operand_pc_relative(isa(), op, n) == 1) continue;
    if (next >= operands.size()) return {};
    uint32_t v = operands[next++];
    if (xtensa_isa_operand_encode_value(isa(), op, n, &v) != 0) return {};
    xtensa_isa_operand_field_write(isa(), op, n, format, 0, b.slot, v);
  }
  xtensa_isa_write_slot(isa(), format, 0, b.insn, b.slot);
  std::vector<uint8_t> bytes(static_cast<size_t>(xtensa_isa_format_byte_length(isa(), format)));
  xtensa_isa_insn_buffer_store(isa(), b.insn, bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

struct reloc_spec {
  uint64_t offset;
  uint32_t type;
  std::string target;  // a label (of any section) or a symbol
  int64_t addend = 0;
};

struct prop_spec {
  uint64_t offset;
  uint64_t size;
  uint32_t flags;
};

// One section being assembled. Labels are local: relocations reach them through the section's symbol.
struct section {
  std::string name;
  kov_section_flags flags = CODE;
  unsigned alignment_power = 2;
  std::vector<uint8_t> bytes;
  std::vector<reloc_spec> relocs;
  std::map<std::string, uint64_t> labels;
  std::vector<prop_spec> props;

  uint64_t here() const { return bytes.size(); }
  section& label(const std::string& l) {
    labels[l] = here();
    return *this;
  }
  section& raw(const std::vector<uint8_t>& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  // An instruction; a PC-relative operand gets a relocation of `type` against `target`.
  section& insn(const char* mnemonic, std::vector<uint32_t> operands = {}, const std::string& target = "",
                uint32_t type = R_XTENSA_SLOT0_OP, int length = 0) {
    std::vector<uint8_t> b = encode(mnemonic, std::move(operands), length);
    if (b.empty()) bytes_failed = true;
    if (!target.empty()) relocs.push_back({here(), type, target, 0});
    return raw(b);
  }
  // A long call as an assembler expands it: l32r a8 of a literal holding the callee, callx8 a8.
  section& longcall(const std::string& literal, const std::string& callee, const char* callx = "callx8",
                    uint32_t reg = 8) {
    relocs.push_back({here(), R_XTENSA_ASM_EXPAND, callee, 0});
    insn("l32r", {reg}, literal);
    return insn(callx, {reg});
  }
  // Zero bytes up to a multiple of 2^power, described as unreachable fill that aligns what follows.
  section& align(unsigned power) {
    const uint64_t unit = uint64_t{1} << power;
    const uint64_t start = here();
    while (bytes.size() % unit != 0) bytes.push_back(0);
    if (here() != start)
      props.push_back({start, here() - start, XTENSA_PROP_UNREACHABLE | XTENSA_PROP_ALIGN | power << XTENSA_PROP_ALIGN_SHIFT});
    return *this;
  }
  section& word(uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (big_endian ? 24 - 8 * i : 8 * i)));
    return *this;
  }
  section& word_reloc(const std::string& target, int64_t addend = 0, uint32_t type = R_XTENSA_32) {
    relocs.push_back({here(), type, target, addend});
    return word(0);
  }
  section& reloc(uint32_t type, const std::string& target, int64_t addend = 0) {
    relocs.push_back({here(), type, target, addend});
    return *this;
  }
  // A property-table range from a label (or the current position) to the current position.
  section& prop_from(const std::string& from, uint32_t flags) {
    uint64_t start = labels.at(from);
    props.push_back({start, here() - start, flags});
    return *this;
  }
  section& prop(uint64_t offset, uint64_t size, uint32_t flags) {
    props.push_back({offset, size, flags});
    return *this;
  }

  bool big_endian = false;
  bool bytes_failed = false;
};

struct symbol_spec {
  std::string name;
  std::string section;  // empty: undefined
  uint64_t value = 0;
  uint64_t size = 0;
  kov_symbol_flags flags = KOV_SYM_GLOBAL;
};

struct object {
  const char* target = "elf32-xtensa-le";
  std::deque<section> sections;
  std::vector<symbol_spec> symbols;
  bool literal_tables = true;  // a ".xt.lit" of the literal ranges beside ".xt.prop"

  bool big_endian() const { return std::string(target) == "elf32-xtensa-be"; }
  section& add(const std::string& name, kov_section_flags flags = CODE, unsigned alignment_power = 2) {
    section s;
    s.name = name;
    s.flags = flags;
    s.alignment_power = alignment_power;
    sections.push_back(s);
    sections.back().big_endian = big_endian();
    return sections.back();
  }
  section* find(const std::string& name) {
    for (section& s : sections)
      if (s.name == name) return &s;
    return nullptr;
  }
  object& global(const std::string& name, const std::string& in, const std::string& label, uint64_t size = 0,
                 kov_symbol_flags flags = KOV_SYM_GLOBAL | KOV_SYM_FUNCTION) {
    symbols.push_back({name, in, find(in)->labels.at(label), size, flags});
    return *this;
  }
  object& undefined(const std::string& name, kov_symbol_flags flags = 0) {
    symbols.push_back({name, "", 0, 0, flags});
    return *this;
  }
};

inline void put_word(std::vector<uint8_t>& bytes, uint32_t value, bool big) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (big ? 24 - 8 * i : 8 * i)));
}

// Writes the object with ".xt.prop" (and ".xt.lit") tables of every section's ranges; false (with the library's
// error set) when the writer refuses it or an instruction did not encode.
inline bool write(const std::string& path, object spec) {
  for (const section& s : spec.sections)
    if (s.bytes_failed) return false;
  // The property tables, one entry per range, each relocated against the section it describes.
  section prop, lit;
  prop.name = ".xt.prop";
  lit.name = ".xt.lit";
  prop.flags = lit.flags = TABLE;
  for (const section& s : spec.sections)
    for (const prop_spec& p : s.props) {
      prop.relocs.push_back({prop.bytes.size(), R_XTENSA_32, "section:" + s.name, static_cast<int64_t>(p.offset)});
      put_word(prop.bytes, 0, spec.big_endian());
      put_word(prop.bytes, static_cast<uint32_t>(p.size), spec.big_endian());
      put_word(prop.bytes, p.flags, spec.big_endian());
      if ((p.flags & XTENSA_PROP_LITERAL) == 0 || !spec.literal_tables) continue;
      lit.relocs.push_back({lit.bytes.size(), R_XTENSA_32, "section:" + s.name, static_cast<int64_t>(p.offset)});
      put_word(lit.bytes, 0, spec.big_endian());
      put_word(lit.bytes, static_cast<uint32_t>(p.size), spec.big_endian());
    }
  if (!prop.bytes.empty()) spec.sections.push_back(prop);
  if (!lit.bytes.empty()) spec.sections.push_back(lit);

  kov_file* out = kov_open_for_writing(path.c_str(), spec.target);
  if (out == nullptr) return false;
  bool ok = kov_assign_format(out, KOV_FORMAT_OBJECT) &&
            out->target->choose_arch_mach(out, KOV_ARCH_XTENSA, KOV_MACH_XTENSA);
  std::map<std::string, kov_section*> made;
  for (const section& s : spec.sections) {
    if (!ok) break;
    kov_section_flags flags = s.flags | (s.relocs.empty() ? 0 : KOV_SEC_RELOC);
    if (s.bytes.empty()) flags &= ~KOV_SEC_HAS_CONTENTS;
    kov_section* k = kov_add_new_section_flags(out, s.name.c_str(), flags);
    ok = k != nullptr;
    if (!ok) break;
    k->size = s.bytes.size();
    k->alignment_power = s.alignment_power;
    made[s.name] = k;
  }
  // Symbols: the sections' own (for relocations against labels) and the named ones.
  std::deque<kov_symbol*> symbols;
  std::deque<std::string> names;
  std::map<std::string, kov_symbol**> by_name;
  std::vector<kov_symbol*> listed;
  for (const symbol_spec& sym : spec.symbols) {
    if (!ok) break;
    kov_symbol* k = out->target->new_symbol(out);
    k->name = sym.name.c_str();
    k->value = sym.value;
    k->flags = sym.flags;
    k->section = sym.section.empty() ? &kov_undefined_section : made.at(sym.section);
    if (sym.size != 0) reinterpret_cast<elf_symbol*>(k)->elf.st_size = sym.size;
    symbols.push_back(k);
    by_name[sym.name] = &symbols.back();
  }
  auto section_symbol = [&](kov_section* k) {
    if ((k->symbol->flags & ELF_SYM_SECTION_IN_USE) == 0) listed.push_back(k->symbol);
    k->symbol->flags |= ELF_SYM_SECTION_IN_USE;
    return k->symbol_ptr;
  };
  // The writer keeps the relocation lists until the file is closed.
  std::deque<kov_reloc_entry> entries;
  std::deque<std::vector<kov_reloc_entry*>> lists;
  for (const section& s : spec.sections) {
    if (!ok) break;
    std::vector<kov_reloc_entry*>& list = lists.emplace_back();
    for (const reloc_spec& r : s.relocs) {
      const kov_howto* howto = elf_xtensa_howto_of_type(r.type);
      kov_symbol** target = nullptr;
      uint64_t addend = static_cast<uint64_t>(r.addend);
      if (r.target.rfind("section:", 0) == 0) {
        target = section_symbol(made.at(r.target.substr(8)));
      } else if (auto named = by_name.find(r.target); named != by_name.end()) {
        target = named->second;
      } else {
        for (const section& t : spec.sections)
          if (auto l = t.labels.find(r.target); l != t.labels.end()) {
            target = section_symbol(made.at(t.name));
            addend += l->second;
          }
      }
      if (target == nullptr && !r.target.empty()) {
        // A name no label or symbol has is an undefined global symbol.
        kov_symbol* k = out->target->new_symbol(out);
        names.push_back(r.target);
        k->name = names.back().c_str();
        k->flags = KOV_SYM_GLOBAL;
        k->section = &kov_undefined_section;
        symbols.push_back(k);
        by_name[r.target] = target = &symbols.back();
      }
      ok = howto != nullptr && target != nullptr;
      if (!ok) break;
      entries.push_back(kov_reloc_entry{target, r.offset, addend, howto});
      list.push_back(&entries.back());
    }
    if (ok && !list.empty())
      out->target->store_relocs(out, made.at(s.name), list.data(), static_cast<unsigned>(list.size()));
  }
  for (kov_symbol* k : symbols) listed.push_back(k);
  listed.push_back(nullptr);
  ok = ok && kov_set_output_symbols(out, listed.data(), static_cast<uint32_t>(listed.size() - 1));
  for (const section& s : spec.sections)
    if (ok && !s.bytes.empty()) ok = kov_write_section_contents(out, made.at(s.name), s.bytes.data(), 0, s.bytes.size());
  if (!ok) {
    kov_close_without_writing(out);
    return false;
  }
  return kov_close_file(out);
}

// ---------------------------------------------------------------------------------------------------------------
// Listing a linked section

// One item of a listing: its address, length, text and, for a PC-relative operand, the address it reaches.
struct item {
  uint64_t address;
  int length;
  std::string text;
  uint64_t target;
  bool has_target;
};

inline int print_nothing(void*, const char*, ...) { return 0; }

// The items of an output section, from the Xtensa disassembler with the file's property tables: every item, or
// `count` items from `start`.
inline std::vector<item> listing(kov_file* file, kov_section* s, uint64_t start = 0, size_t count = ~size_t{0}) {
  std::vector<uint8_t> contents(s->size);
  if (s->size != 0 && !kov_read_section_contents(file, s, contents.data(), 0, s->size)) return {};
  text_capture out;
  disassembler_context ctx{};
  disassembler_context_init(&ctx, &out, capture_printf);
  ctx.architecture = 75;
  ctx.section = s;
  ctx.byte_order = file->target->data_order == KOV_BIG_ENDIAN ? DIS_BYTE_ORDER_BIG : DIS_BYTE_ORDER_LITTLE;
  ctx.buffer = contents.data();
  ctx.buffer_address = s->vma;
  ctx.buffer_length = contents.size();
  std::vector<item> items;
  for (uint64_t pc = start != 0 ? start : s->vma; pc < s->vma + s->size && items.size() < count;) {
    out.text.clear();
    ctx.target = 0;
    ctx.insn_kind = 0;
    int n = xtensa_print_instruction(pc, &ctx);
    bool has_target = out.text.find("0x0000") != std::string::npos;
    items.push_back({pc, n, out.text, ctx.target, has_target});
    pc += n > 0 ? static_cast<uint64_t>(n) : 1;
  }
  xtensa_disassembler_reset_state();
  return items;
}

// The mnemonics and operands of a listing without the addresses of targets, one item per line.
inline std::string texts(const std::vector<item>& items) {
  std::string all;
  for (const item& i : items) {
    std::string t = i.text;
    size_t at = t.find(" (0x");
    if (at != std::string::npos) t = t.substr(0, at);
    all += t + "\n";
  }
  return all;
}

}  // namespace xtlink
