// The x86 disassembler front end: options, byte fetching, the prefix scan, the table walk and the printed line.
#include "opcodes/x86-dis.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "opcodes/dis-asm.h"

x86_decoder_state x86_state{};

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Per call: mode, syntax and options.

// The machine numbers of the x86 architecture records that the decoder reads.
constexpr uint32_t MACH_INTEL_SYNTAX = 0x1;
constexpr uint32_t MACH_I8086 = 0x2;
constexpr uint32_t MACH_I386 = 0x4;
constexpr uint32_t MACH_L1OM = 0x20;

bool starts_with(const char* p, const char* word) { return std::strncmp(p, word, std::strlen(word)) == 0; }

// Reads the comma-separated options text; later words override earlier ones. Unknown words are ignored.
void apply_options(const char* text, int* size_flags) {
  x86_decoder_state& s = x86_state;
  for (const char* p = text; p != nullptr && *p != '\0';) {
    if (starts_with(p, "amd64")) {
      s.isa_flavour = 1;
    } else if (starts_with(p, "intel64")) {
      s.isa_flavour = 2;  // tested before "intel": it chooses the ISA, not the syntax
    } else if (starts_with(p, "x86-64")) {
      s.code_mode = 2;
      *size_flags |= X86_SIZE_ADDR32 | X86_SIZE_DATA32;
    } else if (starts_with(p, "i386")) {
      s.code_mode = 1;
      *size_flags |= X86_SIZE_ADDR32 | X86_SIZE_DATA32;
    } else if (starts_with(p, "i8086")) {
      s.code_mode = 0;
      *size_flags &= ~(X86_SIZE_ADDR32 | X86_SIZE_DATA32);
    } else if (starts_with(p, "intel")) {
      s.syntax_choice = 1;
      if (starts_with(p + 5, "-mnemonic")) s.mnemonic_flavour = 1;
    } else if (starts_with(p, "att")) {
      s.syntax_choice = 0;
      if (starts_with(p + 3, "-mnemonic")) s.mnemonic_flavour = 0;
    } else if (starts_with(p, "addr")) {
      if (s.code_mode == 2) {
        if (p[4] == '3' && p[5] == '2') *size_flags &= ~X86_SIZE_ADDR32;
        else if (p[4] == '6' && p[5] == '4') *size_flags |= X86_SIZE_ADDR32;
      } else {
        if (p[4] == '1' && p[5] == '6') *size_flags &= ~X86_SIZE_ADDR32;
        else if (p[4] == '3' && p[5] == '2') *size_flags |= X86_SIZE_ADDR32;
      }
    } else if (starts_with(p, "data")) {
      if (p[4] == '1' && p[5] == '6') *size_flags &= ~X86_SIZE_DATA32;
      else if (p[4] == '3' && p[5] == '2') *size_flags |= X86_SIZE_DATA32;
    } else if (starts_with(p, "suffix")) {
      *size_flags |= X86_SIZE_SUFFIX;
    }
    p = std::strchr(p, ',');
    if (p != nullptr) ++p;
  }
}

// Address mode and size flags from the machine number, then the options; answers the base size flags.
int choose_mode_and_options(disassembler_context* context) {
  x86_decoder_state& s = x86_state;
  int size_flags;
  if (context->machine & MACH_I386) {
    s.code_mode = 1;
    size_flags = X86_SIZE_ADDR32 | X86_SIZE_DATA32;
  } else if (context->machine == MACH_I8086) {
    s.code_mode = 0;
    size_flags = 0;
  } else {
    s.code_mode = 2;
    size_flags = X86_SIZE_ADDR32 | X86_SIZE_DATA32;
  }
  if (s.syntax_choice == -1) s.syntax_choice = (context->machine & MACH_INTEL_SYNTAX) ? 1 : 0;
  if (context->options_text != nullptr) apply_options(context->options_text, &size_flags);
  if (s.syntax_choice == 1) s.syntax = x86_syntax{true, '[', ']', '+', '*'};
  else s.syntax = x86_syntax{false, '(', ')', ',', ','};
  context->bytes_per_line = (context->machine & MACH_L1OM) ? 8 : 7;
  return size_flags;
}

// Installs the fetch record in target_private for one call and takes it out again on every way out, so that
// the context never keeps a pointer to the record of a finished call.
class fetch_window_installation {
 public:
  fetch_window_installation(disassembler_context* context, x86_fetch_window* window) : context_(context) {
    context_->target_private = window;
    x86_state.window = window;
    x86_state.context = context;
  }
  ~fetch_window_installation() {
    context_->target_private = nullptr;
    x86_state.window = nullptr;
    x86_state.context = nullptr;
  }
  fetch_window_installation(const fetch_window_installation&) = delete;
  fetch_window_installation& operator=(const fetch_window_installation&) = delete;

 private:
  disassembler_context* context_;
};

void start_instruction(uint64_t address, x86_fetch_window* window, int base_size_flags) {
  x86_decoder_state& s = x86_state;
  *window = x86_fetch_window{};
  window->start_address = address;
  window->base_size_flags = base_size_flags;
  s.insn_address = address;
  s.fetch_cursor = s.opcode_start = s.opcode_end = 0;
  s.mnemonic[0] = '\0';
  s.mnemonic_end = 0;
  for (int i = 0; i < X86_MAX_OPERANDS; ++i) {
    s.operand_text[i][0] = '\0';
    s.operand_has_address[i] = false;
    s.operand_address[i] = 0;
    s.operand_rip_relative[i] = false;
  }
  s.current_operand = 0;
  s.keep_table_order = false;
  s.is_branch = false;
  s.has_modrm = false;
  s.modrm = {};
  s.has_sib = false;
  s.sib = {};
  s.vex_encoded = false;
  s.vex = {};
}

