// The RISC-V opcode table: its row record, the flags of a row and the match routines the rows name.
#pragma once

#include <cstdint>

// The extension an instruction belongs to (the table's documentation and the round-trip tests read it).
enum riscv_insn_class : uint32_t {
  RISCV_CLASS_I = 1,
  RISCV_CLASS_M,
  RISCV_CLASS_A,
  RISCV_CLASS_F,
  RISCV_CLASS_D,
  RISCV_CLASS_Q,
  RISCV_CLASS_C,
  RISCV_CLASS_F_AND_C,
  RISCV_CLASS_D_AND_C,
  RISCV_CLASS_ZICSR,
  RISCV_CLASS_ZIFENCEI,
  RISCV_CLASS_ZBA,
  RISCV_CLASS_ZBB,
  RISCV_CLASS_ZBC,
};

struct riscv_opcode_entry;
using riscv_match_fn = bool (*)(const riscv_opcode_entry& entry, uint64_t word);

struct riscv_opcode_entry {
  const char* name;  // null ends the table
  uint32_t xlen;     // 0: any, else 32 or 64
  riscv_insn_class insn_class;
  const char* args;  // one character, or C and a second character, per operand
  uint64_t match;
  uint64_t mask;
  riscv_match_fn match_fn;
  uint64_t pinfo;
};

// pinfo: bit 0 marks a pseudo-instruction, bits 1-3 the kind of transfer, bits 4-6 the data-size code.
inline constexpr uint64_t RISCV_INSN_ALIAS = 0x1;
inline constexpr uint64_t RISCV_INSN_TYPE = 0xe;
inline constexpr uint64_t RISCV_INSN_BRANCH = 0x2;
inline constexpr uint64_t RISCV_INSN_CONDBRANCH = 0x4;
inline constexpr uint64_t RISCV_INSN_JSR = 0x6;
inline constexpr uint64_t RISCV_INSN_DREF = 0x8;
inline constexpr uint64_t RISCV_INSN_DATA_SIZE_SHIFT = 4;
inline constexpr uint64_t RISCV_INSN_DATA_SIZE = 0x70;
// Assembler macros: they expand to several instructions and are never matched when disassembling.
inline constexpr uint64_t RISCV_INSN_MACRO = 0xffffffff;

// The table, in its fixed order (first match wins), ending with a row whose name is null.
extern const riscv_opcode_entry riscv_opcode_table[];
extern const unsigned riscv_opcode_table_size;  // rows before the terminator

// Every routine but riscv_match_none requires (word ^ match) & mask == 0, then its own field condition.
bool riscv_match_plain(const riscv_opcode_entry& entry, uint64_t word);
bool riscv_match_none(const riscv_opcode_entry& entry, uint64_t word);
bool riscv_match_same_rs1_rs2(const riscv_opcode_entry& entry, uint64_t word);
bool riscv_match_rd_not_zero(const riscv_opcode_entry& entry, uint64_t word);
bool riscv_match_c_add_form(const riscv_opcode_entry& entry, uint64_t word);
bool riscv_match_c_add_hint_form(const riscv_opcode_entry& entry, uint64_t word);
bool riscv_match_c_nop_form(const riscv_opcode_entry& entry, uint64_t word);
bool riscv_match_c_addi16sp_form(const riscv_opcode_entry& entry, uint64_t word);
bool riscv_match_c_lui_form(const riscv_opcode_entry& entry, uint64_t word);
bool riscv_match_c_lui_hint_form(const riscv_opcode_entry& entry, uint64_t word);
bool riscv_match_c_addi4spn_form(const riscv_opcode_entry& entry, uint64_t word);
bool riscv_match_c_slli_form(const riscv_opcode_entry& entry, uint64_t word);
bool riscv_match_slli_compressible(const riscv_opcode_entry& entry, uint64_t word);
bool riscv_match_c_slli64_form(const riscv_opcode_entry& entry, uint64_t word);
bool riscv_match_srxi_compressible(const riscv_opcode_entry& entry, uint64_t word);

// The encoding length in bytes that the low bits of a word announce: 2, 4, 6 or 8 (2 for the longer forms).
inline unsigned riscv_insn_length(uint64_t word) {
  if ((word & 0x3) != 0x3) return 2;
  if ((word & 0x1f) != 0x1f) return 4;
  if ((word & 0x3f) == 0x1f) return 6;
  if ((word & 0x7f) == 0x3f) return 8;
  return 2;
}
