// The WebAssembly disassembler: the opcode table, the immediates of each operand class and the name options.
//
// An instruction is one opcode byte and its LEB128 or IEEE immediates; options add names for locals and for the
// globals a compiler of this ABI gives fixed roles.
#include <cstdio>
#include <cstring>

#include "kov/kov.h"
#include "opcodes/dis-asm.h"
#include "support/floatformat.h"

namespace {

// Turns the bytes at one address into one printed WebAssembly instruction and reports how many
// bytes it took. The opcode byte selects a table row, the row's class selects a print routine, and
// that routine pulls its immediates through a reader whose running length becomes the result. A
// false from any print routine travels up unchanged and ends as -1. Option flags and the symbol
// filter live in a private record reached through the context, so wasm_disassembler_setup has to
// run before the options or the filter take effect. The symbol filter and the call printer
// cooperate through a field of that record which is set just while a call operand prints.
enum wasm_opcode_class : uint32_t {
  WASM_CLASS_BLOCK = 0,
  WASM_CLASS_PLAIN = 1,
  WASM_CLASS_BR = 2,
  WASM_CLASS_BR_IF = 3,
  WASM_CLASS_BR_TABLE = 4,
  WASM_CLASS_RETURN = 5,
  WASM_CLASS_CALL = 6,
  WASM_CLASS_CALL_INDIRECT = 8,
  WASM_CLASS_GET = 9,
  WASM_CLASS_SET = 10,
  WASM_CLASS_TEE = 11,
  WASM_CLASS_DROP = 12,
  WASM_CLASS_I32_CONST = 13,
  WASM_CLASS_I64_CONST = 14,
  WASM_CLASS_F32_CONST = 15,
  WASM_CLASS_F64_CONST = 16,
  WASM_CLASS_UNARY = 17,
  WASM_CLASS_BINARY = 18,
  WASM_CLASS_CONVERT = 19,
  WASM_CLASS_LOAD = 20,
  WASM_CLASS_STORE = 21,
  WASM_CLASS_SELECT = 22,
  WASM_CLASS_COMPARE = 23,
  WASM_CLASS_EQZ = 24,
  WASM_CLASS_MEMORY_SIZE = 25,
  WASM_CLASS_MEMORY_GROW = 26,
  WASM_CLASS_SIGNATURE = 27,
};

// The class decides which immediates follow the opcode, so a row with the wrong class would
// consume the wrong number of bytes and misplace the instructions after it. The name is printed,
// and for the GET, SET and TEE classes print_variable also inspects it from its fifth character
// on.
struct wasm_opcode_entry {
  const char* name;  // null ends the table
  wasm_opcode_class opcode_class;
  uint8_t opcode;
};

// Lookup takes the first row with the byte, so the last row (0x60 "signature") stays behind f32.ge.
constexpr wasm_opcode_entry wasm_opcode_table[] = {
    {"block", WASM_CLASS_BLOCK, 0x02}, {"loop", WASM_CLASS_BLOCK, 0x03}, {"if", WASM_CLASS_BLOCK, 0x04},
    {"unreachable", WASM_CLASS_PLAIN, 0x00}, {"nop", WASM_CLASS_PLAIN, 0x01}, {"else", WASM_CLASS_PLAIN, 0x05},
    {"end", WASM_CLASS_PLAIN, 0x0b},
    {"br", WASM_CLASS_BR, 0x0c}, {"br_if", WASM_CLASS_BR_IF, 0x0d}, {"br_table", WASM_CLASS_BR_TABLE, 0x0e},
    {"return", WASM_CLASS_RETURN, 0x0f}, {"call", WASM_CLASS_CALL, 0x10},
    {"call_indirect", WASM_CLASS_CALL_INDIRECT, 0x11},
    {"get_local", WASM_CLASS_GET, 0x20}, {"get_global", WASM_CLASS_GET, 0x23},
    {"set_local", WASM_CLASS_SET, 0x21}, {"set_global", WASM_CLASS_SET, 0x24},
    {"tee_local", WASM_CLASS_TEE, 0x22}, {"drop", WASM_CLASS_DROP, 0x1a},
    {"i32.const", WASM_CLASS_I32_CONST, 0x41}, {"i64.const", WASM_CLASS_I64_CONST, 0x42},
    {"f32.const", WASM_CLASS_F32_CONST, 0x43}, {"f64.const", WASM_CLASS_F64_CONST, 0x44},
    {"i32.clz", WASM_CLASS_UNARY, 0x67}, {"i32.ctz", WASM_CLASS_UNARY, 0x68},
    {"i32.popcnt", WASM_CLASS_UNARY, 0x69}, {"i64.clz", WASM_CLASS_UNARY, 0x79},
    {"i64.ctz", WASM_CLASS_UNARY, 0x7a}, {"i64.popcnt", WASM_CLASS_UNARY, 0x7b},
    {"f32.abs", WASM_CLASS_UNARY, 0x8b}, {"f32.neg", WASM_CLASS_UNARY, 0x8c}, {"f32.ceil", WASM_CLASS_UNARY, 0x8d},
    {"f32.floor", WASM_CLASS_UNARY, 0x8e}, {"f32.trunc", WASM_CLASS_UNARY, 0x8f},
    {"f32.nearest", WASM_CLASS_UNARY, 0x90}, {"f32.sqrt", WASM_CLASS_UNARY, 0x91},
    {"f64.abs", WASM_CLASS_UNARY, 0x99}, {"f64.neg", WASM_CLASS_UNARY, 0x9a}, {"f64.ceil", WASM_CLASS_UNARY, 0x9b},
    {"f64.floor", WASM_CLASS_UNARY, 0x9c}, {"f64.trunc", WASM_CLASS_UNARY, 0x9d},
    {"f64.nearest", WASM_CLASS_UNARY, 0x9e}, {"f64.sqrt", WASM_CLASS_UNARY, 0x9f},
    {"i32.add", WASM_CLASS_BINARY, 0x6a}, {"i32.sub", WASM_CLASS_BINARY, 0x6b}, {"i32.mul", WASM_CLASS_BINARY, 0x6c},
    {"i32.div_s", WASM_CLASS_BINARY, 0x6d}, {"i32.div_u", WASM_CLASS_BINARY, 0x6e},
    {"i32.rem_s", WASM_CLASS_BINARY, 0x6f}, {"i32.rem_u", WASM_CLASS_BINARY, 0x70},
    {"i32.and", WASM_CLASS_BINARY, 0x71}, {"i32.or", WASM_CLASS_BINARY, 0x72}, {"i32.xor", WASM_CLASS_BINARY, 0x73},
    {"i32.shl", WASM_CLASS_BINARY, 0x74}, {"i32.shr_s", WASM_CLASS_BINARY, 0x75},
    {"i32.shr_u", WASM_CLASS_BINARY, 0x76}, {"i32.rotl", WASM_CLASS_BINARY, 0x77},
    {"i32.rotr", WASM_CLASS_BINARY, 0x78},
    {"i64.add", WASM_CLASS_BINARY, 0x7c}, {"i64.sub", WASM_CLASS_BINARY, 0x7d}, {"i64.mul", WASM_CLASS_BINARY, 0x7e},
    {"i64.div_s", WASM_CLASS_BINARY, 0x7f}, {"i64.div_u", WASM_CLASS_BINARY, 0x80},
    {"i64.rem_s", WASM_CLASS_BINARY, 0x81}, {"i64.rem_u", WASM_CLASS_BINARY, 0x82},
    {"i64.and", WASM_CLASS_BINARY, 0x83}, {"i64.or", WASM_CLASS_BINARY, 0x84}, {"i64.xor", WASM_CLASS_BINARY, 0x85},
    {"i64.shl", WASM_CLASS_BINARY, 0x86}, {"i64.shr_s", WASM_CLASS_BINARY, 0x87},
    {"i64.shr_u", WASM_CLASS_BINARY, 0x88}, {"i64.rotl", WASM_CLASS_BINARY, 0x89},
    {"i64.rotr", WASM_CLASS_BINARY, 0x8a},
    {"f32.add", WASM_CLASS_BINARY, 0x92}, {"f32.sub", WASM_CLASS_BINARY, 0x93}, {"f32.mul", WASM_CLASS_BINARY, 0x94},
    {"f32.div", WASM_CLASS_BINARY, 0x95}, {"f32.min", WASM_CLASS_BINARY, 0x96}, {"f32.max", WASM_CLASS_BINARY, 0x97},
    {"f32.copysign", WASM_CLASS_BINARY, 0x98},
    {"f64.add", WASM_CLASS_BINARY, 0xa0}, {"f64.sub", WASM_CLASS_BINARY, 0xa1}, {"f64.mul", WASM_CLASS_BINARY, 0xa2},
    {"f64.div", WASM_CLASS_BINARY, 0xa3}, {"f64.min", WASM_CLASS_BINARY, 0xa4}, {"f64.max", WASM_CLASS_BINARY, 0xa5},
    {"f64.copysign", WASM_CLASS_BINARY, 0xa6},
    {"i32.wrap/i64", WASM_CLASS_CONVERT, 0xa7}, {"i32.trunc_s/f32", WASM_CLASS_CONVERT, 0xa8},
    {"i32.trunc_u/f32", WASM_CLASS_CONVERT, 0xa9}, {"i32.trunc_s/f64", WASM_CLASS_CONVERT, 0xaa},
    {"i32.trunc_u/f64", WASM_CLASS_CONVERT, 0xab}, {"i64.extend_s/i32", WASM_CLASS_CONVERT, 0xac},
    {"i64.extend_u/i32", WASM_CLASS_CONVERT, 0xad}, {"i64.trunc_s/f32", WASM_CLASS_CONVERT, 0xae},
    {"i64.trunc_u/f32", WASM_CLASS_CONVERT, 0xaf}, {"i64.trunc_s/f64", WASM_CLASS_CONVERT, 0xb0},
    {"i64.trunc_u/f64", WASM_CLASS_CONVERT, 0xb1}, {"f32.convert_s/i32", WASM_CLASS_CONVERT, 0xb2},
    {"f32.convert_u/i32", WASM_CLASS_CONVERT, 0xb3}, {"f32.convert_s/i64", WASM_CLASS_CONVERT, 0xb4},
    {"f32.convert_u/i64", WASM_CLASS_CONVERT, 0xb5}, {"f32.demote/f64", WASM_CLASS_CONVERT, 0xb6},
    {"f64.convert_s/i32", WASM_CLASS_CONVERT, 0xb7}, {"f64.convert_u/i32", WASM_CLASS_CONVERT, 0xb8},
    {"f64.convert_s/i64", WASM_CLASS_CONVERT, 0xb9}, {"f64.convert_u/i64", WASM_CLASS_CONVERT, 0xba},
    {"f64.promote/f32", WASM_CLASS_CONVERT, 0xbb}, {"i32.reinterpret/f32", WASM_CLASS_CONVERT, 0xbc},
    {"i64.reinterpret/f64", WASM_CLASS_CONVERT, 0xbd}, {"f32.reinterpret/i32", WASM_CLASS_CONVERT, 0xbe},
    {"f64.reinterpret/i64", WASM_CLASS_CONVERT, 0xbf},
    {"i32.load", WASM_CLASS_LOAD, 0x28}, {"i64.load", WASM_CLASS_LOAD, 0x29}, {"f32.load", WASM_CLASS_LOAD, 0x2a},
    {"f64.load", WASM_CLASS_LOAD, 0x2b}, {"i32.load8_s", WASM_CLASS_LOAD, 0x2c},
    {"i32.load8_u", WASM_CLASS_LOAD, 0x2d}, {"i32.load16_s", WASM_CLASS_LOAD, 0x2e},
    {"i32.load16_u", WASM_CLASS_LOAD, 0x2f}, {"i64.load8_s", WASM_CLASS_LOAD, 0x30},
    {"i64.load8_u", WASM_CLASS_LOAD, 0x31}, {"i64.load16_s", WASM_CLASS_LOAD, 0x32},
    {"i64.load16_u", WASM_CLASS_LOAD, 0x33}, {"i64.load32_s", WASM_CLASS_LOAD, 0x34},
    {"i64.load32_u", WASM_CLASS_LOAD, 0x35},
    {"i32.store", WASM_CLASS_STORE, 0x36}, {"i64.store", WASM_CLASS_STORE, 0x37},
    {"f32.store", WASM_CLASS_STORE, 0x38}, {"f64.store", WASM_CLASS_STORE, 0x39},
    {"i32.store8", WASM_CLASS_STORE, 0x3a}, {"i32.store16", WASM_CLASS_STORE, 0x3b},
    {"i64.store8", WASM_CLASS_STORE, 0x3c}, {"i64.store16", WASM_CLASS_STORE, 0x3d},
    {"i64.store32", WASM_CLASS_STORE, 0x3e},
    {"select", WASM_CLASS_SELECT, 0x1b},
    {"i32.eq", WASM_CLASS_COMPARE, 0x46}, {"i32.ne", WASM_CLASS_COMPARE, 0x47},
    {"i32.lt_s", WASM_CLASS_COMPARE, 0x48}, {"i32.lt_u", WASM_CLASS_COMPARE, 0x49},
    {"i32.gt_s", WASM_CLASS_COMPARE, 0x4a}, {"i32.gt_u", WASM_CLASS_COMPARE, 0x4b},
    {"i32.le_s", WASM_CLASS_COMPARE, 0x4c}, {"i32.le_u", WASM_CLASS_COMPARE, 0x4d},
    {"i32.ge_s", WASM_CLASS_COMPARE, 0x4e}, {"i32.ge_u", WASM_CLASS_COMPARE, 0x4f},
    {"i64.eq", WASM_CLASS_COMPARE, 0x51}, {"i64.ne", WASM_CLASS_COMPARE, 0x52},
    {"i64.lt_s", WASM_CLASS_COMPARE, 0x53}, {"i64.lt_u", WASM_CLASS_COMPARE, 0x54},
    {"i64.gt_s", WASM_CLASS_COMPARE, 0x55}, {"i64.gt_u", WASM_CLASS_COMPARE, 0x56},
    {"i64.le_s", WASM_CLASS_COMPARE, 0x57}, {"i64.le_u", WASM_CLASS_COMPARE, 0x58},
    {"i64.ge_s", WASM_CLASS_COMPARE, 0x59}, {"i64.ge_u", WASM_CLASS_COMPARE, 0x5a},
    {"f32.eq", WASM_CLASS_COMPARE, 0x5b}, {"f32.ne", WASM_CLASS_COMPARE, 0x5c}, {"f32.lt", WASM_CLASS_COMPARE, 0x5d},
    {"f32.gt", WASM_CLASS_COMPARE, 0x5e}, {"f32.le", WASM_CLASS_COMPARE, 0x5f}, {"f32.ge", WASM_CLASS_COMPARE, 0x60},
    {"f64.eq", WASM_CLASS_COMPARE, 0x61}, {"f64.ne", WASM_CLASS_COMPARE, 0x62}, {"f64.lt", WASM_CLASS_COMPARE, 0x63},
    {"f64.gt", WASM_CLASS_COMPARE, 0x64}, {"f64.le", WASM_CLASS_COMPARE, 0x65}, {"f64.ge", WASM_CLASS_COMPARE, 0x66},
    {"i32.eqz", WASM_CLASS_EQZ, 0x45}, {"i64.eqz", WASM_CLASS_EQZ, 0x50},
    {"current_memory", WASM_CLASS_MEMORY_SIZE, 0x3f}, {"grow_memory", WASM_CLASS_MEMORY_GROW, 0x40},
    {"signature", WASM_CLASS_SIGNATURE, 0x60},
    {nullptr, WASM_CLASS_PLAIN, 0},
};
// 173 instruction rows plus the terminator. Adding or removing a row means changing this number
// too, which catches a row lost or doubled by accident.
static_assert(sizeof wasm_opcode_table / sizeof wasm_opcode_table[0] == 173 + 1);

// Names of the locals and globals that a compiler of this ABI gives fixed roles.
constexpr const char* wasm_register_names[] = {"$dpc", "$sp1", "$r0", "$r1", "$rpc", "$pc0", "$rp", "$fp",
                                               "$sp",  "$r2",  "$r3", "$r4", "$r5",  "$r6",  "$r7", "$i0",
                                               "$i1",  "$i2",  "$i3", "$i4", "$i5",  "$i6",  "$i7", "$f0",
                                               "$f1",  "$f2",  "$f3", "$f4", "$f5",  "$f6",  "$f7"};
// The position in the array is the index of the global, so the order matters: get_global 1 is
// annotated with $plt. The register names above work the same way for locals.
constexpr const char* wasm_global_names[] = {"$got", "$plt", "$gpo"};
// Both counts follow from the arrays and serve as the bounds in print_variable, so a name can be
// appended without touching the checks there. With 31 register names, locals 0 to 30 can get one.
constexpr unsigned REGISTER_NAME_COUNT = sizeof wasm_register_names / sizeof wasm_register_names[0];
constexpr unsigned GLOBAL_NAME_COUNT = sizeof wasm_global_names / sizeof wasm_global_names[0];

// State that outlives a single instruction: two flags set from the options text, and a filter that
// print_call switches on and off around one call into the context.
struct wasm_disassembler_private {
  uint8_t show_register_names;
  uint8_t show_global_names;
  const char* section_prefix;  // while a call operand prints: only symbols of this section name it
};

// Shared by every context that brings no record of its own.
wasm_disassembler_private wasm_shared_private{};

// A context that has a target_private must have it pointing to a wasm_disassembler_private,
// because the cast checks nothing. The shared record is the fallback, so callers never receive
// null.
wasm_disassembler_private* private_of(const disassembler_context* context) {
  return context->target_private != nullptr ? static_cast<wasm_disassembler_private*>(context->target_private)
                                            : &wasm_shared_private;
}

// The longest LEB128 encoding of a 64-bit value; a longer run of continuation bytes is malformed.
constexpr unsigned MAX_LEB128_BYTES = 10;

// Reads an LEB128 value byte by byte: *error is set when it is cut short, too long or overflows 64 bits.
uint64_t wasm_read_varint(uint64_t address, disassembler_context* context, bool* error, unsigned* length,
                          bool is_signed) {
  // Each byte carries seven payload bits, lowest group first. The bytes e5 8e 26 give 0x65 + (0x0e
  // << 7) + (0x26 << 14) = 624485, with n ending at 3.
  uint64_t result = 0;
  unsigned shift = 0;
  unsigned n = 0;
  bool overflow = false;
  bool terminated = false;
  uint8_t byte = 0;
  // The count is tested before the read, so an eleventh byte is never requested. Bytes are fetched
  // singly because the length is unknown until the last one is seen; a larger read could fail at
  // the end of the readable range although the value itself is complete.
  while (n < MAX_LEB128_BYTES && context->read_bytes(address + n, &byte, 1, context) == 0) {
    ++n;
    uint8_t payload = byte & 0x7f;
    if (shift < 64) {
      result |= static_cast<uint64_t>(payload) << shift;
      // The payload bits that land above bit 63 must repeat the sign (zero for an unsigned value).
      unsigned fitting = 64 - shift;
      // True for the tenth byte alone, where shift is 63 and a single payload bit still fits; at
      // the ninth, shift 56 leaves room for eight.
      if (fitting < 7) {
        // The sign is taken after the payload has been merged, because bit 63 comes from this very
        // byte.
        bool negative = is_signed && (result >> 63) != 0;
        uint8_t high = static_cast<uint8_t>(payload >> fitting);
        uint8_t expected = negative ? static_cast<uint8_t>(0x7f >> fitting) : 0;
        // As tenth byte of an unsigned value, 01 is accepted (high is 0) while 02 gives high 1 and
        // overflows. For a signed value 7f passes: the sign is set and high equals 0x7f >> 1 =
        // 0x3f.
        if (high != expected) overflow = true;
      }
      shift += 7;
    } else {
      bool negative = is_signed && (result >> 63) != 0;
      if (payload != (negative ? 0x7f : 0)) overflow = true;
    }
    if ((byte & 0x80) == 0) {
      terminated = true;
      break;
    }
  }
  // Bit 6 of the last byte is the sign of a signed value and is copied into all higher bits: the
  // single byte 7f leaves shift at 7 and becomes -1. The test on shift is needed because shifting
  // a 64-bit value by 64 or more is undefined; after ten bytes bit 63 is already filled.
  if (terminated && is_signed && shift < 64 && (byte & 0x40) != 0) result |= ~uint64_t{0} << shift;
  *length = n;
  *error = !terminated || overflow;
  // The value is returned even when *error is set and is then partial or truncated, so callers
  // must look at the flag first.
  return result;
}

// The arguments go on to a printf-style callback that cannot check them, so each must match its
// conversion in the format exactly; this is why print_signed casts to long long for %lld.
template <typename... Args>
void text(disassembler_context* context, const char* format, Args... args) {
  context->print_text(context->output_stream, format, args...);
}

// Returns null for a byte without a row. The scan stops at the null name and not at a byte value,
// since the terminator's opcode 0 is also that of "unreachable".
const wasm_opcode_entry* find_entry(uint8_t opcode) {
  for (const wasm_opcode_entry* e = wasm_opcode_table; e->name != nullptr; ++e)
    if (e->opcode == opcode) return e;
  return nullptr;
}

// The immediates of one instruction, read one after the other from just past the opcode.
struct immediate_reader {
  // The address stays that of the opcode throughout; address + length is the next unread byte. For
  // an f32.const at 0x100 the reader starts with length 1, reads four bytes from 0x101 and ends
  // with length 5.
  disassembler_context* context;
  uint64_t address;
  unsigned length;  // bytes consumed so far, the opcode included