// ---------------------------------------------------------------------------------------------------------------
// Output.

void print(const char* format, const char* text) {
  disassembler_context* c = x86_state.context;
  c->print_text(c->output_stream, format, text);
}

// After a failed fetch: the first byte alone is the item, shown as its prefix name or as a byte.
int finish_after_failed_fetch() {
  x86_decoder_state& s = x86_state;
  if (s.fetch_cursor == 0) return -1;
  uint8_t first = s.window->buffer[0];
  const char* name = x86_prefix_text(first, s.window->base_size_flags);
  disassembler_context* c = s.context;
  if (name != nullptr) c->print_text(c->output_stream, "%s", name);
  else c->print_text(c->output_stream, ".byte 0x%x", first);
  return 1;
}

// Prints prefix codes [0, end) that are still in the list; "%s%s" with a blank between, or "%s " each.
int print_prefix_names(int end, bool blank_after_each) {
  x86_decoder_state& s = x86_state;
  int printed = 0;
  for (int i = 0; i < end; ++i) {
    if (s.prefix_list[i] == 0) continue;
    const char* name = x86_prefix_text(s.prefix_list[i], s.window->base_size_flags);
    x86_table_assert(name != nullptr);
    disassembler_context* c = s.context;
    if (blank_after_each) c->print_text(c->output_stream, "%s ", name);
    else c->print_text(c->output_stream, "%s%s", printed == 0 ? "" : " ", name);
    ++printed;
  }
  return printed;
}

// ---------------------------------------------------------------------------------------------------------------
// Prefix scan.

enum class scan_result { decode, prefixes_only };

scan_result scan_prefixes() {
  x86_decoder_state& s = x86_state;
  s.prefix_bits = s.consumed_prefix_bits = 0;
  s.rex_value = s.rex_consumed = 0;
  s.segment_override = 0;
  s.last_lock = s.last_repz = s.last_repnz = s.last_data = s.last_addr = s.last_rex = s.last_segment =
      s.last_fwait = s.first_fwait = -1;
  for (int& code : s.prefix_list) code = 0;
  int slot = 0;
  int examined = 0;
  bool consumed_all = false;
  while (examined < X86_PREFIX_SLOTS) {
    x86_fetch_to(s.fetch_cursor + 1);
    uint8_t byte = s.window->buffer[s.fetch_cursor];
    int new_rex = 0;
    uint32_t segment = 0;
    switch (byte) {
      case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x46: case 0x47:
      case 0x48: case 0x49: case 0x4a: case 0x4b: case 0x4c: case 0x4d: case 0x4e: case 0x4f:
        if (!x86_in_64bit_mode()) return scan_result::decode;  // inc/dec outside 64-bit mode
        new_rex = byte;
        s.last_rex = slot;
        break;
      case 0xf3: s.prefix_bits |= PFX_REPE; s.last_repz = slot; break;
      case 0xf2: s.prefix_bits |= PFX_REPNE; s.last_repnz = slot; break;
      case 0xf0: s.prefix_bits |= PFX_LOCK; s.last_lock = slot; break;
      case 0x2e: segment = PFX_SEG_CS; break;
      case 0x36: segment = PFX_SEG_SS; break;
      case 0x3e: segment = PFX_SEG_DS; break;
      case 0x26: segment = PFX_SEG_ES; break;
      case 0x64: segment = PFX_SEG_FS; break;
      case 0x65: segment = PFX_SEG_GS; break;
      case 0x66: s.prefix_bits |= PFX_OPSIZE; s.last_data = slot; break;
      case 0x67: s.prefix_bits |= PFX_ADSIZE; s.last_addr = slot; break;
      case 0x9b:
        s.last_fwait = slot;
        if (s.first_fwait < 0) s.first_fwait = slot;
        if (s.prefix_bits != 0 || s.rex_value != 0) {
          // The fwait closes what came before it: it is its own instruction after those prefixes.
          s.prefix_bits |= PFX_WAIT;
          ++s.fetch_cursor;
          s.rex_consumed = s.rex_value;
          return s.rex_consumed != 0 ? scan_result::prefixes_only : scan_result::decode;
        }
        s.prefix_bits = PFX_WAIT;
        break;
      default:
        return scan_result::decode;
    }
    if (segment != 0) {
      s.prefix_bits |= segment;
      s.last_segment = slot;
      // In 64-bit mode the CS, SS, DS and ES prefixes do not override the segment of an address.
      if (!x86_in_64bit_mode() || segment == PFX_SEG_FS || segment == PFX_SEG_GS) s.segment_override = segment;
    }
    ++examined;
    if (s.rex_value != 0) {
      // A REX prefix followed by another prefix is ignored: the REX byte stands alone.
      s.rex_consumed = s.rex_value;
      return scan_result::prefixes_only;
    }
    if (byte != 0x9b) s.prefix_list[slot++] = byte;
    s.rex_value = new_rex;
    ++s.fetch_cursor;
    consumed_all = examined == X86_PREFIX_SLOTS;
  }
  return consumed_all ? scan_result::prefixes_only : scan_result::decode;
}

// ---------------------------------------------------------------------------------------------------------------
// Table walk.

