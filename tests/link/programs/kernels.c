// A benchmark of small kernels, built against a C library: integer and floating-point arithmetic over constant
// tables, sorting and searching through the library, a string hash table, matrix products, a state machine driven
// by a jump table and a checksum of each kernel's results, printed with the library's formatter. Its constants are
// the kind a compiler merges across units (doubles, 16-byte vectors of constants, short strings).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zrt.h"

// Runs a fixed series of small computations and boils each down to a 64-bit digest that can be
// compared between builds. main walks the kernels table, calls each entry with a scale of 1 and
// folds the returned digest into a total that it prints last. A kernel makes its own input from
// fixed seeds or index formulas, works on it in loops whose length grows with the scale, prints a
// summary line and returns its digest, begun from ZRT_DIGEST_START. No kernel reads what another
// one computed, but the total depends on the order of the table.
typedef uint64_t (*kernel_fn)(int scale);

// ---------------------------------------------------------------------------------------------------------------
// Floating point: polynomials, a Newton square root and a series, all over constants.

static const double coefficients[8] = {1.0, -0.5, 0.25, -0.125, 0.0625, -0.03125, 0.015625, -0.0078125};

// Works from the highest coefficient down, so n coefficients cost n multiplications. With c = {1,
// -0.5, 0.25} and x = 2, r goes 0.25, 0, 1.
static double horner(const double *c, int n, double x) {
  double r = 0.0;
  for (int i = n - 1; i >= 0; i--) r = r * x + c[i];
  return r;
}

// Runs a fixed 30 steps rather than testing for convergence, so the work does not depend on v. For
// v = 9 the guesses run 4.5, 3.25, 3.0096 and on towards 3. The caller passes at least 2.25.
static double newton_sqrt(double v) {
  double x = v > 1.0 ? v / 2.0 : 1.0;
  for (int i = 0; i < 30; i++) x = 0.5 * (x + v / x);
  return x;
}

// Adds 1 - 1/3 + 1/5 and so on, then multiplies by 4; three terms give about 3.4667. The order of
// the additions fixes the rounding and with it the digest.
static double leibniz(int terms) {
  double sum = 0.0, sign = 1.0;
  for (int k = 0; k < terms; k++, sign = -sign) sum += sign / (2.0 * k + 1.0);
  return 4.0 * sum;
}

// Copies the bytes instead of casting a pointer, which the aliasing rules forbid. The digest then
// notices a change in even the last bit.
static uint64_t bits_of(double d) {
  uint64_t u;
  memcpy(&u, &d, sizeof u);
  return u;
}

static uint64_t kernel_float(int scale) {
  uint64_t digest = ZRT_DIGEST_START;
  double acc = 0.0;
  for (int i = 0; i < 200 * scale; i++) {
    double x = (double)i / 256.0;
    // Since x starts at 0 and grows, the divisor is at least 1.7 and the square root's argument at
    // least 2.25.
    acc += horner(coefficients, 8, x) * 1.5 + newton_sqrt(x + 2.25) * 0.75 + x * 0.1 - 3.14159 / (x + 1.7);
  }
  digest = zrt_digest(digest, bits_of(acc));
  digest = zrt_digest(digest, bits_of(leibniz(1000 * scale)));
  char text[64];
  snprintf(text, sizeof text, "%.6f %.4f", acc, leibniz(1000));
  // Just the length of the text goes in here; the two sums went in above, bit for bit.
  digest = zrt_digest(digest, strlen(text));
  zrt_printf("  float: %s\n", text);
  return digest;
}

// ---------------------------------------------------------------------------------------------------------------
// Integers: a table-driven CRC-16, population counts and a multiplicative hash.

static const uint16_t crc16_table[16] = {0x0000, 0x1081, 0x2102, 0x3183, 0x4204, 0x5285, 0x6306, 0x7387,
                                         0x8408, 0x9489, 0xa50a, 0xb58b, 0xc60c, 0xd68d, 0xe70e, 0xf78f};

