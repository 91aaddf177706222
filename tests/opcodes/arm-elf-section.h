// Test helper for the ARM disassembler: one section of an ELF object with its bytes and symbol records, handed to
// a context as a listing would hand them.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "kov/elf.h"
#include "kov/kov-target.h"
#include "kov/kov.h"
#include "opcodes/dis-asm.h"
#include "tests/opcodes/dis-test-util.h"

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

// The section listed through one ELF machine's disassembler: its context set up for the machine, the text it
// prints captured, and the disassembler's remembered state reset before and after.
template <void (*reset_state)(), uint32_t architecture>
struct elf_listing : arm_elf_section {
  disassembler_context ctx{};
  text_capture out;

  explicit elf_listing(bool code, uint64_t vma = 0) : arm_elf_section(code, vma) {
    reset_state();
    disassembler_context_init(&ctx, &out, capture_printf);
    ctx.architecture = architecture;
    disassembler_target_setup(&ctx);
    attach(ctx);
  }
  ~elf_listing() { reset_state(); }
};

// A listing of a big section with a symbol for every word, as a disassembler's caller walks it: a mapping symbol at
// the start, then a symbol at each word, every word the same, and the caller's position on each word's own symbol.
// Answers the seconds the listing took; *all_right tells whether every item took 4 bytes and printed the text.
template <typename Listing, typename Print>
double time_symbol_per_word_listing(Listing& l, const char* mapping, size_t words, std::array<uint8_t, 4> word,
                                    Print print, const std::string& text, bool* all_right) {
  l.records.reserve(words + 1);
  l.add_symbol(mapping, 0);
  for (size_t i = 0; i < words; ++i) l.add_symbol("w", 4 * i);
  l.bytes.clear();
  for (size_t i = 0; i < words; ++i) l.bytes.insert(l.bytes.end(), word.begin(), word.end());
  l.attach(l.ctx);
  auto started = std::chrono::steady_clock::now();
  *all_right = true;
  for (size_t i = 0; i < words; ++i) {
    l.ctx.symbol_table_position = static_cast<int32_t>(i + 1);
    l.out.text.clear();
    int n = print(4 * i, &l.ctx);
    *all_right &= n == 4 && l.out.text == text;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}