void read_modrm_at_cursor() {
  x86_decoder_state& s = x86_state;
  x86_fetch_to(s.fetch_cursor + 1);
  uint8_t byte = s.window->buffer[s.fetch_cursor];
  s.modrm = {byte >> 6, (byte >> 3) & 7, byte & 7};
}

int implied_prefix_of(int bits) {
  static constexpr int IMPLIED[4] = {0, 0x66, 0xf3, 0xf2};
  return IMPLIED[bits & 3];
}

// The column of a mandatory-prefix group; the prefix that chose it is part of the opcode and is not printed.
int choose_prefix_column(int group) {
  x86_decoder_state& s = x86_state;
  if (s.vex_encoded) {
    switch (s.vex.implied_prefix) {
      case 0xf3: x86_mark_prefix_used(PFX_REPE); return 1;
      case 0x66: x86_mark_prefix_used(PFX_OPSIZE); return 2;
      case 0xf2: x86_mark_prefix_used(PFX_REPNE); return 3;
      default: return 0;
    }
  }
  int column = 0;
  uint32_t chooser = 0;
  int chooser_index = -1;
  if (s.prefix_bits & (PFX_REPE | PFX_REPNE)) {
    bool repz_last = s.last_repz > s.last_repnz;
    column = repz_last ? 1 : 3;
    chooser = repz_last ? PFX_REPE : PFX_REPNE;
    chooser_index = repz_last ? s.last_repz : s.last_repnz;
    const x86_opcode_entry& candidate = x86_group_entry(REF_BY_PREFIX, group, column);
    if (candidate.name == nullptr && (candidate.prefix_requirement & (chooser << 16))) column = 0;
  }
  if (column == 0 && (s.prefix_bits & PFX_OPSIZE)) {
    column = 2;
    chooser = PFX_OPSIZE;
    chooser_index = s.last_data;
  }
  if (column != 0) {
    x86_mark_prefix_used(chooser);
    if (chooser_index >= 0) s.prefix_list[chooser_index] = 0;
  }
  return column;
}

// XOP (8F) and three-byte VEX (C4): the two payload bytes before the opcode. Answers false for a map outside
// the range, leaving the cursor on the first payload byte.
bool read_three_byte_vex_payload(int first_map, int* map) {
  x86_decoder_state& s = x86_state;
  x86_fetch_to(s.fetch_cursor + 3);
  const uint8_t* b = s.window->buffer + s.fetch_cursor;
  *map = b[0] & 0x1f;
  if (*map < first_map || *map > first_map + 2) return false;
  s.rex_value = ((b[0] & 0x80) ? 0 : REX_R) | ((b[0] & 0x40) ? 0 : REX_X) | ((b[0] & 0x20) ? 0 : REX_B);
  s.vex.w = b[1] >> 7;
  if (s.vex.w && x86_in_64bit_mode()) s.rex_value |= REX_W;
  s.vex.register_specifier = (~b[1] >> 3) & 0xf;
  s.vex.length = (b[1] & 4) ? 256 : 128;
  s.vex.implied_prefix = implied_prefix_of(b[1]);
  s.vex_encoded = true;
  s.fetch_cursor += 2;
  return true;
}

// The opcode byte after a VEX-type payload; the ModRM byte follows unless the opcode has none.
int read_vex_opcode(bool has_modrm) {
  x86_decoder_state& s = x86_state;
  x86_fetch_to(s.fetch_cursor + 1);
  int opcode = s.window->buffer[s.fetch_cursor++];
  s.opcode_end = s.fetch_cursor;
  s.has_modrm = has_modrm;
  if (has_modrm) read_modrm_at_cursor();
  else s.modrm = {};
  return opcode;
}

const x86_opcode_entry& walk_xop() {
  x86_decoder_state& s = x86_state;
  int map;
  if (!read_three_byte_vex_payload(8, &map)) return x86_invalid_entry();
  // Outside 64-bit mode there are only eight registers of each kind: the R, X and B bits extend nothing.
  if (!x86_in_64bit_mode()) s.rex_value = 0;
  int opcode = read_vex_opcode(true);
  if (s.vex.implied_prefix != 0) return x86_invalid_entry();
  return x86_group_entry(REF_XOP, map - 8, opcode);
}

const x86_opcode_entry& walk_vex3() {
  x86_decoder_state& s = x86_state;
  int map;
  if (!read_three_byte_vex_payload(1, &map)) return x86_invalid_entry();
  // Outside 64-bit mode the inverted R, X, B bits are ignored and W does not act as REX.W.
  if (!x86_in_64bit_mode()) s.rex_value = 0;
  int opcode = s.window->buffer[s.fetch_cursor];
  int read = read_vex_opcode(!(map == 1 && opcode == 0x77));
  return x86_group_entry(REF_VEX3, map - 1, read);
}

const x86_opcode_entry& walk_vex2(int group) {
  x86_decoder_state& s = x86_state;
  x86_fetch_to(s.fetch_cursor + 2);
  uint8_t b = s.window->buffer[s.fetch_cursor];
  s.rex_value = (b & 0x80) ? 0 : REX_R;
  s.vex.register_specifier = (~b >> 3) & 0xf;
  s.vex.length = (b & 4) ? 256 : 128;
  s.vex.implied_prefix = implied_prefix_of(b);
  s.vex.w = 0;
  s.vex_encoded = true;
  ++s.fetch_cursor;
  int opcode = s.window->buffer[s.fetch_cursor];
  int read = read_vex_opcode(!(group == 0 && opcode == 0x77));
  return x86_group_entry(REF_VEX2, group, read);
}

