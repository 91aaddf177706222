// Register accessors of the AArch64 processor: the only way instruction handlers touch registers, each change reported on the register trace.
#include "sim/aarch64/aarch64-internal.h"
#include "sim/aarch64/aarch64-trace-line.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

inline aarch64_register_file &regs(processor_state *cpu) { return cpu->arch; }

inline bool register_trace(processor_state *cpu) { return aarch64_tracing(cpu, TRACE_REGISTER); }

// The register trace's commonest lines are made by hand: a traced run prints one for nearly every instruction.
// "<name> changes from <old> to <new>", the values "%<width>llx" (blank-padded; 0 for "%x"), after the name
// that `line` already holds.
// Inlined into each line's maker, so that the line's end stays in a register while the line is made.
__attribute__((always_inline)) inline void print_change(processor_state *cpu, aarch64_trace_line &line,
                                                       std::uint64_t old_value, std::uint64_t new_value, int width) {
  line.add(" changes from ");
  line.hex(old_value, width);
  line.add(" to ");
  line.hex(new_value, width);
  line.print(cpu, TRACE_REGISTER);
}
template <std::size_t N>
void trace_change(processor_state *cpu, const char (&name)[N], std::uint64_t old_value, std::uint64_t new_value,
                  int width) {
  aarch64_trace_line line;
  line.add(name);
  print_change(cpu, line, old_value, new_value, width);
}

// A line of a fixed length, which MAKE makes from the arguments: straight in the trace file's buffer where it
// can be, in a buffer of its own otherwise.
template <std::size_t LENGTH, auto MAKE, typename... Args>
__attribute__((noinline)) void print_fixed_line_apart(processor_state *cpu, Args... args) {
  char text[LENGTH];
  MAKE(text, args...);
  sim_trace_text_line(CPU_STATE(cpu), cpu, TRACE_REGISTER, text, LENGTH);
}
template <std::size_t LENGTH, auto MAKE, typename... Args>
void print_fixed_line(processor_state *cpu, Args... args) {
  char *out = sim_trace_line_in_place(CPU_STATE(cpu), cpu, TRACE_REGISTER, LENGTH);
  if (out == nullptr) return print_fixed_line_apart<LENGTH, MAKE>(cpu, args...);
  MAKE(out, args...);
}

// The change line with values "%16llx", or "%8x" (WIDTH 8) for the 32-bit writes: every field has a fixed
// width, so the line has a fixed length.
template <int WIDTH, std::size_t N>
struct fixed_change {
  static constexpr char FROM[] = " changes from ";
  static constexpr char TO[] = " to ";
  static constexpr std::size_t LENGTH = N - 1 + sizeof FROM - 1 + WIDTH + sizeof TO - 1 + WIDTH;

  static void make(char *out, const char *name, std::uint64_t old_value, std::uint64_t new_value) {
    char *const old_field = out + N - 1 + sizeof FROM - 1;
    char *const new_field = old_field + WIDTH + sizeof TO - 1;
    std::memcpy(out, name, N - 1);
    std::memcpy(out + N - 1, FROM, sizeof FROM - 1);
    std::memcpy(old_field + WIDTH, TO, sizeof TO - 1);
    if constexpr (WIDTH == 8)
      trace_format_hex8_pair(old_field, static_cast<std::uint32_t>(old_value), new_field,
                             static_cast<std::uint32_t>(new_value));
    else
      trace_format_hex16_pair(old_field, old_value, new_field, new_value);
  }
  static void print(processor_state *cpu, const char *name, std::uint64_t old_value, std::uint64_t new_value) {
    print_fixed_line<LENGTH, make>(cpu, name, old_value, new_value);
  }
};

// "GR[%2d]" of each register, made once.
constexpr std::size_t GR_NAME_SIZE = sizeof "GR[31]";
constexpr auto GR_NAMES = [] {
  std::array<std::array<char, GR_NAME_SIZE>, 32> names{};
  for (unsigned reg = 0; reg < 32; ++reg)
    names[reg] = {'G', 'R', '[', reg < 10 ? ' ' : static_cast<char>('0' + reg / 10), static_cast<char>('0' + reg % 10),
                  ']', '\0'};
  return names;
}();

