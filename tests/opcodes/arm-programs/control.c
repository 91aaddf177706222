// Branches, conditions, switch tables, bit manipulation, calls through pointers and constants in code.
#include <stdint.h>

// Independent functions give a compiler a table lookup, branches, loops, an indirect call and wide
// constants to translate; none calls another by name, and the table is read only.
static const char *const names[] = {"zero", "one", "two", "three", "four", "five", "six"};

const char *name_of(unsigned i) { return i < 7 ? names[i] : "many"; }

int classify(int x) {
  switch (x) {
    case 0: return 10;
    case 1: return 21;
    case 2: return 33;
    case 3: return 47;
    case 5: return 52;
    case 8: return 68;
    default: return -1;
  }
}

int sel(int a, int b, int c) { return a > b ? (a < c ? a : c) : (b == c ? 0 : b - c); }

uint32_t bits(uint32_t x) {
  // Adds neighbouring bits in place, then 2-bit and 4-bit fields; the multiply gathers the byte
  // counts in the top byte, so 0xff gives 8.
  x = (x & 0x55555555u) + ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  return ((x + (x >> 4)) & 0x0f0f0f0fu) * 0x01010101u >> 24;
}

uint32_t rev_bits(uint32_t x) {
  uint32_t r = 0;
  for (int i = 0; i < 32; i++) r = (r << 1) | ((x >> i) & 1);
  return r;
}

int apply(int (*f)(int), int v) { return f(v) + f(v + 1); }

int gcd(int a, int b) {
  // gcd(12, 18) steps through (18, 12), (12, 6), (6, 0) and returns 6.
  while (b != 0) {
    int t = a % b;
    a = b;
    b = t;
  }
  return a;
}

struct pair { int16_t lo, hi; };
int sum_pairs(const struct pair *p, int n) {
  int s = 0;
  for (int i = 0; i < n; i++) s += p[i].hi - p[i].lo;
  return s;
}

uint32_t big_constant(uint32_t x) { return x * 0x9e3779b9u + 0x7f4a7c15u; }
