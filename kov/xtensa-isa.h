// The Xtensa instruction-set library: the description record of a configured core and the queries that decode,
// encode and describe its instructions through it.
//
// Everything is named by its index in a table of the description, -1 meaning none. A failing query sets the one
// process-wide error code and message and answers -1, null or 0; the library never prints. A typical decode:
// xtensa_isa_insn_buffer_load, xtensa_isa_format_of_insn, per slot xtensa_isa_read_slot and
// xtensa_isa_opcode_in_slot, per operand xtensa_isa_operand_field_read, xtensa_isa_operand_decode_value and, for a
// PC-relative operand, xtensa_isa_operand_unrelocate. Encoding runs the other way: xtensa_isa_format_init_insn, per
// slot xtensa_isa_opcode_to_slot, per operand xtensa_isa_operand_relocate, xtensa_isa_operand_encode_value and
// xtensa_isa_operand_field_write, then xtensa_isa_write_slot and xtensa_isa_insn_buffer_store.
#pragma once

#include <cstdint>

// An instruction or slot buffer: 32-bit words, bit i of the instruction (of the slot) in bit i % 32 of word i / 32.
using xtensa_insnbuf_word = uint32_t;
using xtensa_insnbuf = xtensa_insnbuf_word*;

enum xtensa_isa_error_code : int32_t {
  XTENSA_ISA_OK = 0,
  XTENSA_ISA_BAD_FORMAT = 1,
  XTENSA_ISA_BAD_SLOT = 2,
  XTENSA_ISA_BAD_OPCODE = 3,
  XTENSA_ISA_BAD_OPERAND = 4,
  XTENSA_ISA_BAD_REGFILE = 7,
  XTENSA_ISA_BAD_SYSREG = 8,
  XTENSA_ISA_BAD_STATE = 9,
  XTENSA_ISA_BAD_INTERFACE = 10,
  XTENSA_ISA_BAD_FUNC_UNIT = 11,
  XTENSA_ISA_WRONG_SLOT = 12,
  XTENSA_ISA_NO_FIELD = 13,
  XTENSA_ISA_OUT_OF_MEMORY = 14,
  XTENSA_ISA_BUFFER_OVERFLOW = 15,
  XTENSA_ISA_MISSING_ROUTINE = 16,
  XTENSA_ISA_BAD_VALUE = 17,
};

// Opcode flags.
inline constexpr uint32_t XTENSA_OPCODE_IS_BRANCH = 0x1;  // conditional branch
inline constexpr uint32_t XTENSA_OPCODE_IS_JUMP = 0x2;    // jump or return
inline constexpr uint32_t XTENSA_OPCODE_IS_LOOP = 0x4;
inline constexpr uint32_t XTENSA_OPCODE_IS_CALL = 0x8;

// Operand flags.
inline constexpr uint32_t XTENSA_OPERAND_IS_REGISTER = 0x1;
inline constexpr uint32_t XTENSA_OPERAND_IS_PC_RELATIVE = 0x2;
inline constexpr uint32_t XTENSA_OPERAND_IS_INVISIBLE = 0x4;  // never shown in instruction text
inline constexpr uint32_t XTENSA_OPERAND_IS_UNKNOWN = 0x8;    // a register that is not statically known

// ---------------------------------------------------------------------------------------------------------------
// The description records

// One run of a field's bits inside a slot, high..low in slot-buffer bits.
struct xtensa_field_piece {
  uint8_t high;
  uint8_t low;
};

// Where a field sits in one slot: its pieces from the most significant end, or a constant that reads the same in
// every slot and that writing leaves alone.
struct xtensa_field_layout {
  uint8_t present;      // 0: the slot has no such field
  uint8_t piece_count;  // 0 for a constant field
  uint8_t constant;
  xtensa_field_piece pieces[3];
};

// An opcode in a slot: its template (the slot bits with every operand field zero) and the bits that must equal it.
struct xtensa_opcode_template {
  int32_t opcode;
  uint64_t bits;
  uint64_t mask;
};

struct xtensa_format_record {
  const char* name;
  int32_t length;        // in bytes
  uint32_t fixed_bits;   // what the format's encoder stores in the low bits of a cleared instruction
  int32_t slot_count;
  const int32_t* slots;  // slot indexes, in slot order
};

struct xtensa_slot_record {
  const char* name;
  const char* format_name;
  int32_t position;    // within its format
  uint32_t first_bit;  // the instruction bits first_bit .. first_bit + width - 1 are slot bits 0 ..
  uint32_t width;
  const xtensa_field_layout* fields;  // indexed by field id
  const xtensa_opcode_template* templates;
  int32_t template_count;
  const char* nop_name;  // empty when the slot has no no-op
};

