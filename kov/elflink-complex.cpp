// Complex relocations: symbols whose names are prefix expressions over the place, constants, symbols and sections,
// evaluated in a final link, and the field writer for relocations whose addend describes their own field.
#include "kov/elflink.h"
#include "kov/merge.h"

#include <cstring>
#include <string>

namespace {

// Longest expression text accepted, without its terminating NUL. elf_eval_complex_symbol scans one
// character further than this to tell a text that just fits from one that is too long.
constexpr size_t MAX_TEXT = 4096;
// Nested operators deeper than this are not an expression any compiler writes; they would only exhaust the stack.
constexpr unsigned MAX_DEPTH = 256;

enum class op_kind { neg, shl, shr, eq, ne, le, ge, land, lor, complement, lnot, mul, div, mod, bxor, bor, band,
                     add, sub, lt, gt };

// For a unary row eval reads one operand and apply gets 0 as b.
struct op_row {
  const char* text;
  op_kind kind;
  bool unary;
};

// Longer texts come before their prefixes: the first row whose text starts the expression wins.
constexpr op_row OPERATORS[] = {
    {"0-", op_kind::neg, true},   {"<<", op_kind::shl, false}, {">>", op_kind::shr, false},
    {"==", op_kind::eq, false},   {"!=", op_kind::ne, false},  {"<=", op_kind::le, false},
    {">=", op_kind::ge, false},   {"&&", op_kind::land, false}, {"||", op_kind::lor, false},
    {"~", op_kind::complement, true}, {"!", op_kind::lnot, true}, {"*", op_kind::mul, false},
    {"/", op_kind::div, false},   {"%", op_kind::mod, false},  {"^", op_kind::bxor, false},
    {"|", op_kind::bor, false},   {"&", op_kind::band, false}, {"+", op_kind::add, false},
    {"-", op_kind::sub, false},   {"<", op_kind::lt, false},   {">", op_kind::gt, false},
};

// What stays fixed during one evaluation. The text pointer is passed beside it, so that each
// recursive call goes on where the last one stopped. end is one past the last character; is_signed
// selects signed division, ordering and right shift for the whole expression.
struct evaluator {
  kov_file* input;
  elf_final_link_state* state;
  uint64_t dot;
  elf_symbol_record* locals;
  uint64_t local_count;
  bool is_signed;
  const char* end;
};

// Sets the error and returns false, so that a caller can fail in one return statement.
bool invalid() {
  kov_set_error(KOV_ERR_INVALID_OPERATION);
  return false;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "#" constant is 64 bits wide on every host; longer digit strings saturate as an unsigned conversion does.
uint64_t parse_hex(const char** p, const char* end) {
  uint64_t v = 0;
  bool saturated = false;
  for (; *p < end && hex_digit(**p) >= 0; ++*p) {
    // Tested before the shift, which would push the top digit out. Sixteen f digits still fit; a
    // seventeenth sets the flag. The loop reads on so that the pointer ends behind the whole
    // number.
    if (v > (~uint64_t{0} >> 4)) saturated = true;
    v = v << 4 | static_cast<uint64_t>(hex_digit(**p));
  }
  return saturated ? ~uint64_t{0} : v;
}

// Reads a decimal length, one separator character and that many name characters: "5:.text" gives
// ".text". The count ends the name, not a delimiter, so a name may contain operator characters.
// section_first only sets the order of the two lookups and the word in the error message.
bool resolve_name(evaluator& ev, const char** p, bool section_first, uint64_t* value) {
  const char* q = *p;
  uint64_t length = 0;
  bool digits = false;
  while (q < ev.end && *q >= '0' && *q <= '9') {
    length = length * 10 + static_cast<uint64_t>(*q - '0');
    // Tested for each digit, so the multiplication cannot overflow however many digits follow.
    if (length + 1 > MAX_TEXT) return invalid();
    ++q;
    digits = true;
  }
  if (!digits || q >= ev.end) return invalid();
  ++q;  // the separator
  if (q > ev.end || length > static_cast<uint64_t>(ev.end - q)) return invalid();
  std::string name(q, static_cast<size_t>(length));
  *p = q + length;
  kov_section* first = ev.state->output->first_section;
  bool found = section_first
                   ? elf_complex_resolve_section(name.c_str(), first, value, ev.input) ||
                         elf_complex_resolve_symbol(name.c_str(), ev.input, ev.state, value, ev.locals, ev.local_count)
                   : elf_complex_resolve_symbol(name.c_str(), ev.input, ev.state, value, ev.locals, ev.local_count) ||
                         elf_complex_resolve_section(name.c_str(), first, value, ev.input);
  if (found) return true;
  kov_report_error("undefined %s reference in complex symbol: %s", section_first ? "section" : "symbol", name.c_str());
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

// Addition, subtraction, multiplication and negation work on unsigned values and wrap modulo 2^64
// in both modes. Both operands are already evaluated here, so && and || do not skip their right
// side: a division by zero there fails the whole expression.
bool apply(const evaluator& ev, op_kind k, uint64_t a, uint64_t b, uint64_t* out) {
  const auto sa = static_cast<int64_t>(a), sb = static_cast<int64_t>(b);
  const bool s = ev.is_signed;
  switch (k) {
    case op_kind::neg: *out = ~a + 1; return true;
    case op_kind::complement: *out = ~a; return true;
    case op_kind::lnot: *out = a == 0; return true;
    // Shifts work on the unsigned bits; a count of 64 or more empties the value.
    case op_kind::shl: *out = b >= 64 ? 0 : a << b; return true;
    case op_kind::shr:
      // Larger counts are handled apart because C++ leaves them undefined. A negative signed value
      // becomes all ones, as if its sign bit had been shifted in throughout.
      if (b >= 64) *out = s && sa < 0 ? ~uint64_t{0} : 0;
      else *out = s ? static_cast<uint64_t>(sa >> b) : a >> b;
      return true;
    case op_kind::eq: *out = a == b; return true;
    case op_kind::ne: *out = a != b; return true;
    case op_kind::le: *out = s ? sa <= sb : a <= b; return true;
    case op_kind::ge: *out = s ? sa >= sb : a >= b; return true;
    case op_kind::lt: *out = s ? sa < sb : a < b; return true;
    case op_kind::gt: *out = s ? sa > sb : a > b; return true;
    case op_kind::land: *out = a != 0 && b != 0; return true;
    case op_kind::lor: *out = a != 0 || b != 0; return true;
    case op_kind::mul: *out = a * b; return true;
    case op_kind::add: *out = a + b; return true;
    case op_kind::sub: *out = a - b; return true;
    case op_kind::bxor: *out = a ^ b; return true;
    case op_kind::bor: *out = a | b; return true;
    case op_kind::band: *out = a & b; return true;
    case op_kind::div:
    case op_kind::mod:
      // A zero divisor is undefined for both / and % in C++, so it has to be caught before either
      // is computed.
      if (b == 0) {
        kov_report_error("division by zero");
        kov_set_error(KOV_ERR_BAD_VALUE);
        return false;
      }
      if (s && sa == INT64_MIN && sb == -1) {
        // The quotient does not fit 64 signed bits: no value would be right.
        kov_report_error("overflow in complex symbol: %s", k == op_kind::div ? "/" : "%");
        kov_set_error(KOV_ERR_BAD_VALUE);
        return false;
      }
      if (k == op_kind::div) *out = s ? static_cast<uint64_t>(sa / sb) : a / b;
      else *out = s ? static_cast<uint64_t>(sa % sb) : a % b;
      return true;
  }
  return invalid();
}

// One call consumes one expression and leaves *p behind it. For "+:#10:#4" the operator and its
// colon are skipped, the first inner call reads 0x10, one separator character is skipped, the
// second call reads 4, and apply yields 0x14.
bool eval(evaluator& ev, const char** p, uint64_t* value, unsigned depth) {
  if (*p >= ev.end || static_cast<size_t>(ev.end - *p) > MAX_TEXT || depth > MAX_DEPTH) return invalid();
  char c = **p;
  if (c == '.') {
    *value = ev.dot;
    ++*p;
    return true;
  }
  if (c == '#') {
    ++*p;
    *value = parse_hex(p, ev.end);
    return true;
  }
  if (c == 'S' || c == 's') {
    ++*p;
    return resolve_name(ev, p, c == 'S', value);
  }
  // Negation is spelled "0-", since a bare "-" is the binary operator.
  for (const op_row& row : OPERATORS) {
    size_t n = std::strlen(row.text);
    if (static_cast<size_t>(ev.end - *p) < n || std::strncmp(*p, row.text, n) != 0) continue;
    *p += n;
    if (*p < ev.end && **p == ':') ++*p;
    uint64_t a = 0, b = 0;
    if (!eval(ev, p, &a, depth + 1)) return false;
    if (!row.unary) {
      if (*p >= ev.end) return invalid();
      ++*p;  // the separator between operands
      if (!eval(ev, p, &b, depth + 1)) return false;
    }
    return apply(ev, row.kind, a, b, value);
  }
  kov_report_error("unknown operator '%c' in complex symbol", c);
  return invalid();
}

// The chunks of a word from the lowest address up; an 8-byte chunk is the whole word.
uint64_t get_value(unsigned word, unsigned chunk, kov_file* file, const uint8_t* location) {
  if (chunk != 1 && chunk != 2 && chunk != 4 && chunk != 8) kov_internal_abort(__FILE__, __LINE__, "get_value");
  uint64_t x = 0;
  // With word 4 and chunk 2, chunks 0x1234 and 0x5678 give 0x12345678: the lowest address is the
  // most significant part. The byte order inside a chunk is left to elf_load_data_word.
  for (unsigned at = 0; at < word; at += chunk) {
    uint64_t part = elf_load_data_word(file, location + at, chunk);
    // An 8-byte chunk is assigned directly, because shifting a 64-bit value by 64 is undefined.
    x = chunk == 8 ? part : (x << (8 * chunk)) | part;
  }
  return x;
}

// The chunks of a word from the highest address down, each taking the low bits of what is left.
void put_value(unsigned word, unsigned chunk, kov_file* file, uint64_t x, uint8_t* location) {
  if (chunk != 1 && chunk != 2 && chunk != 4 && chunk != 8) kov_internal_abort(__FILE__, __LINE__, "put_value");
  // Mirrors get_value: 0x12345678 with word 4 and chunk 2 stores 0x5678 at offset 2, then 0x1234
  // at offset 0.
  for (unsigned at = word; at >= chunk; at -= chunk) {
    elf_store_data_word(file, location + at - chunk, chunk, x);
    x = chunk == 8 ? 0 : x >> (8 * chunk);
  }
}

}  // namespace

// On success *text points behind the part that was consumed; whatever follows is not examined. An
// empty text, or one longer than MAX_TEXT, fails before evaluation. local_symbols may be null, and
// then the local search is skipped.
bool elf_eval_complex_symbol(uint64_t* value, const char** text, kov_file* input, elf_final_link_state* state,
                             uint64_t dot, elf_symbol_record* local_symbols, uint64_t local_count, bool is_signed) {
  size_t n = strnlen(*text, MAX_TEXT + 1);
  if (n == 0 || n > MAX_TEXT) return invalid();
  evaluator ev{input, state, dot, local_symbols, local_count, is_signed, *text + n};
  return eval(ev, text, value, 0);
}

// A local symbol wins over a global one of the same name, and the first match in table order wins
// among locals. *value is not written when the result is false, so resolve_name can go on to the
// section lookup.
bool elf_complex_resolve_symbol(const char* name, kov_file* input, elf_final_link_state* state, uint64_t* value,
                                elf_symbol_record* local_symbols, uint64_t local_count) {
  elf_file_data* d = elf_data(input);
  for (uint64_t i = 0; local_symbols != nullptr && i < local_count; i++) {
    const elf_symbol_record& sym = local_symbols[i];
    if ((sym.st_info >> 4) != elf::STB_LOCAL) continue;
    const char* candidate = elf_get_section_string(input, d->symtab_header.sh_link, sym.st_name);
    if (candidate == nullptr || std::strcmp(candidate, name) != 0) continue;
    kov_section* s = state->local_sections != nullptr ? state->local_sections[i] : nullptr;
    // The section is passed by address, so the next test uses whatever section the call leaves
    // there. A value of 0x10 in a section at offset 0x200 of an output section at 0x1000 becomes
    // 0x1210.
    uint64_t v = elf_merged_symbol_value(state->output, &sym, &s, 0);
    if (s != nullptr && s->output_section != nullptr) v += s->output_offset + s->output_section->vma;
    *value = v;
    return true;
  }
  auto* e = elf_entry(kov_link_lookup_symbol(state->info->hash, name, false, false, true));
  if (e == nullptr) return false;
  e = elf_follow_links(e);
  // An undefined symbol counts as not found, so the caller can try sections or report the name.
  if (!elf_entry_is_defined(e)) return false;
  kov_section* s = e->base.u.defined.section;
  *value = e->base.u.defined.value + (s->output_section != nullptr ? s->output_section->vma + s->output_offset : 0);
  return true;
}

// Exact names are tried over the whole list before the ".end" form, so a section really called
// "x.end" wins over the end of "x".
bool elf_complex_resolve_section(const char* name, kov_section* first, uint64_t* value, kov_file* input) {
  for (kov_section* s = first; s != nullptr; s = s->next) {
    if (std::strcmp(s->name, name) == 0) {
      *value = s->vma;
      return true;
    }
  }
  // A section at 0x1000 with size 0x20 and two octets per byte ends at 0x1010. A count of 0 is
  // taken as 1 to keep the division defined.
  unsigned o = elf_octets_per_byte(input) == 0 ? 1 : elf_octets_per_byte(input);
  for (kov_section* s = first; s != nullptr; s = s->next) {
    size_t n = std::strlen(s->name);
    if (std::strncmp(name, s->name, n) == 0 && std::strcmp(name + n, ".end") == 0) {
      *value = s->vma + s->size / o;
      return true;
    }
  }
  return false;
}

// Puts value into a bit field whose place, width and checks are packed into the addend. The
// surrounding word is read, the field's bits are replaced, and the word is written back. The early
// returns leave contents untouched, but a value that fails the overflow check is still stored, cut
// to the field.
kov_reloc_status elf_perform_complex_relocation(kov_file* input, kov_section* section, uint8_t* contents,
                                                const elf_reloc_record* reloc, uint64_t value) {
  const auto addend = static_cast<uint64_t>(reloc->r_addend);
  const unsigned start = addend & 0x3f;
  const unsigned length = (addend >> 6) & 0x3f;
  const unsigned word = (addend >> 18) & 0xf;
  const unsigned chunk = (addend >> 22) & 0xf;
  const bool lsb0 = (addend >> 27) & 1;
  const bool is_signed = (addend >> 28) & 1;
  const bool truncate = (addend >> 29) & 1;
  if (chunk < 1 || chunk > 8 || word < chunk || word % chunk != 0 || (chunk == 8 && word != 8) || input == nullptr ||
      contents == nullptr)
    return RELOC_STATUS_OTHER;
  // The field's word must lie inside the section, and its position inside the word.
  unsigned o = elf_octets_per_byte(input) == 0 ? 1 : elf_octets_per_byte(input);
  uint64_t at = reloc->r_offset * o, size = section->size * o;
  // The first test catches a product that wrapped. at > size comes before the subtraction so that
  // size - at cannot go below zero.
  if (reloc->r_offset > UINT64_MAX / o || at > size || word > size - at)
    return RELOC_STATUS_OUT_OF_RANGE;
  const uint64_t mask = length == 0 ? 0 : length >= 64 ? ~uint64_t{0} : (uint64_t{1} << length) - 1;
  // With lsb0, start is the field's top bit counted from the low end; otherwise it is the first
  // bit counted from the high end. In a 4-byte word with length 8, start 15 with lsb0 gives shift
  // 8, and start 8 without it gives 32 - 16 = 16.
  const int64_t shift = lsb0 ? int64_t{start} + 1 - int64_t{length} : int64_t{8} * word - (int64_t{start} + length);
  if (shift < 0 || shift >= 64) return RELOC_STATUS_OUT_OF_RANGE;
  uint8_t* location = contents + at;
  uint64_t x = get_value(word, chunk, input, location);
  kov_reloc_status status =
      truncate ? RELOC_STATUS_OK
               : kov_check_overflow(is_signed ? OVERFLOW_SIGNED : OVERFLOW_UNSIGNED, length, 0, 8 * word, value);
  // Word 0xaabbccdd with mask 0xff, shift 8 and value 0x1234 becomes 0xaabb34dd.
  x = (x & ~(mask << shift)) | ((value & mask) << shift);
  put_value(word, chunk, input, x, location);
  return status;
}
