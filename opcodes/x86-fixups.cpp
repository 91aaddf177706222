// x86 prefix and mnemonic fixups: prefixes that mean something else on some instructions, and immediates or
// REX.W bits that choose the mnemonic.
#include <array>
#include <cstring>

#include "opcodes/x86-dis.h"

namespace {

constexpr const char* SSE_PREDICATES[8] = {"eq", "lt", "le", "unord", "neq", "nlt", "nle", "ord"};
constexpr const char* VEX_PREDICATES[24] = {
    "eq_uq", "nge",   "ngt",    "false",    "neq_oq", "ge",     "gt",     "true",
    "eq_os", "lt_oq", "le_oq",  "unord_s",  "neq_us", "nlt_uq", "nle_uq", "ord_s",
    "eq_us", "nge_uq", "ngt_uq", "false_os", "neq_os", "ge_oq",  "gt_oq",  "true_us"};
constexpr const char* XOP_PREDICATES[8] = {"lt", "le", "gt", "ge", "eq", "neq", "false", "true"};
constexpr const char* CLMUL_SELECTORS[4] = {"lql", "hql", "lqh", "hqh"};

// The 3DNow! operation chosen by the byte after the operands of 0F 0F.
struct three_dnow_row {
  uint8_t suffix;
  const char* name;
};
constexpr three_dnow_row THREE_DNOW[] = {
    {0x0c, "pi2fw"},   {0x0d, "pi2fd"},    {0x1c, "pf2iw"},    {0x1d, "pf2id"},  {0x8a, "pfnacc"},
    {0x8e, "pfpnacc"}, {0x90, "pfcmpge"},  {0x94, "pfmin"},    {0x96, "pfrcp"},  {0x97, "pfrsqrt"},
    {0x9a, "pfsub"},   {0x9e, "pfadd"},    {0xa0, "pfcmpgt"},  {0xa4, "pfmax"},  {0xa6, "pfrcpit1"},
    {0xa7, "pfrsqit1"}, {0xaa, "pfsubr"},  {0xae, "pfacc"},    {0xb0, "pfcmpeq"}, {0xb4, "pfmul"},
    {0xb6, "pfrcpit2"}, {0xb7, "pmulhrw"}, {0xbb, "pswapd"},   {0xbf, "pavgusb"},
};

// The table indexed by the suffix byte; the bytes without a row have no name.
constexpr std::array<const char*, 256> three_dnow_table() {
  std::array<const char*, 256> names{};
  for (const three_dnow_row& row : THREE_DNOW) names[row.suffix] = row.name;
  return names;
}
constexpr std::array<const char*, 256> THREE_DNOW_NAMES = three_dnow_table();

x86_decoder_state& st() { return x86_state; }
bool memory_operand() { return st().modrm.mod != 3; }

// Puts `text` in front of the last `keep` characters of the mnemonic.
void insert_before_last(const char* text, int keep) {
  x86_decoder_state& s = st();
  int n = static_cast<int>(std::strlen(text));
  int at = s.mnemonic_end - keep;
  if (at < 0 || s.mnemonic_end + n >= X86_TEXT_SIZE - 10) return;
  std::memmove(s.mnemonic + at + n, s.mnemonic + at, static_cast<size_t>(keep));
  std::memcpy(s.mnemonic + at, text, static_cast<size_t>(n));
  s.mnemonic_end += n;
  s.mnemonic[s.mnemonic_end] = '\0';
}

void set_mnemonic(const char* text) {
  x86_decoder_state& s = st();
  std::strcpy(s.mnemonic, text);
  s.mnemonic_end = static_cast<int>(std::strlen(text));
}

void append_immediate_operand(uint8_t value) {
  if (!x86_intel_syntax()) x86_append("$");
  x86_append(format_hex_value(value).text);
}

bool prefix_present(int index) { return index >= 0 && st().prefix_list[index] != 0; }

// Locked memory writes may carry the HLE hints: F2 acquires, F3 releases.
void rename_hle_prefixes() {
  x86_decoder_state& s = st();
  if (prefix_present(s.last_repz)) x86_rename_prefix(s.last_repz, PSEUDO_XRELEASE);
  if (prefix_present(s.last_repnz)) x86_rename_prefix(s.last_repnz, PSEUDO_XACQUIRE);
}

bool has_lock() { return (st().prefix_bits & PFX_LOCK) != 0; }

}  // namespace

void fixup_rep(int mode, int size_flags) {
  x86_decoder_state& s = st();
  if (prefix_present(s.last_repz)) x86_rename_prefix(s.last_repz, PSEUDO_REP);
  switch (mode) {
    case REG_EAX:
    case REG_AL:
    case REG_DX_PORT: write_fixed_register(mode, size_flags); return;
    case REG_ESI: write_string_source(mode, size_flags); return;
    case REG_EDI: write_string_destination(mode, size_flags); return;
    default: x86_table_error();
  }
}