const x86_opcode_entry& walk_evex() {
  x86_decoder_state& s = x86_state;
  s.keep_table_order = false;
  s.vex.evex = 1;
  x86_fetch_to(s.fetch_cursor + 4);
  const uint8_t* b = s.window->buffer + s.fetch_cursor;
  int map = b[0] & 0xf;
  if (map < 1 || map > 3) return x86_invalid_entry();
  s.vex.r_prime = b[0] & 0x10;
  s.rex_value = ((b[0] & 0x80) ? 0 : REX_R) | ((b[0] & 0x40) ? 0 : REX_X) | ((b[0] & 0x20) ? 0 : REX_B);
  ++s.fetch_cursor;
  s.vex.w = b[1] >> 7;
  if (s.vex.w && x86_in_64bit_mode()) s.rex_value |= REX_W;
  s.vex.register_specifier = (~b[1] >> 3) & 0xf;
  if (!(b[1] & 4)) return x86_invalid_entry();  // the fixed one bit of the second payload byte
  s.vex.implied_prefix = implied_prefix_of(b[1]);
  ++s.fetch_cursor;
  s.vex.zeroing = b[2] >> 7;
  s.vex.ll = (b[2] >> 5) & 3;
  s.vex.b = (b[2] >> 4) & 1;
  s.vex.v_prime = b[2] & 8;
  s.vex.mask_register = b[2] & 7;
  if (!x86_in_64bit_mode()) {
    s.rex_value &= ~REX_B;
    s.vex.r_prime = 1;
    s.vex.v_prime = 1;
  }
  s.vex_encoded = true;
  ++s.fetch_cursor;
  int opcode = read_vex_opcode(true);
  // A register operand with b set carries rounding control in L'L: the vector is 512 bits.
  if (s.modrm.mod == 3 && s.vex.b) {
    s.vex.length = 512;
  } else {
    static constexpr int LENGTHS[4] = {128, 256, 512, 0};
    s.vex.length = LENGTHS[s.vex.ll];
    if (s.vex.length == 0) return x86_invalid_entry();
  }
  return x86_group_entry(REF_EVEX, map - 1, opcode);
}

const x86_opcode_entry& walk_three_byte(int group) {
  x86_decoder_state& s = x86_state;
  x86_fetch_to(s.fetch_cursor + 1);
  int opcode = s.window->buffer[s.fetch_cursor++];
  s.opcode_end = s.fetch_cursor;
  read_modrm_at_cursor();
  return x86_group_entry(REF_THREE_BYTE, group, opcode);
}

// Follows references from the top-level entry to an entry with a name.
const x86_opcode_entry& walk_tables(const x86_opcode_entry& top) {
  x86_decoder_state& s = x86_state;
  const x86_opcode_entry* e = &top;
  while (x86_is_reference(*e)) {
    int kind = e->slots[0].mode;
    int group = e->slots[1].mode;
    switch (kind) {
      case REF_INVALID: e = &x86_invalid_entry(); break;
      case REF_BY_REG: e = &x86_group_entry(kind, group, s.modrm.reg); break;
      case REF_BY_MOD: e = &x86_group_entry(kind, group, s.modrm.mod == 3 ? 1 : 0); break;
      case REF_BY_RM: e = &x86_group_entry(kind, group, s.modrm.rm); break;
      case REF_BY_PREFIX: e = &x86_group_entry(kind, group, choose_prefix_column(group)); break;
      case REF_BY_MODE: e = &x86_group_entry(kind, group, x86_in_64bit_mode() ? 1 : 0); break;
      case REF_THREE_BYTE: e = &walk_three_byte(group); break;
      case REF_XOP: e = &walk_xop(); break;
      case REF_VEX3: e = &walk_vex3(); break;
      case REF_VEX2: e = &walk_vex2(group); break;
      case REF_EVEX: e = &walk_evex(); break;
      case REF_BY_VEX_LENGTH:
        x86_table_assert(s.vex_encoded);
        e = &x86_group_entry(kind, group, s.vex.length == 128 ? 0 : 1);
        break;
      case REF_BY_VEX_W:
        x86_table_assert(s.vex_encoded);
        e = &x86_group_entry(kind, group, s.vex.w ? 1 : 0);
        break;
      case REF_BY_EVEX_LENGTH:
        x86_table_assert(s.vex.evex != 0);
        e = &x86_group_entry(kind, group, s.vex.length == 128 ? 0 : s.vex.length == 256 ? 1 : 2);
        break;
      default: x86_table_error();
    }
  }
  return *e;
}

// ---------------------------------------------------------------------------------------------------------------
// Operands.

void read_sib(int size_flags) {
  x86_decoder_state& s = x86_state;
  s.has_sib = false;
  if (!s.has_modrm || s.modrm.mod == 3 || s.modrm.rm != 4) return;
  if (!(size_flags & X86_SIZE_ADDR32) && !x86_in_64bit_mode()) return;
  x86_fetch_to(s.fetch_cursor + 2);
  uint8_t byte = s.window->buffer[s.fetch_cursor + 1];
  s.sib = {(byte >> 3) & 7, byte >> 6, byte & 7};
  s.has_sib = true;
}

void run_operand_slot(const x86_opcode_entry& e, int i, int size_flags) {
  x86_decoder_state& s = x86_state;
  s.current_operand = i;
  if (e.slots[i].writer != nullptr) e.slots[i].writer(e.slots[i].mode, size_flags);
}