// "GR[%2d] changes from %16llx to %16llx", and with "%8x" for the 32-bit writes; the name of a register
// number past the table (which no instruction encodes) made as "%2d" makes it.
__attribute__((noinline, cold)) void trace_numbered_gr_change(processor_state *cpu, unsigned reg,
                                                              std::uint64_t old_value, std::uint64_t new_value,
                                                              int width) {
  aarch64_trace_line line;
  line.add("GR[");
  line.decimal(reg, 2);
  line.add(']');
  print_change(cpu, line, old_value, new_value, width);
}
template <int WIDTH>
void trace_gr_change(processor_state *cpu, unsigned reg, std::uint64_t old_value, std::uint64_t new_value) {
  if (reg >= GR_NAMES.size()) return trace_numbered_gr_change(cpu, reg, old_value, new_value, WIDTH);
  fixed_change<WIDTH, GR_NAME_SIZE>::print(cpu, GR_NAMES[reg].data(), old_value, new_value);
}

// The traced writes that change their register: the line, then the write. Apart from the writes' tests, so
// that those stay leaf functions which pass a traced write on as their last step.
template <int WIDTH>
__attribute__((noinline)) void traced_gr_write(processor_state *cpu, unsigned reg, std::uint64_t value) {
  std::uint64_t &slot = regs(cpu).gr[reg & 31];
  trace_gr_change<WIDTH>(cpu, reg, WIDTH == 8 ? static_cast<std::uint32_t>(slot) : slot, value);
  slot = value;
}

// "NextPC changes from %16llx to %16llx".
__attribute__((noinline)) void traced_next_pc_write(processor_state *cpu, std::uint64_t value) {
  static constexpr char NAME[] = "NextPC";
  fixed_change<16, sizeof NAME>::print(cpu, NAME, regs(cpu).next_pc, value);
  regs(cpu).next_pc = value;
}

// A write to the zero register.
void trace_zero_register_write(processor_state *cpu) {
  static constexpr char TEXT[] = "GR[31] NOT CHANGED!";
  sim_trace_text_line(CPU_STATE(cpu), cpu, TRACE_REGISTER, TEXT, sizeof TEXT - 1);
}

// "CPSR stays at %s" and "CPSR changes from %s to %s", of four letters each.
constexpr char CPSR_STAYS[] = "CPSR stays at ", CPSR_CHANGES[] = "CPSR changes from ", CPSR_TO[] = " to ";
void make_nzcv_stays(char *out, const char *text) {
  std::memcpy(out, CPSR_STAYS, sizeof CPSR_STAYS - 1);
  std::memcpy(out + sizeof CPSR_STAYS - 1, text, 4);
}
void make_nzcv_change(char *out, const char *old_text, const char *new_text) {
  std::memcpy(out, CPSR_CHANGES, sizeof CPSR_CHANGES - 1);
  std::memcpy(out + sizeof CPSR_CHANGES - 1, old_text, 4);
  std::memcpy(out + sizeof CPSR_CHANGES - 1 + 4, CPSR_TO, sizeof CPSR_TO - 1);
  std::memcpy(out + sizeof CPSR_CHANGES - 1 + 4 + sizeof CPSR_TO - 1, new_text, 4);
}
void trace_nzcv(processor_state *cpu, std::uint32_t old_value, std::uint32_t new_value) {
  if (old_value == new_value)
    return print_fixed_line<sizeof CPSR_STAYS - 1 + 4, make_nzcv_stays>(cpu, aarch64_nzcv_text(new_value));
  print_fixed_line<sizeof CPSR_CHANGES - 1 + 4 + sizeof CPSR_TO - 1 + 4, make_nzcv_change>(
      cpu, aarch64_nzcv_text(old_value), aarch64_nzcv_text(new_value));
}

