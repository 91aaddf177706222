// Internal interface of the x86 disassembler: decoder state, opcode entries, operand modes, writers and fixups.
#pragma once

#include <cstddef>
#include <cstdint>

#include "opcodes/dis-asm.h"

// Size flags handed to every operand writer.
inline constexpr int X86_SIZE_DATA32 = 1;  // operand size 32 bits (else 16)
inline constexpr int X86_SIZE_ADDR32 = 2;  // address size 32 bits (64 in 64-bit mode)
inline constexpr int X86_SIZE_SUFFIX = 4;  // always print AT&T size suffixes

// Prefix bits, as seen (prefix_bits) and as consumed by some part of the decoding.
inline constexpr uint32_t PFX_REPE = 0x1;
inline constexpr uint32_t PFX_REPNE = 0x2;
inline constexpr uint32_t PFX_LOCK = 0x4;
inline constexpr uint32_t PFX_SEG_CS = 0x8;
inline constexpr uint32_t PFX_SEG_SS = 0x10;
inline constexpr uint32_t PFX_SEG_DS = 0x20;
inline constexpr uint32_t PFX_SEG_ES = 0x40;
inline constexpr uint32_t PFX_SEG_FS = 0x80;
inline constexpr uint32_t PFX_SEG_GS = 0x100;
inline constexpr uint32_t PFX_OPSIZE = 0x200;
inline constexpr uint32_t PFX_ADSIZE = 0x400;
inline constexpr uint32_t PFX_WAIT = 0x800;

// Codes that the prefix fixups store in prefix_list in place of a byte, so that it prints under another name.
inline constexpr int PSEUDO_REP = 0x1F3;
inline constexpr int PSEUDO_XACQUIRE = 0x2F2;
inline constexpr int PSEUDO_XRELEASE = 0x4F3;
inline constexpr int PSEUDO_BND = 0x4F2;
inline constexpr int PSEUDO_NOTRACK = 0x13E;

// Prefix requirements of an entry.
inline constexpr uint32_t REQ_OPSIZE = 0x200;            // needs a 66 prefix (or VEX/EVEX implied 66)
inline constexpr uint32_t REQ_SELECTOR_PREFIX = 0x203;   // F3, F2 or 66 chose the entry and must be consumed
inline constexpr uint32_t REQ_IGNORE_REPZ = 0x10000;     // F3 selects nothing here
inline constexpr uint32_t REQ_IGNORE_REPNZ = 0x20000;    // F2 selects nothing here
inline constexpr uint32_t REQ_IGNORE_DATA = 0x2000000;   // 66 selects nothing here
inline constexpr uint32_t REQ_IGNORE_PREFIXES = REQ_IGNORE_REPZ | REQ_IGNORE_REPNZ | REQ_IGNORE_DATA;

// Kinds of the reference entries that chain the tables (slot 0's mode of an entry without a name or writer).
enum x86_reference_kind : int32_t {
  REF_INVALID = 0,
  REF_X87 = 1,
  REF_BY_REG = 2,
  REF_BY_MOD = 3,
  REF_BY_RM = 4,
  REF_BY_PREFIX = 5,
  REF_BY_MODE = 6,
  REF_THREE_BYTE = 7,
  REF_XOP = 8,
  REF_VEX3 = 9,
  REF_VEX2 = 10,
  REF_BY_VEX_LENGTH = 11,
  REF_BY_VEX_W = 12,
  REF_EVEX = 13,
  REF_BY_EVEX_LENGTH = 14,
};