struct xtensa_func_unit_use {
  int32_t unit;
  int32_t stage;
};

struct xtensa_opcode_record {
  const char* name;
  int32_t iclass;
  uint32_t flags;
  const int16_t* slot_templates;  // per slot index: the row of the slot's templates, -1 where not allowed
  int32_t func_unit_use_count;
  const xtensa_func_unit_use* func_unit_uses;
};

// An operand or state argument of an instruction class: 'i' read, 'o' written, 'm' both, 's' (operands only)
// present in the encoding but never shown.
struct xtensa_iclass_arg {
  int32_t id;
  char direction;
};

struct xtensa_iclass_record {
  int32_t operand_count;
  const xtensa_iclass_arg* operands;
  int32_t state_count;
  const xtensa_iclass_arg* states;
  int32_t interface_count;
  const int32_t* interfaces;
};

// Value conversions of an operand kind, in place; 0 on success.
using xtensa_operand_convert_fn = int (*)(uint32_t* value);
using xtensa_operand_relocate_fn = int (*)(uint32_t* value, uint32_t pc);

struct xtensa_operand_record {
  const char* name;
  int32_t field;    // -1 when the operand has no field of its own
  int32_t regfile;  // -1 when it is not a register
  int32_t reg_count;
  uint32_t flags;
  xtensa_operand_convert_fn encode;         // value -> field
  xtensa_operand_convert_fn decode;         // field -> value
  xtensa_operand_relocate_fn relocate;      // absolute target -> PC-relative value
  xtensa_operand_relocate_fn unrelocate;    // PC-relative value -> absolute target
};

struct xtensa_regfile_record {
  const char* name;
  const char* short_name;  // the prefix of register names
  int32_t parent;          // itself unless it is a view of another file
  int32_t entry_bits;
  int32_t entry_count;
};

struct xtensa_state_record {
  const char* name;
  int32_t bits;
  uint32_t flags;
};

struct xtensa_sysreg_record {
  const char* name;
  int32_t number;
  int32_t is_user;
};

struct xtensa_interface_record {
  const char* name;
  int32_t bits;
  uint32_t flags;
  int32_t attribute;
  uint8_t class_id;
};

struct xtensa_func_unit_record {
  const char* name;
  int32_t copies;
};

struct xtensa_name_index_entry {
  const char* name;
  int32_t index;
};

// The handle: a configured core's description and what preparation builds over it.
struct xtensa_isa_tables {
  int32_t big_endian;
  int32_t longest_insn;
  int32_t insnbuf_words;  // set by preparation
  int32_t format_count;
  const xtensa_format_record* formats;
  int (*decode_format)(const xtensa_insnbuf_word* insn);  // format index, or -1
  int (*length_from_bytes)(const uint8_t* bytes);         // length in bytes, or -1
  int32_t slot_count;
  const xtensa_slot_record* slots;
  int32_t field_count;
  int32_t operand_count;
  const xtensa_operand_record* operands;
  int32_t iclass_count;
  const xtensa_iclass_record* iclasses;
  int32_t opcode_count;
  const xtensa_opcode_record* opcodes;
  xtensa_name_index_entry* opcode_index;
  int32_t regfile_count;
  const xtensa_regfile_record* regfiles;
  int32_t state_count;
  const xtensa_state_record* states;
  xtensa_name_index_entry* state_index;
  int32_t sysreg_count;
  const xtensa_sysreg_record* sysregs;
  xtensa_name_index_entry* sysreg_index;
  int32_t max_sysreg_number[2];  // [0] system registers, [1] user registers
  int32_t* sysreg_maps[2];       // per class and register number: the system-register index, or -1
  int32_t interface_count;
  const xtensa_interface_record* interfaces;
  xtensa_name_index_entry* interface_index;
  int32_t func_unit_count;
  const xtensa_func_unit_record* func_units;
  xtensa_name_index_entry* func_unit_index;
};

// The configured core's description (not yet prepared).
extern xtensa_isa_tables xtensa_configured_core;

// The handle the Xtensa ELF back end and the disassembler share; whichever needs it first prepares it.
extern xtensa_isa_tables* xtensa_active_isa;

// ---------------------------------------------------------------------------------------------------------------
// Error state and buffers

xtensa_isa_error_code xtensa_isa_last_error();
const char* xtensa_isa_last_error_text();