// Takes each byte as two halves, the low four bits first, with one table step for each half. A
// single zero byte takes crc from 0xffff to 0xf870 and then to 0x0f87.
static uint16_t crc16(const uint8_t *p, size_t n) {
  uint16_t crc = 0xffff;
  for (size_t i = 0; i < n; i++) {
    crc = (uint16_t)((crc >> 4) ^ crc16_table[(crc ^ p[i]) & 15]);
    crc = (uint16_t)((crc >> 4) ^ crc16_table[(crc ^ (p[i] >> 4)) & 15]);
  }
  return crc;
}

static int popcount64(uint64_t v) {
  int n = 0;
  while (v) {
    // Clears the lowest set bit, so the loop turns once per set bit: 44, 40, 32, 0 makes three.
    v &= v - 1;
    n++;
  }
  return n;
}

static uint64_t kernel_integer(int scale) {
  uint8_t buffer[512];
  // The shifts and XORs below would keep a zero x at zero for good, so the seed must not be zero.
  uint64_t digest = ZRT_DIGEST_START, x = 0x9e3779b97f4a7c15ull;
  for (int round = 0; round < 8 * scale; round++) {
    for (size_t i = 0; i < sizeof buffer; i++) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      buffer[i] = (uint8_t)x;
    }
    digest = zrt_digest(digest, crc16(buffer, sizeof buffer));
    digest = zrt_digest(digest, (uint64_t)popcount64(x));
  }
  zrt_printf("  integer: crc16 of the last block %04x\n", crc16(buffer, sizeof buffer));
  return digest;
}

// ---------------------------------------------------------------------------------------------------------------
// Sorting and searching through the library.

typedef struct {
  char name[12];
  int key;
} record;

static int by_key(const void *a, const void *b) {
  const record *x = a, *y = b;
  // Compares instead of subtracting, which could overflow for keys far apart.
  return x->key < y->key ? -1 : x->key > y->key;
}

static int by_name(const void *a, const void *b) { return strcmp(((const record *)a)->name, ((const record *)b)->name); }

static uint64_t kernel_sort(int scale) {
  const int n = 300 * scale;
  record *r = malloc(sizeof(record) * (size_t)n);
  uint32_t s = 7;
  for (int i = 0; i < n; i++) {
    s = s * 1103515245u + 12345u;
    // The shift leaves 20 bits, so the cast cannot give a negative number and the key lies between
    // 0 and 10006.
    r[i].key = (int)(s >> 12) % 10007;
    // The shift leaves a number below 65536, so padding to five digits gives names of equal
    // length, whose string order is also their number order.
    snprintf(r[i].name, sizeof r[i].name, "n%05u", (unsigned)(s >> 16) % 99991u);
  }
  qsort(r, (size_t)n, sizeof *r, by_key);
  uint64_t digest = ZRT_DIGEST_START;
  int found = 0;
  for (int k = 0; k < 10007; k += 97) {
    // by_key reads nothing but the key, so the probe's name does not matter. The array must still
    // be in key order here, before the sort by name.
    record probe = {"", k};
    if (bsearch(&probe, r, (size_t)n, sizeof *r, by_key) != NULL) found++;
  }
  digest = zrt_digest(digest, (uint64_t)found);
  qsort(r, (size_t)n, sizeof *r, by_name);
  for (int i = 0; i < n; i += 17) digest = zrt_digest(digest, (uint64_t)r[i].key);
  zrt_printf("  sort: %d keys found, first name %s, last name %s\n", found, r[0].name, r[n - 1].name);
  free(r);
  return digest;
}

// ---------------------------------------------------------------------------------------------------------------
// A hash table of strings with chaining.

typedef struct entry {
  struct entry *next;
  char *word;
  int count;
} entry;

#define BUCKETS 251

static unsigned hash_word(const char *w) {
  // Each byte is XORed in before the multiplication, which wraps as unsigned arithmetic does. The
  // cast keeps bytes above 127 from being sign-extended.
  unsigned h = 2166136261u;
  while (*w) h = (h ^ (unsigned char)*w++) * 16777619u;
  return h;
}

