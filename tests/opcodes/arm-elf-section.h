// Test helper for the ARM disassembler: one section of an ELF object with its bytes and symbol records, handed to
// a context as a listing would hand them.
#pragma once

#include <cstdint>
#include <vector>

#include "kov/elf.h"
#include "kov/kov-target.h"
#include "kov/kov.h"
#include "opcodes/dis-asm.h"

struct arm_elf_section {
  kov_target_vector target{};
  kov_file file{};
  elf_file_data elf{};
  kov_section section{};
  kov_section other_section{};  // another code section of the same file
  std::vector<elf_symbol> records;
  std::vector<kov_symbol*> table;
  std::vector<uint8_t> bytes;

  arm_elf_section(bool code, uint64_t vma) {
    target.flavour = KOV_FLAVOUR_ELF;
    file.target = &target;
    file.format_data = &elf;
    section.owner = &file;
    section.vma = vma;
    section.flags = code ? KOV_SEC_CODE : 0;
    other_section.owner = &file;
    other_section.flags = KOV_SEC_CODE;
  }
  // The records point into the object itself.
  arm_elf_section(const arm_elf_section&) = delete;
  arm_elf_section& operator=(const arm_elf_section&) = delete;

  void add_symbol(const char* name, uint64_t value, uint8_t type = 0, uint8_t branch_kind = 0,
                  kov_section* in = nullptr) {
    elf_symbol s{};
    s.symbol.owner = &file;
    s.symbol.name = name;
    s.symbol.value = value;
    s.symbol.section = in != nullptr ? in : &section;
    s.elf.st_info = type;
    s.elf.st_target_internal = branch_kind;
    records.push_back(s);
  }

  // Points the context at the section, its bytes and the symbol table of the records.
  void attach(disassembler_context& ctx) {
    table.clear();
    for (elf_symbol& s : records) table.push_back(&s.symbol);
    ctx.flavour = KOV_FLAVOUR_ELF;
    ctx.section = &section;
    ctx.symbol_table = table.empty() ? nullptr : table.data();
    ctx.symbol_table_size = static_cast<int32_t>(table.size());
    ctx.buffer = bytes.empty() ? nullptr : bytes.data();
    ctx.buffer_address = section.vma;
    ctx.buffer_length = bytes.size();
  }
};
