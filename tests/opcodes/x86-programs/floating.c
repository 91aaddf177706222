/* Floating-point code for the x86 disassembler's program sweep: float, double and long double (x87). */
#include <stdint.h>

/* Independent scalar and loop routines for float, double and long double arithmetic, comparison
   and integer conversion; none calls another or keeps state between calls. */
double horner(const double* c, int n, double x) {
  double r = 0;
  for (int i = n - 1; i >= 0; --i) r = r * x + c[i];
  return r;
}

long double extended_sum(const long double* v, int n) {
  long double s = 0;
  for (int i = 0; i < n; ++i) s += v[i] * v[i] - v[i] / 3.0L;
  return s;
}

float clampf(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }

/* Comparisons with NaN are false, so a NaN in a gives 7 through the last term, while a NaN in b
   alone gives 0, the same as equality. */
int compare_doubles(double a, double b) { return (a > b) - (a < b) + (a != a) * 7; }

int64_t to_int(double d) { return (int64_t)d; }
uint32_t to_unsigned(float f) { return (uint32_t)f; }
double from_int(int64_t v) { return (double)v; }
float from_unsigned(uint64_t v) { return (float)v; }
long double widen(double d) { return (long double)d * 1.5L; }
int64_t long_double_to_int(long double d) { return (int64_t)d; }

/* Runs a fixed 20 steps with no convergence test; x = 9 starts at 4.5 and the first step gives
   3.25. */
double newton_sqrt(double x) {
  double g = x > 1 ? x / 2 : 1;
  for (int i = 0; i < 20; ++i) g = 0.5 * (g + x / g);
  return g;
}

void scale(float* v, int n, float k) {
  for (int i = 0; i < n; ++i) v[i] = v[i] * k + 1.0f;
}

double mean_and_variance(const double* v, int n, double* variance) {
  double m = 0, s = 0;
  for (int i = 0; i < n; ++i) m += v[i];
  m /= n;
  /* Needs the finished mean, hence a second pass. */
  for (int i = 0; i < n; ++i) s += (v[i] - m) * (v[i] - m);
  *variance = s / n;
  return m;
}