int xtensa_isa_insn_buffer_words(xtensa_isa_tables* isa);
// A new uninitialised buffer, or null with "out of memory".
xtensa_insnbuf xtensa_isa_new_insn_buffer(xtensa_isa_tables* isa);
void xtensa_isa_free_insn_buffer(xtensa_isa_tables* isa, xtensa_insnbuf buffer);
// Loads at most `count` bytes, and never more than the longest instruction; a count of 0 lets the instruction's
// own length (from its first byte) decide.
void xtensa_isa_insn_buffer_load(xtensa_isa_tables* isa, xtensa_insnbuf buffer, const uint8_t* bytes, uint32_t count);
// Stores the instruction's bytes; capacity 0 means the longest length. Bytes written, or -1.
int xtensa_isa_insn_buffer_store(xtensa_isa_tables* isa, const xtensa_insnbuf_word* buffer, uint8_t* bytes,
                                 uint32_t capacity);

// ---------------------------------------------------------------------------------------------------------------
// The whole description

// Prepares the configured core: its name indexes and register-number maps. Null after running out of memory, with
// the error code and message stored through the outs when given.
xtensa_isa_tables* xtensa_isa_prepare(xtensa_isa_error_code* code_out, const char** message_out);
// Prepares another description the same way (frees what an earlier preparation of it built).
xtensa_isa_tables* xtensa_isa_prepare_tables(xtensa_isa_tables* isa, xtensa_isa_error_code* code_out,
                                             const char** message_out);
void xtensa_isa_release(xtensa_isa_tables* isa);
int xtensa_isa_longest_insn(xtensa_isa_tables* isa);
int xtensa_isa_length_from_bytes(xtensa_isa_tables* isa, const uint8_t* bytes);
int xtensa_isa_pipeline_stage_count(xtensa_isa_tables* isa);
int xtensa_isa_format_count(xtensa_isa_tables* isa);
int xtensa_isa_opcode_count(xtensa_isa_tables* isa);
int xtensa_isa_regfile_count(xtensa_isa_tables* isa);
int xtensa_isa_state_count(xtensa_isa_tables* isa);
int xtensa_isa_sysreg_count(xtensa_isa_tables* isa);
int xtensa_isa_interface_count(xtensa_isa_tables* isa);
int xtensa_isa_func_unit_count(xtensa_isa_tables* isa);

// ---------------------------------------------------------------------------------------------------------------
// Formats and slots (slot: the slot number within the format)

int xtensa_isa_format_by_name(xtensa_isa_tables* isa, const char* name);
const char* xtensa_isa_format_name(xtensa_isa_tables* isa, int format);
int xtensa_isa_format_of_insn(xtensa_isa_tables* isa, const xtensa_insnbuf_word* insn);
int xtensa_isa_format_init_insn(xtensa_isa_tables* isa, int format, xtensa_insnbuf insn);
int xtensa_isa_format_byte_length(xtensa_isa_tables* isa, int format);
int xtensa_isa_format_slot_count(xtensa_isa_tables* isa, int format);
int xtensa_isa_read_slot(xtensa_isa_tables* isa, int format, int slot, const xtensa_insnbuf_word* insn,
                         xtensa_insnbuf slot_buffer);
int xtensa_isa_write_slot(xtensa_isa_tables* isa, int format, int slot, xtensa_insnbuf insn,
                          const xtensa_insnbuf_word* slot_buffer);
int xtensa_isa_slot_nop(xtensa_isa_tables* isa, int format, int slot);

// ---------------------------------------------------------------------------------------------------------------
// Opcodes

int xtensa_isa_opcode_by_name(xtensa_isa_tables* isa, const char* mnemonic);
int xtensa_isa_opcode_in_slot(xtensa_isa_tables* isa, int format, int slot, const xtensa_insnbuf_word* slot_buffer);
int xtensa_isa_opcode_to_slot(xtensa_isa_tables* isa, int format, int slot, xtensa_insnbuf slot_buffer, int opcode);
const char* xtensa_isa_opcode_mnemonic(xtensa_isa_tables* isa, int opcode);
int xtensa_isa_opcode_branches(xtensa_isa_tables* isa, int opcode);
int xtensa_isa_opcode_jumps(xtensa_isa_tables* isa, int opcode);
int xtensa_isa_opcode_loops(xtensa_isa_tables* isa, int opcode);
int xtensa_isa_opcode_calls(xtensa_isa_tables* isa, int opcode);
int xtensa_isa_opcode_operand_count(xtensa_isa_tables* isa, int opcode);
int xtensa_isa_opcode_state_operand_count(xtensa_isa_tables* isa, int opcode);
int xtensa_isa_opcode_interface_operand_count(xtensa_isa_tables* isa, int opcode);
int xtensa_isa_opcode_func_unit_use_count(xtensa_isa_tables* isa, int opcode);
const xtensa_func_unit_use* xtensa_isa_opcode_func_unit_use(xtensa_isa_tables* isa, int opcode, int n);

// ---------------------------------------------------------------------------------------------------------------
// Operands (n: the operand number within the opcode's class)