// Operand modes: what an operand slot's writer reads and how it names registers and sizes memory.
enum x86_operand_mode : int32_t {
  OPND_NONE = 0,
  OPND_BYTE = 1,
  OPND_BYTE_SWAP = 2,
  OPND_BYTE_PUSH = 3,
  OPND_VAR = 4,
  OPND_VAR_SWAP = 5,
  OPND_ADDR_SIZED = 6,
  OPND_WORD = 7,
  OPND_DWORD = 8,
  OPND_DWORD_SWAP = 9,
  OPND_QWORD = 10,
  OPND_QWORD_SWAP = 11,
  OPND_TBYTE = 12,
  OPND_VECTOR = 13,
  OPND_VECTOR_ELEM_W = 14,
  OPND_VECTOR_ELEM_BW = 15,
  OPND_VECTOR_B = 16,
  OPND_VECTOR_SWAP = 17,
  OPND_XMM = 18,
  OPND_HALF = 19,
  OPND_HALF_BCST = 20,
  OPND_XMM_BYTE = 21,
  OPND_XMM_WORD = 22,
  OPND_XMM_DWORD = 23,
  OPND_XMM_QWORD = 24,
  OPND_EIGHTH = 25,
  OPND_QUARTER = 26,
  OPND_YMM = 27,
  OPND_DUP = 28,
  OPND_TILE = 30,
  OPND_NATIVE = 31,
  OPND_BOUND_PAIR = 32,
  OPND_COND_JUMP = 33,
  OPND_LOOP_JUMP = 34,
  OPND_MOVSXD = 35,
  OPND_BND_ADDR = 36,
  OPND_BND_MAKE = 37,
  OPND_DQ = 38,
  OPND_WORD_IN_REG = 39,
  OPND_BND = 40,
  OPND_BND_SWAP = 41,
  OPND_FAR = 42,
  OPND_CONST_1 = 43,
  OPND_STACK_BRANCH = 44,
  OPND_STACK = 45,
  OPND_Z = 46,
  OPND_OWORD = 47,
  OPND_BYTE_IN_REG = 48,
  OPND_DWORD_IN_REG = 51,
  OPND_VEX_VECTOR = 52,
  OPND_VSIB_D = 53,
  OPND_VSIB_Q = 54,
  OPND_SIBMEM = 55,
  OPND_SCALAR = 56,
  OPND_SCALAR_VVVV = 57,
  OPND_SCALAR_W = 58,
  OPND_ROUNDING = 59,
  OPND_ROUNDING_64 = 60,
  OPND_SAE = 61,
  OPND_MASK = 62,
  OPND_MASK_BD = 63,
};

// Register codes of the fixed- and opcode-register writers.
inline constexpr int32_t REG_ES = 64;   // 64-69: es, cs, ss, ds, fs, gs
inline constexpr int32_t REG_EAX = 70;  // 70-77: eAX .. eDI, by operand size
inline constexpr int32_t REG_ECX = 71;
inline constexpr int32_t REG_EDX = 72;
inline constexpr int32_t REG_EBX = 73;
inline constexpr int32_t REG_ESI = 76;
inline constexpr int32_t REG_EDI = 77;
inline constexpr int32_t REG_AL = 78;   // 78-85: al, cl, dl, bl, ah, ch, dh, bh
inline constexpr int32_t REG_CL = 79;
inline constexpr int32_t REG_AX = 86;   // 86-93: ax .. di
inline constexpr int32_t REG_RAX = 94;  // 94-101: rAX .. rDI, 64-bit by default in 64-bit mode
inline constexpr int32_t REG_ZAX = 102; // ax or eax, never rax
inline constexpr int32_t REG_DX_PORT = 103;

// A writer fills the current operand text from the decoder state: writer(mode, size flags).
using x86_operand_writer = void (*)(int mode, int size_flags);

struct x86_operand_slot {
  x86_operand_writer writer;
  int32_t mode;
};

// One entry of every opcode table. Without a name and a slot-0 writer it is a reference: slot 0's mode is the
// kind of the next table, slot 1's mode the group in it.
struct x86_opcode_entry {
  const char* name;
  x86_operand_slot slots[5];
  uint32_t prefix_requirement;
};

inline bool x86_is_reference(const x86_opcode_entry& e) { return e.name == nullptr && e.slots[0].writer == nullptr; }

// The VEX, XOP and EVEX fields of the instruction being decoded.
struct x86_vex_fields {
  int register_specifier;  // VEX.vvvv, already inverted
  int length;              // 128, 256 or 512
  int implied_prefix;      // 0, 0x66, 0xf3, 0xf2
  int w;
  int evex;
  int r_prime;             // EVEX R' as stored (nonzero: no extension)
  int v_prime;             // EVEX V' as stored (nonzero: no extension)
  int mask_register;       // aaa
  int zeroing;
  int ll;                  // L'L
  int b;
};

inline constexpr int X86_MAX_OPERANDS = 5;
inline constexpr int X86_TEXT_SIZE = 100;
inline constexpr int X86_PREFIX_SLOTS = 14;
inline constexpr int X86_FETCH_BUFFER = 20;
inline constexpr int X86_MAX_INSN_LENGTH = 15;

