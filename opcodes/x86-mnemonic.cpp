// x86 mnemonic templates: one template serves every operand size, mode and syntax of an opcode.
#include <cctype>
#include <cstring>

#include "opcodes/x86-dis.h"

namespace {

// The expansion of one template into the mnemonic buffer.
class template_expander {
 public:
  template_expander(const char* text, int size_flags) : p_(text), flags_(size_flags) {}

  void run() {
    x86_decoder_state& s = x86_state;
    s.mnemonic_end = 0;
    s.mnemonic[0] = '\0';
    for (; *p_ != '\0'; ++p_) {
      if (pending_ > remembered_) {
        x86_table_assert(remembered_ < 4 && std::isupper(static_cast<unsigned char>(*p_)));
        last_[remembered_++] = *p_;
        continue;
      }
      handle(*p_);
      if (pending_ == remembered_) pending_ = remembered_ = 0;
    }
    s.mnemonic[s.mnemonic_end] = '\0';
  }

 private:
  const char* p_;
  int flags_;
  bool alternative_ = false;
  bool condition_ = true;
  char last_[4] = {};
  int remembered_ = 0;
  int pending_ = 0;

  bool intel() const { return x86_intel_syntax(); }
  bool suffix_always() const { return (flags_ & X86_SIZE_SUFFIX) != 0; }
  bool data32() const { return (flags_ & X86_SIZE_DATA32) != 0; }
  bool addr32() const { return (flags_ & X86_SIZE_ADDR32) != 0; }
  bool rex_w() const { return x86_has_rex_bit(REX_W); }
  bool data_prefix() const { return (x86_state.prefix_bits & PFX_OPSIZE) != 0; }
  bool addr_prefix() const { return (x86_state.prefix_bits & PFX_ADSIZE) != 0; }
  int mod() const { return x86_state.modrm.mod; }
  bool memory_modrm() const { return x86_state.has_modrm && x86_state.modrm.mod != 3; }
  char remembered() const { return remembered_ == 0 ? 0 : last_[0]; }

  void out(char c) {
    x86_decoder_state& s = x86_state;
    if (s.mnemonic_end < X86_TEXT_SIZE - 10) s.mnemonic[s.mnemonic_end++] = c;
  }
  void out(const char* text) {
    for (; *text != '\0'; ++text) out(*text);
  }
  char last_output() const { return x86_state.mnemonic_end > 0 ? x86_state.mnemonic[x86_state.mnemonic_end - 1] : 0; }

  // "w" for 16-bit operands, else "l" (AT&T) or "d" (Intel); the 66 prefix is part of the choice.
  void size_letter() {
    out(!data32() ? 'w' : intel() ? 'd' : 'l');
    x86_use_prefix(PFX_OPSIZE);
  }
  void long_letter() { out(intel() ? 'd' : 'l'); }
  void use_w() { x86_use_rex(REX_W); }
  void require_plain() const { x86_table_assert(remembered_ == 0); }
  void require_vex() const { x86_table_assert(x86_state.vex_encoded); }

  void handle(char c) {
    switch (c) {
      case '%': ++pending_; return;
      case '!': condition_ = false; return;
      case '{':
        if (intel()) {
          while (*++p_ != '|') x86_table_assert(*p_ != '}' && *p_ != '\0');
          alternative_ = true;
        }
        return;
      case '|':
        while (*++p_ != '}') x86_table_assert(*p_ != '\0');
        return;
      case '}': alternative_ = false; return;
      case 'A': letter_a(); return;
      case 'B': letter_b(); return;
      case 'C': letter_c(); return;
      case 'D': letter_d(); return;
      case 'E': letter_e(); return;
      case 'F': letter_f(); return;
      case 'G': letter_g(); return;
      case 'H': letter_h(); return;
      case 'K': require_plain(); if (rex_w()) { use_w(); out('q'); } else { out('d'); } return;
      case 'L': x86_table_error();
      case 'M': letter_m(); return;
      case 'N': letter_n(); return;
      case 'O': letter_o(); return;
      case 'P': letter_p(); return;
      case 'Q': letter_q(); return;
      case 'R': letter_r(); return;
      case 'S': letter_s(); return;
      case 'T': require_plain(); letter_t(); return;
      case 'V': letter_v(); return;
      case 'W': letter_w(); return;
      case 'X': require_plain(); letter_x(); return;
      case 'Y': letter_y(); return;
      case 'Z': letter_z(); return;
      case '^': require_plain(); letter_caret(); return;
      case '@': require_plain(); letter_at(); return;
      default: out(c); return;
    }
  }