static const char *const vocabulary[] = {
    "alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet", "kilo", "lima",
    "mike", "november", "oscar", "papa", "quebec", "romeo", "sierra", "tango", "uniform", "victor", "whiskey",
    "xray", "yankee", "zulu",
};

static uint64_t kernel_words(int scale) {
  entry *table[BUCKETS] = {0};
  uint32_t s = 99;
  int distinct = 0;
  char word[40];
  for (int i = 0; i < 2000 * scale; i++) {
    s = s * 69069u + 1u;
    const char *a = vocabulary[(s >> 8) % 26], *b = vocabulary[(s >> 20) % 26];
    // The low two bits of s step through 0, 1, 2, 3 in turn, so exactly one word in four ends in
    // "x".
    snprintf(word, sizeof word, "%s-%s", a, (s & 3) ? b : "x");
    unsigned h = hash_word(word) % BUCKETS;
    entry *e = table[h];
    while (e != NULL && strcmp(e->word, word) != 0) e = e->next;
    if (e == NULL) {
      e = malloc(sizeof *e);
      e->word = strdup(word);
      e->count = 0;
      // New entries go to the front of their chain, so the digest below depends on the order in
      // which words first appear.
      e->next = table[h];
      table[h] = e;
      distinct++;
    }
    e->count++;
  }
  uint64_t digest = ZRT_DIGEST_START;
  int best = 0;
  const char *most = "";
  for (int b = 0; b < BUCKETS; b++) {
    for (entry *e = table[b]; e != NULL;) {
      entry *next = e->next;
      digest = zrt_digest(digest, (uint64_t)e->count * hash_word(e->word));
      // A tie goes to the word that sorts first, so the winner does not depend on the order of
      // buckets or chains.
      if (e->count > best || (e->count == best && strcmp(e->word, most) < 0)) {
        best = e->count;
        most = e->word;
      }
      e = next;
    }
  }
  // most points into an entry's own word, so this has to print before the entries are freed.
  zrt_printf("  words: %d distinct, the most frequent %s (%d)\n", distinct, most, best);
  for (int b = 0; b < BUCKETS; b++) {
    for (entry *e = table[b]; e != NULL;) {
      // The link is read before the entry that holds it is freed.
      entry *next = e->next;
      free(e->word);
      free(e);
      e = next;
    }
  }
  return digest;
}

// ---------------------------------------------------------------------------------------------------------------
// Matrices of integers and of doubles.

#define N 12

static uint64_t kernel_matrix(int scale) {
  static int64_t a[N][N], b[N][N], c[N][N];
  static double fa[N][N], fc[N][N];
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      a[i][j] = (i * 3 + j * 7) % 11 - 5;
      b[i][j] = (i * 5 + j * 2) % 13 - 6;
      fa[i][j] = 0.125 * (double)(i - j) + 0.5;
    }
  uint64_t digest = ZRT_DIGEST_START;
  for (int round = 0; round < 4 * scale; round++) {
    for (int i = 0; i < N; i++)
      for (int j = 0; j < N; j++) {
        int64_t s = 0;
        double f = 0.0;
        for (int k = 0; k < N; k++) {
          s += a[i][k] * b[k][j];
          f += fa[i][k] * fa[k][j];
        }
        // The product goes to c because later cells still read the old a.
        c[i][j] = s;
        fc[i][j] = f;
      }
    memcpy(a, c, sizeof a);
    // Reducing each entry below 1000003 in size bounds the next round: twelve products with
    // factors from -6 to 6 stay under about 72 million.
    for (int i = 0; i < N; i++)
      for (int j = 0; j < N; j++) a[i][j] %= 1000003;
  }
  for (int i = 0; i < N; i++) digest = zrt_digest(digest, (uint64_t)c[i][i] ^ bits_of(fc[i][N - 1 - i]));
  char text[96];
  snprintf(text, sizeof text, "  matrix: c[0][0] = %ld, trace of the doubles %.5f\n", (long)c[0][0],
           fc[0][0] + fc[1][1] + fc[2][2] + fc[3][3]);
  zrt_puts(text);
  return digest;
}

// ---------------------------------------------------------------------------------------------------------------
// A state machine: a tokenizer of a tiny configuration language, each state a case of a switch.