const xtensa_operand_record* xtensa_isa_operand_record(xtensa_isa_tables* isa, int opcode, int n);
const char* xtensa_isa_operand_name(xtensa_isa_tables* isa, int opcode, int n);
int xtensa_isa_operand_shown(xtensa_isa_tables* isa, int opcode, int n);
char xtensa_isa_operand_direction(xtensa_isa_tables* isa, int opcode, int n);
int xtensa_isa_operand_field_read(xtensa_isa_tables* isa, int opcode, int n, int format, int slot,
                                  const xtensa_insnbuf_word* slot_buffer, uint32_t* value);
int xtensa_isa_operand_field_write(xtensa_isa_tables* isa, int opcode, int n, int format, int slot,
                                   xtensa_insnbuf slot_buffer, uint32_t value);
// 0 encoded (the value now holds the field), 1 does not fit its raw field (no error set), -1 error.
int xtensa_isa_operand_encode_value(xtensa_isa_tables* isa, int opcode, int n, uint32_t* value);
int xtensa_isa_operand_decode_value(xtensa_isa_tables* isa, int opcode, int n, uint32_t* value);
int xtensa_isa_operand_is_reg(xtensa_isa_tables* isa, int opcode, int n);
int xtensa_isa_operand_regfile_id(xtensa_isa_tables* isa, int opcode, int n);
int xtensa_isa_operand_reg_span(xtensa_isa_tables* isa, int opcode, int n);
int xtensa_isa_operand_reg_known(xtensa_isa_tables* isa, int opcode, int n);
int xtensa_isa_operand_pc_relative(xtensa_isa_tables* isa, int opcode, int n);
int xtensa_isa_operand_relocate(xtensa_isa_tables* isa, int opcode, int n, uint32_t* value, uint32_t pc);
int xtensa_isa_operand_unrelocate(xtensa_isa_tables* isa, int opcode, int n, uint32_t* value, uint32_t pc);
int xtensa_isa_state_operand_state(xtensa_isa_tables* isa, int opcode, int n);
char xtensa_isa_state_operand_direction(xtensa_isa_tables* isa, int opcode, int n);
int xtensa_isa_interface_operand_interface(xtensa_isa_tables* isa, int opcode, int n);

// ---------------------------------------------------------------------------------------------------------------
// Register files, states, system registers, interfaces and functional units

int xtensa_isa_regfile_by_name(xtensa_isa_tables* isa, const char* name);
int xtensa_isa_regfile_by_short_name(xtensa_isa_tables* isa, const char* short_name);
const char* xtensa_isa_regfile_name(xtensa_isa_tables* isa, int regfile);
const char* xtensa_isa_regfile_short_name(xtensa_isa_tables* isa, int regfile);
int xtensa_isa_regfile_parent(xtensa_isa_tables* isa, int regfile);
int xtensa_isa_regfile_entry_bits(xtensa_isa_tables* isa, int regfile);
int xtensa_isa_regfile_entry_count(xtensa_isa_tables* isa, int regfile);
int xtensa_isa_state_by_name(xtensa_isa_tables* isa, const char* name);
const char* xtensa_isa_state_name(xtensa_isa_tables* isa, int state);
int xtensa_isa_state_bits(xtensa_isa_tables* isa, int state);
int xtensa_isa_state_attribute_bit0(xtensa_isa_tables* isa, int state);
int xtensa_isa_state_attribute_bit1(xtensa_isa_tables* isa, int state);
int xtensa_isa_sysreg_by_number(xtensa_isa_tables* isa, int number, int is_user);
int xtensa_isa_sysreg_by_name(xtensa_isa_tables* isa, const char* name);
const char* xtensa_isa_sysreg_name(xtensa_isa_tables* isa, int sysreg);
int xtensa_isa_sysreg_number(xtensa_isa_tables* isa, int sysreg);
int xtensa_isa_sysreg_is_user(xtensa_isa_tables* isa, int sysreg);
int xtensa_isa_interface_by_name(xtensa_isa_tables* isa, const char* name);
const char* xtensa_isa_interface_name(xtensa_isa_tables* isa, int interface);
int xtensa_isa_interface_bits(xtensa_isa_tables* isa, int interface);
int xtensa_isa_interface_attribute_bit0(xtensa_isa_tables* isa, int interface);
int xtensa_isa_interface_attribute_value(xtensa_isa_tables* isa, int interface);
int xtensa_isa_interface_class(xtensa_isa_tables* isa, int interface);
int xtensa_isa_func_unit_by_name(xtensa_isa_tables* isa, const char* name);
const char* xtensa_isa_func_unit_name(xtensa_isa_tables* isa, int unit);
int xtensa_isa_func_unit_copies(xtensa_isa_tables* isa, int unit);
