// Decoded floating-point handlers against the class handlers over tables of operands: zeros of both signs,
// denormals, the extremes, infinities, quiet and signalling NaNs with payloads, values whose results round,
// and the integer limits of the conversions, under several FPCR settings and FPSR starting values. Both loops
// must leave the same registers, flags and FPSR.
#include <string>
#include <vector>

#include "tests/sim/aarch64/cpu-fixture.h"

namespace aarch64_test {
namespace {

constexpr std::uint32_t SINGLES[] = {
    0x00000000, 0x80000000, 0x3f800000, 0xbf800000, 0x00000001, 0x807fffff, 0x00800000, 0x7f7fffff,
    0x7f800000, 0xff800000, 0x7fc00000, 0x7f800001, 0xffc12345, 0x3f800001, 0x4f32d05e, 0x4f000000,
    0xcf000000, 0x5f000000, 0x5f800000, 0x3eaaaaab, 0x33800001,
};
constexpr std::uint64_t DOUBLES[] = {
    0x0000000000000000, 0x8000000000000000, 0x3ff0000000000000, 0xbff0000000000000, 0x0000000000000001,
    0x800fffffffffffff, 0x0010000000000000, 0x7fefffffffffffff, 0x7ff0000000000000, 0xfff0000000000000,
    0x7ff8000000000000, 0x7ff0000000000001, 0xfff8000000012345, 0x3ff0000000000001, 0x41e65a0bc0000000,
    0x41e0000000000000, 0xc1e0000000000000, 0x43e0000000000000, 0x43f0000000000000, 0x41dfffffffe00000,
    0x3fd5555555555555, 0x36a0000000000001, 0x47efffffe0000001,
};
constexpr std::uint64_t INTEGERS[] = {
    0, 1, 0xffffffffffffffff, 0x7fffffff, 0x80000000, 0xffffffff, 0x20000000000001, 0x7fffffffffffffff,
    0x8000000000000000, 0x123456789abcdef1, 0x1000001, 0xfffffffffeffffff,
};

// FPCR: none; round toward zero; default NaN, flush to zero and round up. FPSR: clear, all kept flags, IXC.
struct fp_setting {
  std::uint32_t fpcr, fpsr;
};
constexpr fp_setting SETTINGS[] = {{0, 0}, {0x00c00000, 0x9f}, {0x03400000, 0x10}};

// The operand registers: Vn = V1, Vm = V2, Va = V3 (Xn = X1 for the conversions from integers), results in
// V0 and X0, which start with all bits set so that every cleared bit shows.
constexpr unsigned D = 0, N = 1, M = 2, A = 3;
constexpr std::uint32_t ops3(std::uint32_t base) { return base | M << 16 | N << 5 | D; }
constexpr std::uint32_t ops4(std::uint32_t base) { return base | M << 16 | A << 10 | N << 5 | D; }
constexpr std::uint32_t ops2(std::uint32_t base) { return base | N << 5 | D; }
constexpr std::uint32_t DOUBLE = 0x00400000;

struct fp_form {
  const char *name;
  std::uint32_t single_word;
  enum { two_fp, three_fp, compare, one_fp, from_int, to_int } operands;
  bool double_too = true;  // the double form is the single one with the type bit set
};

const fp_form FP_FORMS[] = {
    {"fmul", ops3(0x1e200800), fp_form::two_fp},
    {"fdiv", ops3(0x1e201800), fp_form::two_fp},
    {"fadd", ops3(0x1e202800), fp_form::two_fp},
    {"fsub", ops3(0x1e203800), fp_form::two_fp},
    {"fmaxnm", ops3(0x1e206800), fp_form::two_fp},
    {"fminnm", ops3(0x1e207800), fp_form::two_fp},
    {"fnmul", ops3(0x1e208800), fp_form::two_fp},
    {"fcsel_ge", ops3(0x1e20ac00), fp_form::two_fp},
    {"fmadd", ops4(0x1f000000), fp_form::three_fp},
    {"fmsub", ops4(0x1f008000), fp_form::three_fp},
    {"fnmadd", ops4(0x1f200000), fp_form::three_fp},
    {"fnmsub", ops4(0x1f208000), fp_form::three_fp},
    {"fcmp", ops3(0x1e202000) & ~0x1fu, fp_form::compare},
    {"fcmp_zero", (ops3(0x1e202000) & ~0x1fu) | 0x08, fp_form::compare},
    {"fcmpe", (ops3(0x1e202000) & ~0x1fu) | 0x10, fp_form::compare},
    {"fmov", ops2(0x1e204000), fp_form::one_fp},
    {"fabs", ops2(0x1e20c000), fp_form::one_fp},
    {"fneg", ops2(0x1e214000), fp_form::one_fp},
    {"fsqrt", ops2(0x1e21c000), fp_form::one_fp},
    {"fcvt_to_double", ops2(0x1e22c000), fp_form::one_fp, false},
    {"scvtf_w", ops2(0x1e220000), fp_form::from_int},
    {"scvtf_x", ops2(0x9e220000), fp_form::from_int},
    {"ucvtf_w", ops2(0x1e230000), fp_form::from_int},
    {"ucvtf_x", ops2(0x9e230000), fp_form::from_int},
    {"fmov_from_w", ops2(0x1e270000), fp_form::from_int, false},
    {"fcvtzs_w", ops2(0x1e380000), fp_form::to_int},
    {"fcvtzs_x", ops2(0x9e380000), fp_form::to_int},
    {"fcvtzu_w", ops2(0x1e390000), fp_form::to_int},
    {"fcvtzu_x", ops2(0x9e390000), fp_form::to_int},
    {"fmov_to_w", ops2(0x1e260000), fp_form::to_int, false},
};

std::ostream &operator<<(std::ostream &os, const fp_form &f) { return os << f.name; }

// Words whose double form is not the single form with the type bit set.
const std::uint32_t OTHER_WORDS[] = {
    ops2(0x1e624000),  // fcvt s0, d1
    ops2(0x9e670000),  // fmov d0, x1
    ops2(0x9e660000),  // fmov x0, d1
};

struct fp_state {
  std::uint64_t v[4][2];
  std::uint64_t x0, x1;
  std::uint32_t nzcv, fpsr;
  stop how;
  bool operator==(const fp_state &) const = default;
};

std::ostream &operator<<(std::ostream &os, const fp_state &s) {
  os << std::hex;
  for (const auto &v : s.v) os << " v " << v[1] << ":" << v[0];
  return os << " x0 " << s.x0 << " nzcv " << s.nzcv << " fpsr " << s.fpsr << std::dec << " " << s.how;
}

fp_state run_word(simulated_cpu &sim, std::uint32_t word, const fp_state &in, std::uint32_t fpcr) {
  for (unsigned r = 0; r < 4; ++r) aarch64_fp_write_128(sim.cpu(), r, in.v[r]);
  sim.set_x(0, in.x0);
  sim.set_x(1, in.x1);
  sim.set_nzcv(in.nzcv);
  aarch64_fpsr_write(sim.cpu(), in.fpsr);
  aarch64_fpcr_write(sim.cpu(), fpcr);
  sim.load_code(CODE_BASE, {word});
  fp_state out{};
  out.how = sim.run();
  for (unsigned r = 0; r < 4; ++r) aarch64_fp_read_128(sim.cpu(), r, out.v[r]);
  out.x0 = sim.x(0);
  out.x1 = sim.x(1);
  out.nzcv = sim.nzcv();
  out.fpsr = aarch64_fpsr_read(sim.cpu());
  return out;
}

void expect_agree(two_loops &sims, std::uint32_t word, const fp_state &in, const fp_setting &setting,
                  bool runs = true) {
  fp_state start = in;
  start.fpsr = setting.fpsr;
  const fp_state a = run_word(sims.decoded, word, start, setting.fpcr);
  const fp_state b = run_word(sims.word_by_word, word, start, setting.fpcr);
  ASSERT_EQ(a, b) << std::hex << "word 0x" << word << " fpcr 0x" << setting.fpcr << " from" << start;
  if (runs) {
    ASSERT_EQ(a.how, stopped(SIG_TRAP)) << std::hex << "word 0x" << word;
  }
}

fp_state filled() {
  fp_state s{};
  for (auto &v : s.v) v[0] = v[1] = ~std::uint64_t{0};
  s.x0 = ~std::uint64_t{0};
  s.nzcv = 0b0110;
  return s;
}

template <typename Each>
void for_each_operand(bool is_double, Each each) {
  if (is_double)
    for (std::uint64_t d : DOUBLES) each(d);
  else
    for (std::uint32_t s : SINGLES) each(std::uint64_t{s} | 0xffffffff00000000ull);  // the bits above S ignored
}

class decoded_fp_against_class_handlers : public testing::TestWithParam<fp_form> {};

TEST_P(decoded_fp_against_class_handlers, agree_over_special_operands) {
  const fp_form &f = GetParam();
  two_loops sims;
  ASSERT_TRUE(sims.decoded.ok() && sims.word_by_word.ok());
  for (bool is_double : {false, true}) {
    if (is_double && !f.double_too) continue;
    const std::uint32_t word = f.single_word | (is_double ? DOUBLE : 0);
    for (const fp_setting &setting : SETTINGS) {
      fp_state in = filled();
      switch (f.operands) {
        case fp_form::two_fp:
        case fp_form::compare:
        case fp_form::three_fp:
          for_each_operand(is_double, [&](std::uint64_t n) {
            in.v[N][0] = n;
            for_each_operand(is_double, [&](std::uint64_t m) {
              in.v[M][0] = m;
              if (f.operands != fp_form::three_fp) return expect_agree(sims, word, in, setting);
              // The addend: the first operand, the second negated (an exact cancellation), zero.
              const std::uint64_t sign = is_double ? 0x8000000000000000ull : 0x80000000ull;
              for (std::uint64_t a : {in.v[N][0], in.v[M][0] ^ sign, std::uint64_t{0}}) {
                in.v[A][0] = a;
                expect_agree(sims, word, in, setting);
              }
            });
          });
          break;
        case fp_form::one_fp:
        case fp_form::to_int:
          for_each_operand(is_double, [&](std::uint64_t n) {
            in.v[N][0] = n;
            expect_agree(sims, word, in, setting);
          });
          break;
        case fp_form::from_int:
          for (std::uint64_t x : INTEGERS) {
            in.x1 = x;
            expect_agree(sims, word, in, setting);
          }
          break;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(forms, decoded_fp_against_class_handlers, testing::ValuesIn(FP_FORMS),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(decoded_fp_against_class_handlers, conversions_and_moves_between_precisions_and_registers) {
  two_loops sims;
  ASSERT_TRUE(sims.decoded.ok() && sims.word_by_word.ok());
  for (std::uint32_t word : OTHER_WORDS)
    for (const fp_setting &setting : SETTINGS) {
      fp_state in = filled();
      for (std::uint64_t d : DOUBLES) {
        in.v[N][0] = d;
        in.x1 = d;
        expect_agree(sims, word, in, setting);
      }
    }
}

// Every FMOV immediate and every modified-immediate move of both widths, over a register full of ones; the
// ORR and BIC words among them stay with the class handlers, which refuse them.
TEST(decoded_fp_against_class_handlers, every_immediate_move) {
  two_loops sims;
  ASSERT_TRUE(sims.decoded.ok() && sims.word_by_word.ok());
  const fp_state in = filled();
  for (std::uint32_t imm8 = 0; imm8 < 256; ++imm8) {
    for (std::uint32_t type : {0u, DOUBLE}) expect_agree(sims, 0x1e201000 | type | imm8 << 13, in, SETTINGS[0]);
    const std::uint32_t abc = imm8 >> 5, defgh = imm8 & 31;
    for (std::uint32_t q_op = 0; q_op < 4; ++q_op)
      for (std::uint32_t cmode = 0; cmode < 16; ++cmode)
        expect_agree(sims, 0x0f000400 | q_op << 29 | abc << 16 | cmode << 12 | defgh << 5, in, SETTINGS[0], false);
  }
}

}  // namespace
}  // namespace aarch64_test