// "FR[%d].<letter> changes from %f to %f [hex: %0llx]" of a scalar write, made by hand but for the values (and
// register numbers) it leaves to printf.
__attribute__((noinline)) void trace_fp_change(processor_state *cpu, unsigned reg, char letter, double old_value,
                                               double new_value, std::uint64_t new_bits) {
  aarch64_trace_line line;
  line.add("FR[");
  line.decimal(reg);
  line.add("].");
  line.add(letter);
  line.add(" changes from ");
  char *end = reg < 32 ? trace_format_double_f(line.end, old_value) : nullptr;
  if (end != nullptr) {
    line.end = end;
    line.add(" to ");
    end = trace_format_double_f(line.end, new_value);
  }
  if (end == nullptr) {
    aarch64_trace(cpu, TRACE_REGISTER, letter == 's' ? "FR[%d].s changes from %f to %f [hex: %0llx]"
                                                     : "FR[%d].d changes from %f to %f [hex: %0llx]",
                  static_cast<int>(reg), old_value, new_value, static_cast<unsigned long long>(new_bits));
    return;
  }
  line.end = end;
  line.add(" [hex: ");
  line.hex(new_bits);
  line.add(']');
  line.print(cpu, TRACE_REGISTER);
}

// A bad element number is the caller's internal error: report and stop the run.
[[noreturn]] void invalid_element(processor_state *cpu, unsigned element) {
  if (register_trace(cpu))
    aarch64_trace(cpu, TRACE_REGISTER, "Internal SIM error: invalid element number: %d ", static_cast<int>(element));
  aarch64_halt(cpu, sim_stopped, SIMSIG_BUS);
}

template <typename T>
inline T element_read(processor_state *cpu, unsigned reg, unsigned element) {
  if (element >= 16 / sizeof(T)) invalid_element(cpu, element);
  return regs(cpu).fr[reg & 31].lane<T>(element);
}

template <typename T>
inline T element_store(processor_state *cpu, unsigned reg, unsigned element, T value) {
  if (element >= 16 / sizeof(T)) invalid_element(cpu, element);
  aarch64_vector_register &v = regs(cpu).fr[reg & 31];
  const T old = v.lane<T>(element);
  v.set_lane<T>(element, value);
  return old;
}

bool float_changed(double old_value, double new_value) {
  return std::isunordered(old_value, new_value) || old_value != new_value;
}

}  // namespace

// ---- General registers ------------------------------------------------------

void aarch64_gpr_write_reported(processor_state *cpu, unsigned reg, aarch64_r31 r31, std::uint64_t value) {
  if (reg == 31 && !r31) {
    if (register_trace(cpu)) trace_zero_register_write(cpu);
    return;
  }
  std::uint64_t &slot = regs(cpu).gr[reg & 31];
  if (slot != value && register_trace(cpu)) return traced_gr_write<16>(cpu, reg, value);
  slot = value;
}

void aarch64_gpr_write_u32_reported(processor_state *cpu, unsigned reg, aarch64_r31 r31, std::uint32_t value) {
  if (reg == 31 && !r31) {
    if (register_trace(cpu)) trace_zero_register_write(cpu);
    return;
  }
  std::uint64_t &slot = regs(cpu).gr[reg & 31];
  const std::uint32_t old = static_cast<std::uint32_t>(slot);
  if (old != value && register_trace(cpu)) return traced_gr_write<8>(cpu, reg, value);
  slot = value;
}

// ---- Program counter and flags ----------------------------------------------

void aarch64_next_pc_write_reported(processor_state *cpu, std::uint64_t value) {
  aarch64_register_file &r = regs(cpu);
  // Sequential flow is not news; only a change of flow is traced.
  if (value != r.next_pc + 4 && register_trace(cpu)) return traced_next_pc_write(cpu, value);
  r.next_pc = value;
}

void aarch64_save_lr(processor_state *cpu) {
  aarch64_register_file &r = regs(cpu);
  if (r.gr[AARCH64_LR_REGNUM] != r.next_pc && register_trace(cpu))
    fixed_change<16, sizeof "LR   ">::print(cpu, "LR   ", r.gr[AARCH64_LR_REGNUM], r.next_pc);
  r.gr[AARCH64_LR_REGNUM] = r.next_pc;
}

const char *aarch64_nzcv_text(std::uint32_t nzcv) {
  static constexpr const char *TEXTS[16] = {"----", "---V", "--C-", "--CV", "-Z--", "-Z-V", "-ZC-", "-ZCV",
                                            "N---", "N--V", "N-C-", "N-CV", "NZ--", "NZ-V", "NZC-", "NZCV"};
  return TEXTS[nzcv & 0xf];
}