  // Moves past the bytes that were read even when the value is malformed. That does no harm to the
  // result, because a false here makes the whole instruction return -1 and the length is dropped.
  bool read(uint64_t* value, bool is_signed) {
    bool error = false;
    unsigned n = 0;
    *value = wasm_read_varint(address + length, context, &error, &n, is_signed);
    length += n;
    return !error;
  }
  // An unsigned immediate that must fit in 32 bits (indices, counts, alignments, offsets).
  bool read_u32(uint32_t* value) {
    uint64_t v = 0;
    // The order of the two tests matters: v is compared only after the read succeeded. A value
    // such as 0x100000000 is valid LEB128 but is refused here, and *value then stays untouched.
    if (!read(&v, false) || v > 0xffffffff) return false;
    *value = static_cast<uint32_t>(v);
    return true;
  }
  // For immediates of fixed size, taken as they lie in memory. The buffer must have room for count
  // bytes, and length moves only when the read succeeds.
  bool read_raw(uint8_t* bytes, unsigned count) {
    if (context->read_bytes(address + length, bytes, count, context) != 0) return false;
    length += count;
    return true;
  }
};

// The cases are the encoded type bytes: 0x40 for no result, then i32, i64, f32 and f64. Null
// stands for any other value and makes print_block fail.
const char* block_type_text(uint64_t type) {
  switch (type) {
    case 0x40: return "[]";
    case 0x7f: return "[i]";
    case 0x7e: return "[l]";
    case 0x7d: return "[f]";
    case 0x7c: return "[d]";
    default: return nullptr;
  }
}

bool print_block(immediate_reader& in) {
  uint64_t type = 0;
  // Read as unsigned so that the one-byte types keep their encoded value: 7f arrives as 0x7f,
  // where a signed read would yield -1 and match no case.
  if (!in.read(&type, false)) return false;
  const char* type_text = block_type_text(type);
  if (type_text == nullptr) return false;
  text(in.context, "%s", type_text);
  return true;
}

// The format must contain exactly one conversion for an unsigned int; the default puts a blank
// before the number to separate it from the text already printed.
bool print_unsigned(immediate_reader& in, const char* format = " %u") {
  uint32_t value = 0;
  if (!in.read_u32(&value)) return false;
  text(in.context, format, value);
  return true;
}

bool print_branch_table(immediate_reader& in) {
  uint32_t count = 0;
  // The highest count is refused because the number of labels, count + 1, would no longer fit in
  // 32 bits. For the bytes 02 00 01 00 the count is 2, three labels follow and the line shows " 2
  // 0 1 0".
  if (!in.read_u32(&count) || count == 0xffffffff) return false;
  text(in.context, " %u", count);
  // count labels and the default one; each takes at least a byte, so the readable bytes bound the loop.
  for (uint64_t i = 0; i <= count; ++i)
    if (!print_unsigned(in)) return false;
  return true;
}

// Only symbols of the function index space can name a call's operand.
bool print_call(immediate_reader& in) {
  uint32_t index = 0;
  if (!in.read_u32(&index)) return false;
  text(in.context, " ");
  wasm_disassembler_private* p = private_of(in.context);
  // Must be set before the target is printed and cleared right after it: wasm_accept_symbol reads
  // this field, and a value left behind would go on refusing symbols of other sections. The
  // function index is passed where an address is expected.
  p->section_prefix = ".space.function_index";
  in.context->print_target_address(index, in.context);
  p->section_prefix = nullptr;
  return true;
}

bool print_variable(immediate_reader& in, const char* name) {
  uint32_t index = 0;
  if (!in.read_u32(&index)) return false;
  text(in.context, " %u", index);
  const wasm_disassembler_private* p = private_of(in.context);
  // Skips the four characters of "get_", "set_" or "tee_", leaving "local" or "global". Every row
  // of these three classes therefore needs a prefix of that length.
  bool is_local = std::strcmp(name + 4, "local") == 0;
  // An index past the end of the name list is valid and prints as a bare number. With the
  // "registers" option get_local 8 prints " 8 <$sp>"; without it, " 8".
  if (is_local && p->show_register_names && index < REGISTER_NAME_COUNT)
    text(in.context, " <%s>", wasm_register_names[index]);
  else if (!is_local && p->show_global_names && index < GLOBAL_NAME_COUNT)
    text(in.context, " <%s>", wasm_global_names[index]);
  return true;
}

bool print_signed(immediate_reader& in) {
  uint64_t value = 0;
  // Shared by both integer constants. The value is sign-extended to 64 bits, so the byte 7f prints
  // as -1 for either.
  if (!in.read(&value, true)) return false;
  text(in.context, " %lld", static_cast<long long>(value));
  return true;
}

// The size must be at most 8, the length of the buffer, and must agree with the format. The
// callers ask for 9 significant digits for single and 17 for double precision, enough to recover
// the exact value from the text.
bool print_float(immediate_reader& in, const float_format* format, unsigned size, const char* text_format) {
  uint8_t bytes[8];
  if (!in.read_raw(bytes, size)) return false;
  double value = 0;
  float_bits_to_double(format, bytes, &value);
  text(in.context, text_format, value);
  return true;
}

bool print_memory_argument(immediate_reader& in) {
  uint32_t alignment = 0, offset = 0;
  // The two immediates are stored in this order, and || keeps the offset from being read when the
  // alignment failed. The alignment prints as encoded, a power of two: the bytes 02 08 show " a=2
  // 8", meaning 4-byte alignment and offset 8.
  if (!in.read_u32(&alignment) || !in.read_u32(&offset)) return false;
  text(in.context, " a=%u %u", alignment, offset);
  return true;
}

bool print_immediates(immediate_reader& in, const wasm_opcode_entry& e) {
  switch (e.opcode_class) {
    case WASM_CLASS_BLOCK: return print_block(in);
    case WASM_CLASS_BR: case WASM_CLASS_BR_IF: case WASM_CLASS_MEMORY_SIZE: case WASM_CLASS_MEMORY_GROW:
      return print_unsigned(in);
    case WASM_CLASS_BR_TABLE: return print_branch_table(in);
    case WASM_CLASS_CALL: return print_call(in);
    // The type index comes first, then the second immediate; && guarantees that order and stops
    // after a failure.
    case WASM_CLASS_CALL_INDIRECT: return print_unsigned(in) && print_unsigned(in);
    case WASM_CLASS_GET: case WASM_CLASS_SET: case WASM_CLASS_TEE: return print_variable(in, e.name);
    case WASM_CLASS_I32_CONST: case WASM_CLASS_I64_CONST: return print_signed(in);
    case WASM_CLASS_F32_CONST: return print_float(in, &floatformat_ieee_single_little, 4, " %.9g");
    case WASM_CLASS_F64_CONST: return print_float(in, &floatformat_ieee_double_little, 8, " %.17g");
    case WASM_CLASS_LOAD: case WASM_CLASS_STORE: return print_memory_argument(in);
    // Classes without immediates, such as the arithmetic and comparison ones, read nothing, so
    // their instructions are one byte long. A new class that has immediates needs its own case, or
    // its operands would be decoded as opcodes.
    default: return true;
  }
}

bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

// Returns the number of bytes consumed, or -1 when the opcode cannot be read or an immediate is
// cut short or invalid. The name is printed before the immediates are read, so a result of -1 can
// come after part of the line is out. The bytes 10 05 print a call of function 5 and return 2.
int wasm_print_instruction(uint64_t address, disassembler_context* context) {
  uint8_t opcode = 0;
  if (context->read_bytes(address, &opcode, 1, context) != 0) return -1;
  const wasm_opcode_entry* entry = find_entry(opcode);
  if (entry == nullptr) {
    text(context, "\t.byte 0x%02x\n", opcode);
    // A byte without a row is shown as data and counts as one, so a caller that advances by the
    // result resumes at the next byte.
    return 1;
  }
  text(context, "\t%s", entry->name);
  immediate_reader in{context, address, 1};
  if (!print_immediates(in, *entry)) return -1;
  return static_cast<int>(in.length);
}

void wasm_disassembler_setup(disassembler_context* context) {
  if (context->target_private == nullptr) {
    // Clears flags left from an earlier setup before the shared record is taken into use. A
    // context that already has a record keeps it, flags included.
    wasm_shared_private = wasm_disassembler_private{};
    context->target_private = &wasm_shared_private;
  }
  auto* p = static_cast<wasm_disassembler_private*>(context->target_private);
  if (context->options_text != nullptr) {
    // Words are matched by prefix right after each comma, blanks are not skipped, and unknown
    // words are ignored. "registers,globals" sets both flags in two rounds; the loop ends when no
    // further comma is found.
    for (const char* word = context->options_text; word != nullptr;) {
      if (starts_with(word, "registers")) p->show_register_names = 1;
      else if (starts_with(word, "globals")) p->show_global_names = 1;
      const char* comma = std::strchr(word, ',');
      word = comma != nullptr ? comma + 1 : nullptr;
    }
    // Marks the text as handled, so a repeated setup does not parse it again; the flags themselves
    // stay in the record.
    context->options_text = nullptr;
  }
  context->accept_symbol = wasm_accept_symbol;
}

// Decides whether a symbol may name an address. Outside a call operand it refuses a null symbol
// and symbols of the absolute section; during one the section name must also begin with the prefix
// set by print_call.
bool wasm_accept_symbol(const kov_symbol* symbol, disassembler_context* context) {
  if (symbol == nullptr) return false;
  // A symbol may lack a section, or its section a name; the substitute text keeps null away from
  // the string comparisons below.
  const char* section_name = symbol->section != nullptr && symbol->section->name != nullptr ? symbol->section->name : "";
  if (std::strcmp(section_name, "*ABS*") == 0) return false;
  const wasm_disassembler_private* p = private_of(context);
  if (p->section_prefix != nullptr && !starts_with(section_name, p->section_prefix)) return false;
  return true;
}

void wasm_print_options_help(FILE* stream) {
  std::fprintf(stream, "The following WebAssembly-specific disassembler options are supported for use\n"
                       "with the -M switch:\n");
  // %*c prints a blank padded to the given width, which lines up the descriptions: "registers" has
  // 9 letters and width 1, "globals" 7 and width 3, so both reach column 10. A new option needs a
  // width chosen the same way.
  std::fprintf(stream, "  %s%*c %s\n", "registers", 1, ' ', "Disassemble \"register\" names");
  std::fprintf(stream, "  %s%*c %s\n", "globals", 3, ' ', "Name well-known globals");
}