// The per-call fetch record that the context's target_private points at while one instruction is decoded.
struct x86_fetch_window {
  int fetched_end;  // bytes fetched so far
  uint8_t buffer[X86_FETCH_BUFFER];
  uint64_t start_address;
  int base_size_flags;
};

// Raised by a fetch that cannot be satisfied; the entry point catches it and ends the instruction.
struct x86_fetch_failed {};

struct x86_modrm_fields {
  int mod;
  int reg;
  int rm;
};
struct x86_sib_fields {
  int index;
  int scale;
  int base;
};

// The syntax-dependent spellings of one call.
struct x86_syntax {
  bool intel;
  char open, close, separator, scale;
};

// The whole decoder state: one set of variables for the process, rebuilt by every call.
struct x86_decoder_state {
  int code_mode;         // 0 16-bit, 1 32-bit, 2 64-bit
  int isa_flavour;       // 0 none chosen, 1 AMD64, 2 Intel64; kept across calls
  int syntax_choice;     // 0 AT&T, 1 Intel, -1 from the machine number
  int mnemonic_flavour;  // 0 AT&T mnemonics, 1 Intel mnemonics; kept across calls
  x86_syntax syntax;
  uint64_t insn_address;

  disassembler_context* context;
  x86_fetch_window* window;
  int fetch_cursor;  // positions count from the start of the fetch buffer
  int opcode_start;
  int opcode_end;

  uint32_t prefix_bits;
  uint32_t consumed_prefix_bits;
  int rex_value;
  int rex_consumed;
  int prefix_list[X86_PREFIX_SLOTS];
  int last_lock, last_repz, last_repnz, last_data, last_addr, last_rex, last_segment, last_fwait;
  int first_fwait;  // slot of the first fwait: an fwait that stands alone ends the item there
  uint32_t segment_override;

  bool has_modrm;
  x86_modrm_fields modrm;
  bool has_sib;
  x86_sib_fields sib;
  bool vex_encoded;
  x86_vex_fields vex;

  char mnemonic[X86_TEXT_SIZE];
  int mnemonic_end;
  char operand_text[X86_MAX_OPERANDS][X86_TEXT_SIZE];
  int current_operand;
  // Per operand text: an address to print through print_target_address, or a RIP-relative displacement.
  bool operand_has_address[X86_MAX_OPERANDS];
  uint64_t operand_address[X86_MAX_OPERANDS];
  bool operand_rip_relative[X86_MAX_OPERANDS];
  bool keep_table_order;
  bool is_branch;
};

extern x86_decoder_state x86_state;

// Fetching: make sure the first `position` bytes of the instruction are in the buffer (may raise).
void x86_fetch_to(int position);
uint8_t x86_byte_at(int position);
uint8_t x86_read_u8();
int64_t x86_read_s8();
uint32_t x86_read_u16();
int64_t x86_read_s16();
uint32_t x86_read_u32();
int64_t x86_read_s32();
uint64_t x86_read_u64();

// Text helpers.
void x86_append(const char* text);
void x86_append_char(char c);
void x86_mnemonic_append(const char* text);
const char* x86_prefix_text(int code, int size_flags);
struct x86_number_text {
  char text[24];
};
x86_number_text format_hex_value(uint64_t value);
x86_number_text format_displacement(int64_t value);
// Inconsistencies of the constant tables: reported with their place, then the process aborts.
[[noreturn]] void x86_table_error(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE());
inline void x86_table_assert(bool condition, const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
  if (!condition) x86_table_error(file, line);
}

// Marking prefixes and REX bits consumed.
inline bool x86_has_rex_bit(int bit) { return (x86_state.rex_value & bit) != 0; }
inline void x86_use_rex(int bit) {
  if (x86_state.rex_value & bit) x86_state.rex_consumed |= bit | 0x40;
}
inline void x86_use_prefix(uint32_t bit) { x86_state.consumed_prefix_bits |= (x86_state.prefix_bits & bit); }
inline void x86_mark_prefix_used(uint32_t bit) { x86_state.consumed_prefix_bits |= bit; }
inline bool x86_in_64bit_mode() { return x86_state.code_mode == 2; }
inline bool x86_intel_syntax() { return x86_state.syntax.intel; }
void x86_remove_prefix(int index);
void x86_rename_prefix(int index, int code);
inline constexpr int REX_W = 8, REX_R = 4, REX_X = 2, REX_B = 1;