void write_evex_mask_suffix(const x86_opcode_entry& e) {
  x86_decoder_state& s = x86_state;
  if (!s.vex.evex) return;
  s.current_operand = 0;
  if (s.vex.mask_register != 0) {
    static constexpr const char* MASKS[8] = {"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7"};
    x86_append("{");
    if (!x86_intel_syntax()) x86_append("%");
    x86_append(MASKS[s.vex.mask_register]);
    x86_append("}");
  }
  if (s.vex.zeroing) x86_append("{z}");
  int mode = e.slots[0].mode;
  // A scatter or gather needs a mask that it can clear element by element, and never zeroing.
  if ((mode == OPND_VSIB_D || mode == OPND_VSIB_Q) && (s.vex.mask_register == 0 || s.vex.zeroing))
    x86_append("/(bad)");
}

void run_operands(const x86_opcode_entry& e, int size_flags) {
  read_sib(size_flags);
  for (int i = 0; i < X86_MAX_OPERANDS; ++i) {
    run_operand_slot(e, i, size_flags);
    if (i == 0) write_evex_mask_suffix(e);
  }
}

// x87 escape opcodes D8-DF.
void decode_x87(int opcode, int size_flags) {
  x86_decoder_state& s = x86_state;
  int index = opcode - 0xd8;
  read_sib(size_flags);
  if (s.modrm.mod != 3) {
    int table_index = index * 8 + s.modrm.reg;
    x86_expand_mnemonic(x87_memory_template(table_index), size_flags);
    s.current_operand = 0;
    write_modrm_operand(x87_memory_operand_mode(table_index), size_flags);
    return;
  }
  ++s.fetch_cursor;  // the ModRM byte names registers only
  const x86_opcode_entry& e = x87_register_form(index, s.modrm.reg);
  if (e.name == nullptr) {
    x86_expand_mnemonic(x87_register_group_name(e.slots[0].mode, s.modrm.rm), size_flags);
    // fnstsw %ax: the only register form with a general register operand.
    if (opcode == 0xdf && s.modrm.reg == 4 && s.modrm.rm == 0) {
      s.current_operand = 0;
      x86_append(x86_intel_syntax() ? "ax" : "%ax");
    }
    return;
  }
  x86_expand_mnemonic(e.name, size_flags);
  for (int i = 0; i < 2; ++i) run_operand_slot(e, i, size_flags);
}

// ---------------------------------------------------------------------------------------------------------------
// Instruction kind, validity and leftover prefixes.

void judge_instruction_kind(const x86_opcode_entry& e) {
  x86_decoder_state& s = x86_state;
  disassembler_context* c = s.context;
  c->insn_info_valid = 0;
  c->branch_delay_insns = 0;
  c->data_size = 0;
  c->insn_kind = 0;
  c->target = 0;
  c->target2 = 0;
  s.is_branch = false;
  int bits = 0;
  for (const x86_operand_slot& slot : e.slots) {
    if (slot.writer == write_branch_target || slot.writer == write_indirect_target) bits |= 1;
    if (slot.writer == fixup_bnd || (slot.writer == nullptr && slot.mode == 0)) bits |= 2;
    if (slot.writer == nullptr && (slot.mode == OPND_COND_JUMP || slot.mode == OPND_LOOP_JUMP)) bits |= 4;
  }
  if ((bits & 3) != 3) return;
  s.is_branch = true;
  constexpr int INSN_BRANCH = 2, INSN_CONDITIONAL_BRANCH = 3, INSN_SUBROUTINE_CALL = 4;
  if (bits & 4) c->insn_kind = INSN_CONDITIONAL_BRANCH;
  else if (e.name != nullptr && std::strncmp(e.name, "call", 4) == 0) c->insn_kind = INSN_SUBROUTINE_CALL;
  else c->insn_kind = INSN_BRANCH;
}

bool prefix_used(uint32_t bit) { return (x86_state.consumed_prefix_bits & bit) != 0; }
bool prefix_seen(uint32_t bit) { return (x86_state.prefix_bits & bit) != 0; }

// Encodings that the tables reach but that the architecture does not allow; answers false for those.
bool passes_validity_checks(const x86_opcode_entry& e) {
  x86_decoder_state& s = x86_state;
  // A VEX.vvvv that no operand used must have been all ones; zeroing needs a mask.
  if (s.vex_encoded && (s.vex.register_specifier != 0 || (s.vex.zeroing && s.vex.mask_register == 0)))
    return false;
  uint32_t requirement = e.prefix_requirement;
  if (requirement == REQ_OPSIZE) {
    if (s.vex_encoded ? s.vex.implied_prefix == 0 : !prefix_seen(PFX_OPSIZE)) return false;
    x86_mark_prefix_used(PFX_OPSIZE);
  }
  if (requirement == REQ_OPSIZE || requirement == REQ_SELECTOR_PREFIX) {
    if (!s.vex_encoded) {
      bool rep_seen = prefix_seen(PFX_REPE | PFX_REPNE);
      if (rep_seen && !prefix_used(PFX_REPE | PFX_REPNE)) return false;
      if (!rep_seen && prefix_seen(PFX_OPSIZE) && !prefix_used(PFX_OPSIZE)) return false;
    } else {
      int implied = s.vex.implied_prefix;
      if ((implied == 0xf2 || implied == 0xf3) && !prefix_used(PFX_REPE | PFX_REPNE)) return false;
      if (implied == 0x66 && !prefix_used(PFX_OPSIZE)) return false;
    }
    // EVEX chooses the element size of 66-selected forms by W as well.
    if (s.vex.evex && requirement != REQ_OPSIZE && s.vex.w != (prefix_used(PFX_OPSIZE) ? 1 : 0)) return false;
  }
  if (requirement == REQ_IGNORE_PREFIXES) {
    // These prefixes select nothing here: they print as prefixes.
    s.consumed_prefix_bits &= ~(PFX_REPE | PFX_REPNE | PFX_OPSIZE);
    if (s.last_repz >= 0 && prefix_seen(PFX_REPE)) s.prefix_list[s.last_repz] = 0xf3;
    if (s.last_repnz >= 0 && prefix_seen(PFX_REPNE)) s.prefix_list[s.last_repnz] = 0xf2;
    if (s.last_data >= 0 && prefix_seen(PFX_OPSIZE)) s.prefix_list[s.last_data] = 0x66;
  }
  return true;
}

