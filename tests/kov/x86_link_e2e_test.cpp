// End-to-end links through the x86 back ends: C and assembly objects made by clang and llvm-mc, linked by the test
// driver and by ld.lld at the same addresses; the allocated bytes compared, and the programs run on this host.
#include "tests/kov/x86-link-test-util.h"

#include <gtest/gtest.h>

namespace {

using namespace x86linktest;

// Output, globals, a table of pointers, a function pointer, a switch, calls into another unit and thread-local
// variables of both units.
constexpr const char* MAIN_C = R"(
typedef unsigned long size_t;
long sys_write(int fd, const void* p, size_t n);
static void put(const char* s) { size_t n = 0; while (s[n]) n++; sys_write(1, s, n); }
static void put_num(unsigned v) {
  char t[16];
  int i = 15;
  t[i] = 0;
  do { t[--i] = (char)('0' + v % 10); v /= 10; } while (v);
  put(&t[i]);
  put("\n");
}
extern int scale(int);
extern int factor;
extern __thread int shared_tls;
static __thread int own_tls = 5;
static __thread int zero_tls;
static const char alpha[] = "alpha\n", beta[] = "beta\n", gamma_[] = "gamma\n";
const char* const names[] = {alpha, beta, gamma_};
int counter = 5;
static long big[4] = {1, 2, 3, 4};
static int add(int a, int b) { return a + b; }
int (*volatile op)(int, int) = add;
static int pick(volatile int k) {
  switch (k) { case 0: return 11; case 1: return 23; case 2: return 37; case 3: return 41; case 4: return 53; default: return 0; }
}
int main(void) {
  for (int i = 0; i < 3; i++) put(names[i]);
  put_num((unsigned)op(counter, 37));
  put_num((unsigned)(big[3] + pick(2) + scale(3)));
  zero_tls += 4;
  shared_tls += own_tls + zero_tls;
  put_num((unsigned)shared_tls);
  factor = 2;
  return op(40, scale(1));
}
)";

constexpr const char* SCALE_C = R"(
int factor = 7;
__thread int shared_tls = 100;
int scale(int v) { return v * factor; }
)";

constexpr const char* EXPECTED_OUTPUT = "alpha\nbeta\ngamma\n42\n62\n109\n";
constexpr int EXPECTED_STATUS = 42;

struct program_case {
  const char* name;
  const machine* target;
  const char* flags;
  // Code made for position-independent output loads through the GOT, which the two linkers convert differently
  // in a fixed executable: only the data and the run are compared then.
  bool compare_code;
};

class X86Program : public ::testing::TestWithParam<program_case> {};

TEST_P(X86Program, LinksLikeLldAndRunsOnTheHost) {
  if (!have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  const program_case& c = GetParam();
  const machine& m = *c.target;
  scratch_dir dir;
  if (!host_runs(dir, m)) GTEST_SKIP() << "this host does not run " << m.name << " programs";
  std::string rt = compile(dir, m, "rt", runtime_source(m)), main_o = compile(dir, m, "main", MAIN_C, c.flags),
              scale_o = compile(dir, m, "scale", SCALE_C, c.flags);
  ASSERT_FALSE(rt.empty() || main_o.empty() || scale_o.empty());
  const std::vector<std::string> objects{rt, main_o, scale_o};
  coverage placed;
  link_request r;
  r.target = &m;
  r.placed = &placed;
  r.base = m.name == std::string("i386") ? 0x8048000 : 0x400000;
  std::string diagnostics;
  std::string ours = driver_link(dir, "prog", objects, r, &diagnostics);
  ASSERT_FALSE(ours.empty()) << diagnostics;
  std::string theirs = lld_twin(dir, m, "prog.lld", ours, objects);
  ASSERT_FALSE(theirs.empty());
  if (c.compare_code) {
    EXPECT_EQ(byte_differences(ours, theirs, {".text", ".rodata", ".data", ".tdata"}, &placed), "");
  }
  run_result a = run_program(ours), b = run_program(theirs);
  EXPECT_EQ(a.output, EXPECTED_OUTPUT);
  EXPECT_EQ(a.status, EXPECTED_STATUS);
  EXPECT_EQ(a.output, b.output);
  EXPECT_EQ(a.status, b.status);
}

const program_case program_cases[] = {
    {"x86_64_fixed", &X86_64, "-fno-pic", true},
    {"x86_64_pic_code", &X86_64, "-fPIC", false},
    {"i386_fixed", &I386, "-fno-pic", true},
    {"i386_pic_code", &I386, "-fPIC", false},
};
INSTANTIATE_TEST_SUITE_P(X86, X86Program, ::testing::ValuesIn(program_cases),
                         [](const ::testing::TestParamInfo<program_case>& i) { return std::string(i.param.name); });

}  // namespace