  // Byte forms whose only sized operand is r/m.
  void letter_a() {
    require_plain();
    if (!intel() && (memory_modrm() || suffix_always())) out('b');
  }
  void letter_b() {
    if (remembered() == 'L') {
      if (x86_in_64bit_mode() && !addr_prefix()) out("abs");
    } else {
      require_plain();
    }
    if (!intel() && suffix_always()) out('b');
  }
  void letter_c() {
    require_plain();
    if (intel() && !alternative_) return;
    if (data_prefix() || suffix_always()) {
      out(data32() ? (intel() ? 'd' : 'l') : (intel() ? 'w' : 's'));
      x86_use_prefix(PFX_OPSIZE);
    }
  }
  void letter_d() {
    require_plain();
    if (intel() || !suffix_always()) return;
    if (rex_w()) {
      use_w();
      out(mod() == 3 ? 'q' : 'w');
    } else if (mod() == 3) {
      out(data32() ? 'l' : 'w');
      x86_use_prefix(PFX_OPSIZE);
    } else {
      out('w');
    }
  }
  void letter_e() {
    require_plain();
    if (x86_in_64bit_mode()) out(addr32() ? 'r' : 'e');
    else if (addr32()) out('e');
    x86_use_prefix(PFX_ADSIZE);
  }
  void letter_f() {
    require_plain();
    if (intel() || !(addr_prefix() || suffix_always())) return;
    if (addr32()) out(x86_in_64bit_mode() ? 'q' : 'l');
    else out(x86_in_64bit_mode() ? 'l' : 'w');
    x86_use_prefix(PFX_ADSIZE);
  }
  void letter_g() {
    require_plain();
    if (intel() || !(last_output() == 's' || suffix_always())) return;
    if (rex_w()) {
      out('l');
    } else {
      out(data32() ? 'l' : 'w');
      x86_use_prefix(PFX_OPSIZE);
    }
  }
  // Branch hints: a lone CS or DS prefix on a conditional branch.
  void letter_h() {
    require_plain();
    if (intel()) return;
    x86_decoder_state& s = x86_state;
    uint32_t hint = s.prefix_bits & (PFX_SEG_CS | PFX_SEG_DS);
    if (hint != PFX_SEG_CS && hint != PFX_SEG_DS) return;
    x86_mark_prefix_used(hint);
    s.segment_override = hint;
    out(hint == PFX_SEG_DS ? ",pt" : ",pn");
  }
  void letter_m() {
    require_plain();
    if (x86_state.mnemonic_flavour != (condition_ ? 1 : 0)) out('r');
  }
  void letter_n() {
    require_plain();
    if (x86_state.prefix_bits & PFX_WAIT) x86_mark_prefix_used(PFX_WAIT);
    else out('n');
  }
  void letter_o() {
    require_plain();
    if (rex_w()) {
      use_w();
      out('o');
    } else {
      out(intel() && data32() ? 'q' : 'd');
      x86_use_prefix(PFX_OPSIZE);
    }
  }
  void letter_p() {
    if (remembered() == 'L') {
      if (rex_w()) {
        use_w();
        out('q');
      } else if (data_prefix() || suffix_always()) {
        size_letter();
      }
      return;
    }
    require_plain();
    if (mod() == 3 || !condition_) {
      if (!suffix_always()) return;
      if (x86_in_64bit_mode() && !(data_prefix() && !rex_w())) out('q');
      else size_letter();
      return;
    }
    letter_t();
  }
  void letter_q() {
    if (remembered() == 'D') {
      out(x86_state.vex.w ? 'q' : 'd');
      return;
    }
    if (remembered() == 'L') {
      letter_lq();
      return;
    }
    require_plain();
    if (intel() && !alternative_) return;
    use_w();
    if (memory_modrm() || suffix_always()) {
      if (rex_w()) out('q');
      else size_letter();
    }
  }
  void letter_lq() {
    if (condition_) {
      if (mod() == 3 && !suffix_always()) return;
      if (rex_w()) {
        use_w();
        out('q');
      } else if (x86_in_64bit_mode() || suffix_always()) {
        long_letter();
      }
      return;
    }
    if (!x86_in_64bit_mode()) return;
    if (rex_w()) {
      use_w();
      out('q');
    } else if (suffix_always()) {
      long_letter();
    }
  }
  void letter_r() {
    require_plain();
    char letter;
    if (rex_w()) {
      use_w();
      letter = 'q';
    } else {
      letter = !data32() ? 'w' : intel() ? 'd' : 'l';
      x86_use_prefix(PFX_OPSIZE);
    }
    out(letter);
    if (intel() && p_[1] == '\0' && (letter == 'q' || letter == 'd')) out('e');
  }
  void letter_s() {
    if (remembered() == 'L') {
      if (x86_in_64bit_mode() && !addr_prefix()) out("abs");
    } else {
      require_plain();
    }
    plain_s();
  }
  void plain_s() {
    if (intel() || !suffix_always()) return;
    if (rex_w()) {
      use_w();
      out('q');
    } else {
      out(data32() ? 'l' : 'w');
      x86_use_prefix(PFX_OPSIZE);
    }
  }
  void letter_t() {
    if (rex_w() || !data_prefix()) {
      if (!suffix_always()) return;
      if (x86_in_64bit_mode()) out('q');
      else size_letter();
      return;
    }
    size_letter();
  }
  void letter_v() {
    if (remembered() == 'X') {
      out("{vex}");
      return;
    }
    x86_table_assert(remembered() == 'L');
    if (rex_w()) out("abs");
    plain_s();
  }
  void letter_w() {
    if (remembered() == 'X') {
      require_vex();
      out(x86_state.vex.w ? 'd' : 's');
      return;
    }
    if (remembered() == 'B') {
      require_vex();
      out(x86_state.vex.w ? 'w' : 'b');
      return;
    }
    require_plain();
    if (rex_w()) {
      use_w();
      long_letter();
    } else {
      out(data32() ? 'w' : 'b');
      x86_use_prefix(PFX_OPSIZE);
    }
  }
  // Packed single or double by the 66 prefix.
  void letter_x() {
    x86_decoder_state& s = x86_state;
    bool double_precision = s.vex_encoded ? s.vex.implied_prefix == 0x66 : data_prefix();
    if (double_precision) x86_mark_prefix_used(PFX_OPSIZE);
    out(double_precision ? 'd' : 's');
  }
  // The vector-length letter of conversions that narrow the vector, where the operands do not show it.
  void vector_length_letter(bool with_512) {
    require_vex();
    x86_decoder_state& s = x86_state;
    if (intel()) return;
    if (!((mod() != 3 && !s.vex.b) || suffix_always())) return;
    if (s.vex.length == 128) out('x');
    else if (s.vex.length == 256) out('y');
    else if (with_512) out('z');
  }
  void letter_y() {
    x86_table_assert(remembered() == 'X');
    vector_length_letter(false);
  }
  void letter_z() {
    if (remembered() == 'X') {
      x86_table_assert(x86_state.vex.evex != 0);
      vector_length_letter(true);
      return;
    }
    require_plain();
    // Moves to and from control and debug registers take register operands whatever the mod field says.
    x86_state.modrm.mod = 3;
    if (!intel() && suffix_always()) out(x86_in_64bit_mode() ? 'q' : 'l');
  }
  void letter_caret() {
    if (intel()) return;
    if (x86_state.isa_flavour == 2 && rex_w()) {
      use_w();
      out('q');
    } else if (data_prefix() || suffix_always()) {
      out(data32() ? 'l' : 'w');
      x86_use_prefix(PFX_OPSIZE);
    }
  }
  void letter_at() {
    if (x86_in_64bit_mode() && (x86_state.isa_flavour == 2 || rex_w() || !data_prefix())) {
      if (suffix_always()) out('q');
      return;
    }
    letter_p();
  }
};

}  // namespace

int x86_expand_mnemonic(const char* template_text, int size_flags) {
  template_expander(template_text, size_flags).run();
  return 0;
}
