// Fuzz target: the Xtensa disassembler and the Xtensa property-table reader. The first byte chooses: bit 0 clear, the
// rest is code in memory of exactly its size, walked as a listing (bit 1: instructions carry relocations, bit 2:
// big-endian data); bit 0 set, the rest is an object file whose sections are disassembled with their property tables
// and whose tables are read in every way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kov/elf32-xtensa.h"
#include "kov/kov.h"
#include "opcodes/dis-asm.h"
#include "tests/kov/fuzz/fuzz-common.h"
#include "tests/opcodes/dis-test-util.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

void ignore(const char*, va_list) {}

// A listing of the bytes: every call consumes 1 to 8 bytes inside them, or reports one read error.
void walk(disassembler_context* ctx, bounded_memory* memory) {
  uint64_t end = memory->base + memory->bytes.size();
  for (uint64_t pc = memory->base; pc < end;) {
    memory->reported = 0;
    int n = xtensa_print_instruction(pc, ctx);
    require(n == -1 || (n >= 1 && n <= 8 && pc + static_cast<uint64_t>(n) <= end));
    require((n < 0) == (memory->reported == 1));
    pc += n > 0 ? static_cast<uint64_t>(n) : 1;
  }
}

void read_tables(kov_file* file, kov_section* section) {
  for (const char* base : {XTENSA_PROP_SECTION_NAME, XTENSA_INSN_SECTION_NAME, XTENSA_LIT_SECTION_NAME})
    for (bool output_addresses : {false, true}) {
      xtensa_property_entry* table = nullptr;
      int count = xtensa_read_property_entries(file, section, &table, base, output_addresses);
      require(count >= -1 && (count <= 0 || table != nullptr) && (count >= 0 || table == nullptr));
      for (int i = 1; i < count; ++i) require(xtensa_property_entry_order(&table[i - 1], &table[i]) <= 0);
      std::free(table);
    }
}

void disassemble_object(const uint8_t* data, size_t size) {
  kovfuzz::input in{data, size};
  kov_file* file = kovfuzz::open_bytes(&in);
  if (file == nullptr) return;
  if (kov_recognize_format(file, KOV_FORMAT_OBJECT)) {
    for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
      read_tables(file, s);
      if ((s->flags & KOV_SEC_HAS_CONTENTS) == 0 || s->size == 0 || s->size > 4096) continue;
      bounded_memory memory;
      memory.bytes.resize(s->size);
      if (!kov_read_section_contents(file, s, memory.bytes.data(), 0, s->size)) continue;
      memory.base = s->vma;
      if (memory.base > UINT64_MAX - s->size) continue;
      text_capture out;
      disassembler_context ctx;
      init_bounded_context(&ctx, &out, &memory, 75, 0, nullptr);
      ctx.section = s;
      ctx.byte_order = DIS_BYTE_ORDER_LITTLE;
      walk(&ctx, &memory);
    }
  }
  // The disassembler keeps the table of the last section: it must not outlive the file.
  xtensa_disassembler_reset_state();
  kov_close_file(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kov_replace_error_handler(ignore);
  uint8_t mode = data[0];
  if ((mode & 1) != 0) {
    disassemble_object(data + 1, size - 1);
    return 0;
  }
  bounded_memory memory;
  memory.bytes.assign(data + 1, data + size);
  memory.bytes.shrink_to_fit();
  memory.base = 0x40000000u - (mode >> 3);
  text_capture out;
  disassembler_context ctx;
  init_bounded_context(&ctx, &out, &memory, 75, 0, nullptr);
  if ((mode & 2) != 0) ctx.flags |= DIS_FLAG_HAS_RELOC;
  ctx.byte_order = (mode & 4) != 0 ? DIS_BYTE_ORDER_BIG : DIS_BYTE_ORDER_LITTLE;
  walk(&ctx, &memory);
  return 0;
}