void aarch64_nzcv_write_reported(processor_state *cpu, std::uint32_t value) {
  aarch64_register_file &r = regs(cpu);
  value &= 0xf;
  if (register_trace(cpu)) trace_nzcv(cpu, r.nzcv, value);
  r.nzcv = value;
}

namespace {
void nzcv_replace(processor_state *cpu, std::uint32_t value) {
  aarch64_register_file &r = regs(cpu);
  value &= 0xf;
  if (value != r.nzcv && register_trace(cpu)) trace_nzcv(cpu, r.nzcv, value);
  r.nzcv = value;
}
}  // namespace

void aarch64_nzcv_write_masked(processor_state *cpu, std::uint32_t mask, std::uint32_t value) {
  nzcv_replace(cpu, (regs(cpu).nzcv & ~mask) | (value & mask));
}
void aarch64_nzcv_set_bits(processor_state *cpu, std::uint32_t bits) { nzcv_replace(cpu, regs(cpu).nzcv | bits); }
void aarch64_nzcv_clear_bits(processor_state *cpu, std::uint32_t bits) { nzcv_replace(cpu, regs(cpu).nzcv & ~bits); }

// ---- Floating-point status, control and thread register ----------------------

namespace {
constexpr std::uint32_t FPSR_KEPT = 0x9f;  // cumulative exception flags and IDC
}

std::uint32_t aarch64_fpsr_read(processor_state *cpu) { return regs(cpu).fpsr; }

void aarch64_fpsr_write(processor_state *cpu, std::uint32_t value) {
  aarch64_register_file &r = regs(cpu);
  if (value != r.fpsr && register_trace(cpu)) trace_change(cpu, "FPSR", r.fpsr, value, 0);
  r.fpsr = value & FPSR_KEPT;
}

void aarch64_fpsr_write_masked(processor_state *cpu, std::uint32_t mask, std::uint32_t value) {
  aarch64_register_file &r = regs(cpu);
  mask &= FPSR_KEPT;
  const std::uint32_t updated = (r.fpsr & ~mask) | (value & mask);
  if (updated != r.fpsr && register_trace(cpu)) trace_change(cpu, "FPSR", r.fpsr, updated, 0);
  r.fpsr = updated;
}

std::uint32_t aarch64_fpsr_test(processor_state *cpu, std::uint32_t mask) { return regs(cpu).fpsr & mask; }
std::uint32_t aarch64_fpcr_read(processor_state *cpu) { return regs(cpu).fpcr; }

void aarch64_fpcr_write(processor_state *cpu, std::uint32_t value) {
  aarch64_register_file &r = regs(cpu);
  if (value != r.fpcr && register_trace(cpu)) trace_change(cpu, "FPCR", r.fpcr, value, 0);
  r.fpcr = value;
}

std::uint64_t aarch64_tpidr_read(processor_state *cpu) { return regs(cpu).tpidr_el0; }

// ---- Scalar views ---------------------------------------------------------------

// The half-precision view is the upper half of a single-precision pattern,
// a truncation rather than an IEEE half-precision conversion.
float aarch64_fp_read_half(processor_state *cpu, unsigned reg) {
  const std::uint32_t pattern = static_cast<std::uint32_t>(regs(cpu).fr[reg & 31].h()) << 16;
  return std::bit_cast<float>(pattern);
}

void aarch64_fp_write_half(processor_state *cpu, unsigned reg, float value) {
  aarch64_vector_register &v = regs(cpu).fr[reg & 31];
  v.set_lane<std::uint16_t>(0, static_cast<std::uint16_t>(std::bit_cast<std::uint32_t>(value) >> 16));
  v.set_lane<std::uint16_t>(1, 0);
}

float aarch64_fp_read_float(processor_state *cpu, unsigned reg) { return regs(cpu).fr[reg & 31].s(); }
double aarch64_fp_read_double(processor_state *cpu, unsigned reg) { return regs(cpu).fr[reg & 31].d(); }