// The mnemonic templates.
int x86_expand_mnemonic(const char* template_text, int size_flags);

// The opcode tables (built once from their rows).
struct x86_tables;
const x86_tables& x86_opcode_tables();
const x86_opcode_entry& x86_top_entry(int two_byte, int opcode);
bool x86_top_has_modrm(int two_byte, int opcode);
const x86_opcode_entry& x86_group_entry(int kind, int group, int column);
const x86_opcode_entry& x86_invalid_entry();
// The x87 tables.
const x86_opcode_entry& x87_register_form(int opcode_index, int reg);
const char* x87_register_group_name(int group, int rm);
const char* x87_memory_template(int index);
int x87_memory_operand_mode(int index);

// Operand writers.
void write_modrm_operand(int mode, int size_flags);
void write_modrm_vector(int mode, int size_flags);
void write_indirect_target(int mode, int size_flags);
void write_memory_only(int mode, int size_flags);
void write_vector_rm_register_only(int mode, int size_flags);
void write_rm0_register_only(int mode, int size_flags);
void write_segment_register(int mode, int size_flags);
void write_reg_field(int mode, int size_flags);
void write_reg_field_vector(int mode, int size_flags);
void write_vvvv(int mode, int size_flags);
void write_vvvv_if_register_form(int mode, int size_flags);
void write_vvvv_w_swapped(int mode, int size_flags);
void write_is4_register(int mode, int size_flags);
void write_is4_low_bits(int mode, int size_flags);
void write_fixed_vector(int mode, int size_flags);
void write_mask_reg_field(int mode, int size_flags);
void write_rounding(int mode, int size_flags);
void write_immediate(int mode, int size_flags);
void write_immediate64(int mode, int size_flags);
void write_signed_immediate(int mode, int size_flags);
void write_branch_target(int mode, int size_flags);
void write_far_pointer(int mode, int size_flags);
void write_moffs(int mode, int size_flags);
void write_opcode_register(int mode, int size_flags);
void write_fixed_register(int mode, int size_flags);
void write_xchg_first(int mode, int size_flags);
void write_xchg_second(int mode, int size_flags);
void write_st0(int mode, int size_flags);
void write_sti(int mode, int size_flags);
void write_control_register(int mode, int size_flags);
void write_debug_register(int mode, int size_flags);
void write_test_register(int mode, int size_flags);
void write_mmx_reg_field(int mode, int size_flags);
void write_mmx_reg_field_plain(int mode, int size_flags);
void write_mmx_rm(int mode, int size_flags);
void write_mmx_rm_plain(int mode, int size_flags);
void write_mmx_rm_register_only(int mode, int size_flags);
void skip_modrm(int mode, int size_flags);
void write_monitor_operands(int mode, int size_flags);
void write_mwait_operands(int mode, int size_flags);
void write_string_source(int mode, int size_flags);
void write_string_destination(int mode, int size_flags);
// Helpers shared by the writers and fixups.
void write_memory_operand(int mode, int size_flags);
void write_rm_register(int mode, int size_flags);
void write_segment_override();
void write_intel_size(int mode, int size_flags);
void x86_bad_operand();

// Fixups: writers that rename prefixes or edit the mnemonic.
void fixup_rep(int mode, int size_flags);
void fixup_hle_locked(int mode, int size_flags);
void fixup_hle(int mode, int size_flags);
void fixup_hle_release(int mode, int size_flags);
void fixup_bnd(int mode, int size_flags);
void fixup_notrack(int mode, int size_flags);
void fixup_movsxd(int mode, int size_flags);
void fixup_save64(int mode, int size_flags);
void fixup_cmpxchg16b(int mode, int size_flags);
void fixup_sse_compare(int mode, int size_flags);
void fixup_evex_int_compare(int mode, int size_flags);
void fixup_xop_compare(int mode, int size_flags);
void fixup_clmul(int mode, int size_flags);
void write_3dnow_mnemonic(int mode, int size_flags);
void fixup_amd64_sysenter(int mode, int size_flags);

// Whether an operand slot steps over the ModRM byte (the table builder checks that every ModRM entry has one).
bool x86_slot_steps_modrm(const x86_operand_slot& slot);