// Prefixes that some part of the decoding consumed do not print; answers the printed length of the rest.
int print_leftover_prefixes() {
  x86_decoder_state& s = x86_state;
  if (!s.vex_encoded && s.rex_value == s.rex_consumed && s.last_rex >= 0) s.prefix_list[s.last_rex] = 0;
  if (s.last_segment >= 0 && s.segment_override != 0 && prefix_used(s.segment_override))
    s.prefix_list[s.last_segment] = 0;
  if (s.last_addr >= 0 && prefix_used(PFX_ADSIZE)) s.prefix_list[s.last_addr] = 0;
  if (!s.vex_encoded && s.last_data >= 0 && prefix_used(PFX_OPSIZE)) s.prefix_list[s.last_data] = 0;
  int length = 0;
  for (int code : s.prefix_list) {
    if (code == 0) continue;
    const char* name = x86_prefix_text(code, s.window->base_size_flags);
    x86_table_assert(name != nullptr);
    print("%s ", name);
    length += static_cast<int>(std::strlen(name)) + 1;
  }
  return length;
}

// ---------------------------------------------------------------------------------------------------------------
// The printed line.

void print_padded_mnemonic(int prefix_length) {
  x86_decoder_state& s = x86_state;
  // Blanks go after the recorded end, so a writer that replaced the text without moving the end ("nop" for
  // xchg) prints without them.
  int end = s.mnemonic_end;
  for (int i = static_cast<int>(std::strlen(s.mnemonic)) + prefix_length; i < 6 && end < X86_TEXT_SIZE - 2; ++i)
    s.mnemonic[end++] = ' ';
  s.mnemonic[end++] = ' ';
  s.mnemonic[end] = '\0';
  print("%s", s.mnemonic);
}

void print_operand(int i) {
  x86_decoder_state& s = x86_state;
  disassembler_context* c = s.context;
  if (s.operand_has_address[i] && !s.operand_rip_relative[i]) {
    if (s.is_branch) {
      c->insn_info_valid = 1;
      c->branch_delay_insns = 0;
      c->data_size = 0;
      c->target = s.operand_address[i];
      c->target2 = 0;
    }
    c->print_target_address(s.operand_address[i], c);
  } else {
    print("%s", s.operand_text[i]);
  }
}