void fixup_hle_locked(int mode, int size_flags) {
  if (memory_operand() && has_lock()) rename_hle_prefixes();
  write_modrm_operand(mode, size_flags);
}

void fixup_hle(int mode, int size_flags) {
  if (memory_operand()) rename_hle_prefixes();
  write_modrm_operand(mode, size_flags);
}

void fixup_hle_release(int mode, int size_flags) {
  x86_decoder_state& s = st();
  if (memory_operand() && prefix_present(s.last_repz) && s.last_repz > s.last_repnz)
    x86_rename_prefix(s.last_repz, PSEUDO_XRELEASE);
  write_modrm_operand(mode, size_flags);
}

void fixup_bnd(int, int) {
  x86_decoder_state& s = st();
  if (prefix_present(s.last_repnz)) x86_rename_prefix(s.last_repnz, PSEUDO_BND);
}

void fixup_notrack(int, int) {
  x86_decoder_state& s = st();
  if (!(s.prefix_bits & PFX_SEG_DS)) return;
  if (x86_in_64bit_mode() && (s.prefix_bits & PFX_OPSIZE)) return;
  s.segment_override = 0;
  x86_rename_prefix(s.last_segment, PSEUDO_NOTRACK);
}

void fixup_movsxd(int mode, int size_flags) {
  if (!x86_intel_syntax() && x86_has_rex_bit(REX_W)) {
    x86_use_rex(REX_W);
    x86_mnemonic_append("lq");
  } else {
    x86_mnemonic_append("xd");
  }
  write_modrm_operand(mode, size_flags);
}

void fixup_save64(int mode, int size_flags) {
  if (x86_has_rex_bit(REX_W)) {
    x86_use_rex(REX_W);
    x86_mnemonic_append("64");
  }
  write_memory_only(mode, size_flags);
}

void fixup_cmpxchg16b(int mode, int size_flags) {
  x86_decoder_state& s = st();
  if (x86_has_rex_bit(REX_W)) {
    x86_use_rex(REX_W);
    if (s.mnemonic_end >= 2 && std::strcmp(s.mnemonic + s.mnemonic_end - 2, "8b") == 0) {
      s.mnemonic_end -= 2;
      s.mnemonic[s.mnemonic_end] = '\0';
      x86_mnemonic_append("16b");
    }
    mode = OPND_OWORD;
  } else if (memory_operand() && has_lock()) {
    rename_hle_prefixes();
  }
  write_memory_only(mode, size_flags);
}

void fixup_sse_compare(int, int) {
  uint8_t predicate = x86_read_u8();
  if (predicate < 8) insert_before_last(SSE_PREDICATES[predicate], 2);
  else if (st().vex_encoded && predicate < 32) insert_before_last(VEX_PREDICATES[predicate - 8], 2);
  else append_immediate_operand(predicate);
}

void fixup_evex_int_compare(int, int) {
  x86_decoder_state& s = st();
  x86_table_assert(s.vex.evex != 0);
  uint8_t predicate = x86_read_u8();
  if (predicate == 3 || predicate > 6) {
    append_immediate_operand(predicate);
    return;
  }
  bool before_p = s.mnemonic_end >= 2 && s.mnemonic[s.mnemonic_end - 2] == 'p';
  insert_before_last(SSE_PREDICATES[predicate], before_p ? 1 : 2);
}

void fixup_xop_compare(int, int) {
  x86_decoder_state& s = st();
  uint8_t predicate = x86_read_u8();
  if (predicate > 7) {
    append_immediate_operand(predicate);
    return;
  }
  bool before_m = s.mnemonic_end >= 2 && s.mnemonic[s.mnemonic_end - 2] == 'm';
  insert_before_last(XOP_PREDICATES[predicate], before_m ? 1 : 2);
}

void fixup_clmul(int, int) {
  uint8_t selector = x86_read_u8();
  int index = -1;
  switch (selector) {
    case 0x00: index = 0; break;
    case 0x01: index = 1; break;
    case 0x10: index = 2; break;
    case 0x11: index = 3; break;
    default: break;
  }
  if (index < 0) append_immediate_operand(selector);
  else insert_before_last(CLMUL_SELECTORS[index], 3);
}

void write_3dnow_mnemonic(int, int) {
  x86_decoder_state& s = st();
  const char* name = THREE_DNOW_NAMES[x86_read_u8()];
  if (name != nullptr) {
    set_mnemonic(name);
    return;
  }
  // An unnamed suffix leaves the whole instruction undefined: only the prefixes and 0F are consumed.
  s.operand_text[0][0] = '\0';
  s.operand_text[1][0] = '\0';
  s.fetch_cursor = s.opcode_start + 1;
  set_mnemonic("(bad)");
}

void fixup_amd64_sysenter(int, int) {
  x86_decoder_state& s = st();
  if (s.isa_flavour != 1) return;
  set_mnemonic("(bad)");
  s.fetch_cursor = s.opcode_start + 2;
}