void aarch64_fp_write_float(processor_state *cpu, unsigned reg, float value) {
  aarch64_vector_register &v = regs(cpu).fr[reg & 31];
  const float old = v.s();
  if (register_trace(cpu) && (float_changed(old, value) || std::signbit(old) != std::signbit(value)))
    trace_fp_change(cpu, reg, 's', old, value, std::bit_cast<std::uint32_t>(value));
  v.set_lane<float>(0, value);
}

void aarch64_fp_write_double(processor_state *cpu, unsigned reg, double value) {
  aarch64_vector_register &v = regs(cpu).fr[reg & 31];
  const double old = v.d();
  if (register_trace(cpu) && (float_changed(old, value) || std::signbit(old) != std::signbit(value)))
    trace_fp_change(cpu, reg, 'd', old, value, std::bit_cast<std::uint64_t>(value));
  v.set_lane<double>(0, value);
}

void aarch64_fp_read_128(processor_state *cpu, unsigned reg, std::uint64_t out[2]) {
  const aarch64_vector_register &v = regs(cpu).fr[reg & 31];
  out[0] = v.q_low();
  out[1] = v.q_high();
}

void aarch64_fp_write_128(processor_state *cpu, unsigned reg, const std::uint64_t in[2]) {
  aarch64_vector_register &v = regs(cpu).fr[reg & 31];
  const std::uint64_t old_low = v.q_low(), old_high = v.q_high();
  if ((old_low != in[0] || old_high != in[1]) && register_trace(cpu))
    aarch64_trace(cpu, TRACE_REGISTER, "FR[%d].q changes from [%0llx %0llx] to [%0llx %0llx] ", static_cast<int>(reg),
                  static_cast<unsigned long long>(old_low), static_cast<unsigned long long>(old_high),
                  static_cast<unsigned long long>(in[0]), static_cast<unsigned long long>(in[1]));
  v.set_lane<std::uint64_t>(0, in[0]);
  v.set_lane<std::uint64_t>(1, in[1]);
}

// ---- Vector elements -------------------------------------------------------------

std::uint64_t aarch64_vec_read_u64(processor_state *cpu, unsigned reg, unsigned e) { return element_read<std::uint64_t>(cpu, reg, e); }
std::int64_t aarch64_vec_read_s64(processor_state *cpu, unsigned reg, unsigned e) { return element_read<std::int64_t>(cpu, reg, e); }
std::uint32_t aarch64_vec_read_u32(processor_state *cpu, unsigned reg, unsigned e) { return element_read<std::uint32_t>(cpu, reg, e); }
std::int32_t aarch64_vec_read_s32(processor_state *cpu, unsigned reg, unsigned e) { return element_read<std::int32_t>(cpu, reg, e); }
std::uint16_t aarch64_vec_read_u16(processor_state *cpu, unsigned reg, unsigned e) { return element_read<std::uint16_t>(cpu, reg, e); }
std::int16_t aarch64_vec_read_s16(processor_state *cpu, unsigned reg, unsigned e) { return element_read<std::int16_t>(cpu, reg, e); }
std::uint8_t aarch64_vec_read_u8(processor_state *cpu, unsigned reg, unsigned e) { return element_read<std::uint8_t>(cpu, reg, e); }
std::int8_t aarch64_vec_read_s8(processor_state *cpu, unsigned reg, unsigned e) { return element_read<std::int8_t>(cpu, reg, e); }
float aarch64_vec_read_float(processor_state *cpu, unsigned reg, unsigned e) { return element_read<float>(cpu, reg, e); }
double aarch64_vec_read_double(processor_state *cpu, unsigned reg, unsigned e) { return element_read<double>(cpu, reg, e); }