void print_operands(const x86_opcode_entry& e) {
  x86_decoder_state& s = x86_state;
  int order[X86_MAX_OPERANDS];
  bool table_order = x86_intel_syntax() || s.keep_table_order;
  for (int i = 0; i < X86_MAX_OPERANDS; ++i) order[i] = table_order ? i : X86_MAX_OPERANDS - 1 - i;
  // Intel syntax shows the rounding control after the register operand it applies to.
  if (x86_intel_syntax() && e.slots[2].writer == write_rounding && e.slots[3].writer == write_modrm_operand &&
      e.slots[4].writer == nullptr && e.slots[4].mode == 0) {
    order[2] = 3;
    order[3] = 2;
  }
  bool first = true;
  for (int i : order) {
    if (s.operand_text[i][0] == '\0') continue;
    if (!first) print("%s", ",");
    first = false;
    print_operand(i);
  }
  for (int i : order) {
    if (s.operand_text[i][0] == '\0' || !s.operand_has_address[i] || !s.operand_rip_relative[i]) continue;
    print("%s", "        # ");
    s.context->print_target_address(s.insn_address + static_cast<uint64_t>(s.fetch_cursor) + s.operand_address[i],
                                    s.context);
    break;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// One instruction.

// An fwait that no x87 instruction takes as its waiting form is an instruction of its own, after the
// prefixes before it.
int print_lone_fwait() {
  x86_decoder_state& s = x86_state;
  int printed = print_prefix_names(s.first_fwait < 0 ? 0 : s.first_fwait, true);
  print("%s", "fwait");
  return printed + 1;
}

// The opcode byte or bytes after the prefixes: answers the top-level entry; the cursor passes them.
const x86_opcode_entry& read_opcode(int first, bool* two_byte) {
  x86_decoder_state& s = x86_state;
  int opcode = first;
  *two_byte = opcode == 0x0f;
  if (*two_byte) {
    ++s.fetch_cursor;
    x86_fetch_to(s.fetch_cursor + 1);
    opcode = s.window->buffer[s.fetch_cursor];
  }
  ++s.fetch_cursor;
  s.opcode_end = s.fetch_cursor;
  s.has_modrm = x86_top_has_modrm(*two_byte, opcode);
  if (s.has_modrm) read_modrm_at_cursor();
  else s.modrm = {};
  s.vex_encoded = false;
  s.vex = {};
  return x86_top_entry(*two_byte, opcode);
}

// The size flags of this instruction: the 66 and 67 prefixes switch the operand and address sizes.
int instruction_size_flags(int base_size_flags) {
  int size_flags = base_size_flags;
  if (x86_state.prefix_bits & PFX_ADSIZE) size_flags ^= X86_SIZE_ADDR32;
  if (x86_state.prefix_bits & PFX_OPSIZE) size_flags ^= X86_SIZE_DATA32;
  return size_flags;
}

// Expands the mnemonic and fills the operand texts; answers the entry the instruction is judged on, or null
// when an fwait before an x87 instruction turns out to stand alone.
const x86_opcode_entry* decode_operands(const x86_opcode_entry& top, int opcode, bool two_byte, int size_flags) {
  x86_decoder_state& s = x86_state;
  if (two_byte || opcode < 0xd8 || opcode > 0xdf) {
    const x86_opcode_entry& e = walk_tables(top);
    x86_expand_mnemonic(e.name, size_flags);
    run_operands(e, size_flags);
    return &e;
  }
  decode_x87(opcode, size_flags);
  // Only the forms with a no-wait twin (fninit, fnstsw, ...) take the fwait in; before any other x87
  // instruction it stays an instruction of its own.
  if ((s.prefix_bits & PFX_WAIT) && !(s.consumed_prefix_bits & PFX_WAIT)) return nullptr;
  return &top;
}

int decode_one(int base_size_flags) {
  x86_decoder_state& s = x86_state;
  if (scan_prefixes() == scan_result::prefixes_only) {
    // The prefixes after an fwait belong to the next item; the fwait comes first.
    if (s.prefix_bits & PFX_WAIT) return print_lone_fwait();
    return print_prefix_names(X86_PREFIX_SLOTS, false);
  }
  s.opcode_start = s.fetch_cursor;
  int opcode = x86_byte_at(s.fetch_cursor);
  s.keep_table_order = opcode == 0x62 || opcode == 0xc8;
  if ((s.prefix_bits & PFX_WAIT) && (opcode < 0xd8 || opcode > 0xdf)) return print_lone_fwait();

  bool two_byte;
  const x86_opcode_entry& top = read_opcode(opcode, &two_byte);
  int size_flags = instruction_size_flags(base_size_flags);
  const x86_opcode_entry* entry = decode_operands(top, opcode, two_byte, size_flags);
  if (entry == nullptr) return print_lone_fwait();

  judge_instruction_kind(*entry);
  if (!passes_validity_checks(*entry)) {
    // An encoding the architecture does not allow: no prefixes, no mnemonic. Its bytes up to the opcode's end
    // are consumed, but never more than an instruction can be long: prefixes can push that end past 15.
    print("%s", "(bad)");
    return std::min(s.opcode_end, X86_MAX_INSN_LENGTH);
  }
  int prefix_length = print_leftover_prefixes();
  if (s.fetch_cursor > X86_MAX_INSN_LENGTH) {
    print("%s", "(bad)");
    return X86_MAX_INSN_LENGTH;
  }
  print_padded_mnemonic(prefix_length);
  print_operands(*entry);
  return s.fetch_cursor;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Fetching.

void x86_fetch_to(int position) {
  x86_decoder_state& s = x86_state;
  x86_fetch_window* w = s.window;
  if (position <= w->fetched_end) return;
  disassembler_context* c = s.context;
  int status = -1;
  if (position <= X86_FETCH_BUFFER)
    status = c->read_bytes(w->start_address + static_cast<uint64_t>(w->fetched_end), w->buffer + w->fetched_end,
                           static_cast<uint32_t>(position - w->fetched_end), c);
  if (status == 0) {
    w->fetched_end = position;
    return;
  }
  if (w->fetched_end == 0) c->report_read_error(status, w->start_address, c);
  throw x86_fetch_failed{};
}

uint8_t x86_byte_at(int position) {
  x86_fetch_to(position + 1);
  return x86_state.window->buffer[position];
}

uint8_t x86_read_u8() {
  uint8_t b = x86_byte_at(x86_state.fetch_cursor);
  ++x86_state.fetch_cursor;
  return b;
}
int64_t x86_read_s8() { return static_cast<int8_t>(x86_read_u8()); }

namespace {
uint64_t read_little_endian(int bytes) {
  x86_decoder_state& s = x86_state;
  x86_fetch_to(s.fetch_cursor + bytes);
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | s.window->buffer[s.fetch_cursor + i];
  s.fetch_cursor += bytes;
  return v;
}
}  // namespace

uint32_t x86_read_u16() { return static_cast<uint32_t>(read_little_endian(2)); }
int64_t x86_read_s16() { return static_cast<int16_t>(read_little_endian(2)); }
uint32_t x86_read_u32() { return static_cast<uint32_t>(read_little_endian(4)); }
int64_t x86_read_s32() { return static_cast<int32_t>(read_little_endian(4)); }
uint64_t x86_read_u64() { return read_little_endian(8); }

// ---------------------------------------------------------------------------------------------------------------
// Text helpers.

void x86_append(const char* text) {
  x86_decoder_state& s = x86_state;
  char* out = s.operand_text[s.current_operand];
  size_t used = std::strlen(out);
  size_t room = X86_TEXT_SIZE - 1 - used;
  size_t n = std::strlen(text);
  if (n > room) n = room;
  std::memcpy(out + used, text, n);
  out[used + n] = '\0';
}

void x86_append_char(char c) {
  char text[2] = {c, '\0'};
  x86_append(text);
}

void x86_mnemonic_append(const char* text) {
  x86_decoder_state& s = x86_state;
  // Room is kept at the end for the padding blanks.
  size_t room = s.mnemonic_end < X86_TEXT_SIZE - 10 ? static_cast<size_t>(X86_TEXT_SIZE - 10 - s.mnemonic_end) : 0;
  size_t n = std::min(std::strlen(text), room);
  std::memcpy(s.mnemonic + s.mnemonic_end, text, n);
  s.mnemonic_end += static_cast<int>(n);
  s.mnemonic[s.mnemonic_end] = '\0';
}

void x86_remove_prefix(int index) {
  if (index >= 0) x86_state.prefix_list[index] = 0;
}

void x86_rename_prefix(int index, int code) {
  if (index >= 0) x86_state.prefix_list[index] = code;
}

const char* x86_prefix_text(int code, int size_flags) {
  static constexpr const char* REX_NAMES[16] = {
      "rex",   "rex.B",  "rex.X",  "rex.XB",  "rex.R",  "rex.RB",  "rex.RX",  "rex.RXB",
      "rex.W", "rex.WB", "rex.WX", "rex.WXB", "rex.WR", "rex.WRB", "rex.WRX", "rex.WRXB"};
  if (code >= 0x40 && code <= 0x4f) return REX_NAMES[code - 0x40];
  switch (code) {
    case 0xf3: return "repz";
    case 0xf2: return "repnz";
    case 0xf0: return "lock";
    case 0x2e: return "cs";
    case 0x36: return "ss";
    case 0x3e: return "ds";
    case 0x26: return "es";
    case 0x64: return "fs";
    case 0x65: return "gs";
    case 0x66: return (size_flags & X86_SIZE_DATA32) ? "data16" : "data32";
    case 0x67:
      if (x86_in_64bit_mode()) return (size_flags & X86_SIZE_ADDR32) ? "addr32" : "addr64";
      return (size_flags & X86_SIZE_ADDR32) ? "addr16" : "addr32";
    case 0x9b: return "fwait";
    case PSEUDO_REP: return "rep";
    case PSEUDO_XACQUIRE: return "xacquire";
    case PSEUDO_XRELEASE: return "xrelease";
    case PSEUDO_BND: return "bnd";
    case PSEUDO_NOTRACK: return "notrack";
    default: return nullptr;
  }
}

x86_number_text format_hex_value(uint64_t value) {
  x86_number_text out{};
  if (x86_in_64bit_mode()) std::snprintf(out.text, sizeof out.text, "0x%" PRIx64, value);
  else std::snprintf(out.text, sizeof out.text, "0x%x", static_cast<uint32_t>(value));
  return out;
}

x86_number_text format_displacement(int64_t value) {
  x86_number_text out{};
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::snprintf(out.text, sizeof out.text, "%s0x%" PRIx64, value < 0 ? "-" : "", magnitude);
  return out;
}

void x86_table_error(const char* file, unsigned line) {
  const char* name = std::strrchr(file, '/');
  disassembler_assertion_failed(name != nullptr ? name + 1 : file, static_cast<int>(line));
}

// ---------------------------------------------------------------------------------------------------------------
// Entry points.

int x86_decode_and_print(uint64_t address, disassembler_context* context) {
  x86_fetch_window window{};
  fetch_window_installation installed(context, &window);
  int base_size_flags = choose_mode_and_options(context);
  start_instruction(address, &window, base_size_flags);
  try {
    return decode_one(base_size_flags);
  } catch (const x86_fetch_failed&) {
    return finish_after_failed_fetch();
  }
}

int x86_print_instruction(uint64_t address, disassembler_context* context) {
  x86_state.syntax_choice = -1;
  return x86_decode_and_print(address, context);
}

int x86_print_instruction_att(uint64_t address, disassembler_context* context) {
  x86_state.syntax_choice = 0;
  return x86_decode_and_print(address, context);
}

int x86_print_instruction_intel(uint64_t address, disassembler_context* context) {
  x86_state.syntax_choice = 1;
  return x86_decode_and_print(address, context);
}

void x86_disassembler_reset_state() {
  x86_state.isa_flavour = 0;
  x86_state.mnemonic_flavour = 0;
  x86_state.syntax_choice = -1;
}

void x86_print_options_help(FILE* stream) {
  std::fprintf(stream,
               "\nThe following i386/x86-64 specific disassembler options are supported for use\n"
               "with the -M switch (multiple options should be separated by commas):\n");
  static constexpr const char* LINES[] = {
      "  x86-64      Disassemble in 64bit mode\n",
      "  i386        Disassemble in 32bit mode\n",
      "  i8086       Disassemble in 16bit mode\n",
      "  att         Display instruction in AT&T syntax\n",
      "  intel       Display instruction in Intel syntax\n",
      "  att-mnemonic\n              Display instruction in AT&T mnemonic\n",
      "  intel-mnemonic\n              Display instruction in Intel mnemonic\n",
      "  addr64      Assume 64bit address size\n",
      "  addr32      Assume 32bit address size\n",
      "  addr16      Assume 16bit address size\n",
      "  data32      Assume 32bit data size\n",
      "  data16      Assume 16bit data size\n",
      "  suffix      Always display instruction suffix in AT&T syntax\n",
      "  amd64       Display instruction in AMD64 ISA\n",
      "  intel64     Display instruction in Intel64 ISA\n",
  };
  for (const char* line : LINES) std::fprintf(stream, "%s", line);
}
