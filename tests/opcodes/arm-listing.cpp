// Lists a code section the way a disassembly listing does, with its symbols (mapping symbols and typed function
// symbols) deciding ARM, Thumb and data, and compares every item with llvm-objdump's text for the same address.
// Reads from standard input:
//   machine <n>                      a caller-chosen machine (27: armv8.1-m.main)
//   bytes <hex>                      the section contents
//   symbol <value> <name> <st_info>  a symbol of the section (Thumb functions with their value's bit 0 clear and
//                                    branch kind 1 given as a fifth field)
//   expect <address> <text>          llvm-objdump's text at an address
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kov/elf.h"
#include "kov/kov-target.h"
#include "kov/kov.h"
#include "opcodes/dis-asm.h"
#include "tests/opcodes/arm-compare.h"
#include "tests/opcodes/dis-test-util.h"

namespace {

using namespace arm_compare;

struct listing_input {
  uint32_t machine = 0;
  std::vector<uint8_t> bytes;
  std::vector<elf_symbol> symbols;
  std::vector<std::string> names;
  std::map<uint64_t, std::string> expect;
};

listing_input read_input() {
  listing_input in;
  char line[4096];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.rfind("machine ", 0) == 0) {
      in.machine = static_cast<uint32_t>(std::strtoul(text.c_str() + 8, nullptr, 0));
    } else if (text.rfind("bytes ", 0) == 0) {
      for (size_t i = 6; i + 1 < text.size(); i += 2)
        in.bytes.push_back(static_cast<uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
    } else if (text.rfind("symbol ", 0) == 0) {
      char name[256];
      unsigned long value = 0, info = 0, kind = 0;
      if (std::sscanf(text.c_str() + 7, "%lx %255s %lx %lu", &value, name, &info, &kind) >= 3) {
        elf_symbol s{};
        s.symbol.value = value;
        s.elf.st_info = static_cast<uint8_t>(info);
        s.elf.st_target_internal = static_cast<uint8_t>(kind);
        in.symbols.push_back(s);
        in.names.emplace_back(name);
      }
    } else if (text.rfind("expect ", 0) == 0) {
      char* end = nullptr;
      uint64_t address = std::strtoull(text.c_str() + 7, &end, 16);
      while (*end == ' ') ++end;
      in.expect[address] = end;
    }
  }
  return in;
}

// llvm-objdump's text without its symbol and immediate annotations.
std::string llvm_text(std::string t) {
  size_t at = t.find(" <");
  if (at != std::string::npos) t.erase(at);
  at = t.find("@");
  if (at != std::string::npos) t.erase(at);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  return t;
}

// A data directive and its value, or false.
bool data_item(const std::string& text, std::string* directive, unsigned long* value) {
  char name[16];
  if (std::sscanf(text.c_str(), ".%15s %lx", name, value) != 2) return false;
  *directive = name;
  return true;
}

}  // namespace

int main() {
  listing_input in = read_input();
  kov_target_vector target{};
  target.flavour = KOV_FLAVOUR_ELF;
  kov_file file{};
  file.target = &target;
  kov_section section{};
  section.flags = KOV_SEC_CODE;
  section.owner = &file;
  std::vector<kov_symbol*> table;
  for (size_t i = 0; i < in.symbols.size(); ++i) {
    in.symbols[i].symbol.owner = &file;
    in.symbols[i].symbol.name = in.names[i].c_str();
    in.symbols[i].symbol.section = &section;
  }
  for (elf_symbol& s : in.symbols) table.push_back(&s.symbol);
  std::stable_sort(table.begin(), table.end(), [](const kov_symbol* a, const kov_symbol* b) { return a->value < b->value; });

  text_capture out;
  disassembler_context ctx;
  arm_disassembler_reset_state();
  disassembler_context_init(&ctx, &out, capture_printf);
  ctx.architecture = 32;
  ctx.flavour = KOV_FLAVOUR_ELF;
  ctx.machine = in.machine;
  if (in.machine != 0) ctx.flags |= DIS_FLAG_USER_MACHINE;
  disassembler_target_setup(&ctx);
  ctx.buffer = in.bytes.data();
  ctx.buffer_length = in.bytes.size();
  ctx.section = &section;
  ctx.symbol_table = table.data();
  ctx.symbol_table_size = static_cast<int32_t>(table.size());

  long compared = 0, known = 0, mismatches = 0, missing = 0;
  bool previous_data = false;
  for (uint64_t address = 0; address < in.bytes.size();) {
    int position = 0;
    for (size_t i = 0; i < table.size(); ++i)
      if (table[i]->value <= address) position = static_cast<int>(i);
    ctx.symbol_table_position = position;
    out.text.clear();
    int n = arm_print_instruction_little(address, &ctx);
    if (n <= 0) {
      std::printf("%08" PRIx64 "  read failed: %s\n", address, out.text.c_str());
      return 1;
    }
    auto expected = in.expect.find(address);
    std::string dir_ours, dir_theirs;
    unsigned long value_ours = 0, value_theirs = 0;
    bool ours_data = data_item(out.text, &dir_ours, &value_ours);
    if (expected == in.expect.end() && ours_data && previous_data) {
      // Data items end at word boundaries here (a .short up to the boundary, then words); llvm-objdump shows words
      // from the mapping symbol on. The bytes are the same; the items are counted apart.
      ++known;
    } else if (expected == in.expect.end()) {
      // llvm-objdump shows no item here: the items of the two listings do not line up.
      ++missing;
      std::printf("%08" PRIx64 "  ours: %-50s llvm: (nothing at this address)\n", address, out.text.c_str());
    } else {
      ++compared;
      std::string theirs = llvm_text(expected->second);
      bool thumb = ctx.bytes_per_chunk == 2 || (ctx.bytes_per_chunk == 4 && in.machine == 27);
      uint32_t word = 0;
      for (int i = 0; i < n && i < 4; ++i) word |= static_cast<uint32_t>(in.bytes[address + i]) << (8 * i);
      if (thumb && n == 4) word = (word >> 16) | (word << 16);
      bool same;
      if (ours_data || data_item(theirs, &dir_theirs, &value_theirs)) {
        bool theirs_data = data_item(theirs, &dir_theirs, &value_theirs);
        same = theirs_data && dir_ours == dir_theirs && value_ours == value_theirs;
        // A data region that starts off a word boundary: the first item reaches the boundary only.
        if (theirs_data && !same && (address & 3) != 0 && dir_ours != "word" &&
            (value_theirs & ((1ul << (8 * n)) - 1)) == value_ours) {
          same = true;
          ++known;
        }
      } else {
        verdict v = compare_texts(word, thumb, in.machine != 27, out.text, theirs, nullptr);
        if (v == verdict::known) ++known;
        same = v == verdict::same || v == verdict::known;
      }
      if (!same) {
        ++mismatches;
        std::printf("%08" PRIx64 "  ours: %-50s llvm: %s\n", address, out.text.c_str(), theirs.c_str());
      }
    }
    previous_data = ours_data;
    address += static_cast<uint64_t>(n);
  }
  std::printf("%ld items compared, %ld known differences, %ld differ, %ld out of step\n", compared, known, mismatches,
              missing);
  return mismatches + missing == 0 ? 0 : 1;
}