typedef enum { S_START, S_KEY, S_EQUALS, S_VALUE, S_NUMBER, S_QUOTED, S_COMMENT, S_ERROR } state;

// Indexed by the state enum, so the two must keep the same order.
static const char *const state_names[] = {"start", "key", "equals", "value", "number", "quoted", "comment", "error"};

static const char config[] =
    "# a configuration\n"
    "name = \"zulsim\"\n"
    "base = 524288\n"
    "pages = 64\n"
    "# the stack\n"
    "stack = \"top of memory\"\n"
    "bad line\n"
    "count = 12\n";

// Feeds the text through the switch one character at a time. One pass over config counts 5 pairs
// and 1 error ("bad line" fails at its l, where '=' or a space could stand), and the numbers add
// up to 524288 + 64 + 12 = 524364.
static uint64_t kernel_states(int scale) {
  uint64_t digest = ZRT_DIGEST_START;
  int pairs = 0, errors = 0;
  long numbers = 0;
  for (int round = 0; round < 50 * scale; round++) {
    state s = S_START;
    long number = 0;
    for (const char *p = config; *p != '\0'; p++) {
      char c = *p;
      switch (s) {
        case S_START:
          if (c == '#') s = S_COMMENT;
          else if ((c >= 'a' && c <= 'z') || c == '_') s = S_KEY;
          else if (c != '\n' && c != ' ') s = S_ERROR;
          break;
        case S_KEY:
          if (c == ' ') s = S_EQUALS;
          else if (c == '=') s = S_VALUE;
          else if (!((c >= 'a' && c <= 'z') || c == '_')) s = S_ERROR;
          break;
        case S_EQUALS: s = c == '=' ? S_VALUE : c == ' ' ? S_EQUALS : S_ERROR; break;
        case S_VALUE:
          if (c == '"') s = S_QUOTED;
          else if (c >= '0' && c <= '9') {
            s = S_NUMBER;
            number = c - '0';
          } else if (c != ' ') s = S_ERROR;
          break;
        case S_NUMBER:
          if (c >= '0' && c <= '9') number = number * 10 + (c - '0');
          else if (c == '\n') {
            // A number counts only once its newline arrives, which also ends the pair.
            numbers += number;
            pairs++;
            s = S_START;
          } else s = S_ERROR;
          break;
        case S_QUOTED:
          if (c == '"') {
            pairs++;
            s = S_COMMENT;  // the rest of the line is ignored
          }
          break;
        case S_COMMENT:
          if (c == '\n') s = S_START;
          break;
        case S_ERROR:
          if (c == '\n') {
            errors++;
            s = S_START;
          }
          break;
      }
      // Folding in the state after each character makes the digest depend on the path taken, not
      // just on the totals.
      digest = zrt_digest(digest, (uint64_t)s);
    }
    if (round == 0) zrt_printf("  states: ends in %s, %d pairs, %d errors, numbers sum %ld\n", state_names[s], pairs,
                               errors, numbers);
  }
  return digest;
}

// ---------------------------------------------------------------------------------------------------------------

static const struct {
  const char *name;
  kernel_fn run;
  uint64_t expected;  // 0: not checked
} kernels[] = {
    {"float", kernel_float, 0},   {"integer", kernel_integer, 0}, {"sort", kernel_sort, 0},
    {"words", kernel_words, 0},   {"matrix", kernel_matrix, 0},   {"states", kernel_states, 0},
};

int main(void) {
  uint64_t total = ZRT_DIGEST_START;
  for (size_t i = 0; i < sizeof kernels / sizeof kernels[0]; i++) {
    zrt_printf("%s\n", kernels[i].name);
    uint64_t d = kernels[i].run(1);
    zrt_printf("  digest %016lx\n", (unsigned long)d);
    // The fold depends on order, so moving a row of kernels changes the total.
    total = zrt_digest(total, d);
  }
  char line[80];
  snprintf(line, sizeof line, "all kernels: %016llx\n", (unsigned long long)total);
  zrt_puts(line);
  return 0;
}