namespace {

// The change line of a 64-bit or 32-bit element, "VR[%2d].<letter> [%d] changes from %16llx to %16llx" (or
// "%8x"), made as the general registers' lines are; the element number has one digit.
template <int WIDTH>
__attribute__((noinline)) void trace_element_change(processor_state *cpu, unsigned reg, char letter, unsigned e,
                                                    std::uint64_t old_value, std::uint64_t new_value) {
  static constexpr char SHAPE[] = "VR[nn].l [e]";
  char name[sizeof SHAPE];
  std::memcpy(name, SHAPE, sizeof SHAPE);
  std::memcpy(name + 3, GR_NAMES[reg].data() + 3, 2);
  name[7] = letter;
  name[10] = static_cast<char>('0' + e);
  fixed_change<WIDTH, sizeof SHAPE>::print(cpu, name, old_value, new_value);
}

// One write-and-trace routine per integer element type; `format` carries the element's letter (LETTER) and
// width, signed forms print sign-extended values (whose "%x" digits are those of the element's bits).
template <typename T, typename Shown, char LETTER>
void integer_element_write(processor_state *cpu, unsigned reg, unsigned e, T value, const char *format) {
  const T old = element_store<T>(cpu, reg, e, value);
  if (old != value && register_trace(cpu)) {
    using bits = std::make_unsigned_t<T>;
    if constexpr (sizeof(T) >= 4) {
      if (reg < GR_NAMES.size())
        return trace_element_change<2 * sizeof(T)>(cpu, reg, LETTER, e, static_cast<bits>(old),
                                                   static_cast<bits>(value));
    }
    aarch64_trace(cpu, TRACE_REGISTER, format, static_cast<int>(reg), static_cast<int>(e), static_cast<Shown>(old),
                  static_cast<Shown>(value));
  }
}

template <typename T>
void float_element_write(processor_state *cpu, unsigned reg, unsigned e, T value, const char *format) {
  const T old = element_store<T>(cpu, reg, e, value);
  if (float_changed(old, value) && register_trace(cpu))
    aarch64_trace(cpu, TRACE_REGISTER, format, static_cast<int>(reg), static_cast<int>(e), static_cast<double>(old),
                  static_cast<double>(value));
}

}  // namespace

void aarch64_vec_write_u64(processor_state *cpu, unsigned reg, unsigned e, std::uint64_t v) {
  integer_element_write<std::uint64_t, unsigned long long, 'v'>(cpu, reg, e, v, "VR[%2d].v [%d] changes from %16llx to %16llx");
}
void aarch64_vec_write_s64(processor_state *cpu, unsigned reg, unsigned e, std::int64_t v) {
  integer_element_write<std::int64_t, long long, 'V'>(cpu, reg, e, v, "VR[%2d].V [%d] changes from %16llx to %16llx");
}
void aarch64_vec_write_u32(processor_state *cpu, unsigned reg, unsigned e, std::uint32_t v) {
  integer_element_write<std::uint32_t, unsigned, 'w'>(cpu, reg, e, v, "VR[%2d].w [%d] changes from %8x to %8x");
}
void aarch64_vec_write_s32(processor_state *cpu, unsigned reg, unsigned e, std::int32_t v) {
  integer_element_write<std::int32_t, int, 'W'>(cpu, reg, e, v, "VR[%2d].W [%d] changes from %8x to %8x");
}
void aarch64_vec_write_u16(processor_state *cpu, unsigned reg, unsigned e, std::uint16_t v) {
  integer_element_write<std::uint16_t, unsigned, 'h'>(cpu, reg, e, v, "VR[%2d].h [%d] changes from %4x to %4x");
}
void aarch64_vec_write_s16(processor_state *cpu, unsigned reg, unsigned e, std::int16_t v) {
  integer_element_write<std::int16_t, int, 'H'>(cpu, reg, e, v, "VR[%2d].H [%d] changes from %4x to %4x");
}
void aarch64_vec_write_u8(processor_state *cpu, unsigned reg, unsigned e, std::uint8_t v) {
  integer_element_write<std::uint8_t, unsigned, 'b'>(cpu, reg, e, v, "VR[%2d].b [%d] changes from %x to %x");
}
void aarch64_vec_write_s8(processor_state *cpu, unsigned reg, unsigned e, std::int8_t v) {
  integer_element_write<std::int8_t, int, 'B'>(cpu, reg, e, v, "VR[%2d].B [%d] changes from %x to %x");
}
void aarch64_vec_write_float(processor_state *cpu, unsigned reg, unsigned e, float v) {
  float_element_write<float>(cpu, reg, e, v, "VR[%2d].S [%d] changes from %f to %f");
}
void aarch64_vec_write_double(processor_state *cpu, unsigned reg, unsigned e, double v) {
  float_element_write<double>(cpu, reg, e, v, "VR[%2d].D [%d] changes from %f to %f");
}
