// Small real workloads: hashes and checksums, sorting, a prime sieve, integer matrices, string handling
// and a bytecode interpreter, each reduced to one line of output.
#include "zrt.h"

// Runs a fixed series of computations and prints each result as a checksum, count or digest, so
// two runs can be compared line by line. One xorshift generator with a fixed seed feeds the inputs
// in turn: 65536 checksum bytes, 20000 sort values, then the matrix cells. These draws share one
// state, so adding, dropping or reordering a draw changes the random inputs that follow it. The
// sorts work on copies of the same values, which lets their results be compared directly.
static uint32_t random_state = 12345;
// Each shift-and-XOR step is reversible, so a nonzero state never reaches 0; a state of 0 would
// stay 0, hence the nonzero seed.
static uint32_t next_random(void) {
  random_state ^= random_state << 13;
  random_state ^= random_state >> 17;
  random_state ^= random_state << 5;
  return random_state;
}

// CRC-32 (IEEE, reflected) through a table built at run time.
static uint32_t crc_table[256];
static void crc32_init(void) {
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    crc_table[n] = c;
  }
}
// Needs crc32_init to have run: with a zeroed table each step would only shift c. Empty input
// gives 0, because the initial and final inversions cancel.
static uint32_t crc32(const unsigned char *data, size_t length) {
  uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < length; i++) c = crc_table[(c ^ data[i]) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

// Reducing at every byte keeps both sums below 65521, so each fits its 16-bit half. The single
// byte 'a' (97) gives a = 98, b = 98 and the result 0x00620062.
static uint32_t adler32(const unsigned char *data, size_t length) {
  uint32_t a = 1, b = 0;
  for (size_t i = 0; i < length; i++) {
    a = (a + data[i]) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

static uint64_t murmur_mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

enum { SORT_COUNT = 20000 };
static int32_t numbers[SORT_COUNT], scratch[SORT_COUNT];

// Bounds are inclusive. Both scans stop at values equal to the pivot, which keeps them inside the
// range. With {3, 1, 2} the pivot is 1: 3 and 1 swap, i ends at 1 and j at 0, leaving the sides
// 0..0 and 1..2.
static void quicksort(int32_t *a, long low, long high) {
  while (low < high) {
    int32_t pivot = a[(low + high) / 2];
    long i = low, j = high;
    while (i <= j) {
      while (a[i] < pivot) i++;
      while (a[j] > pivot) j--;
      if (i <= j) {
        int32_t t = a[i];
        a[i++] = a[j];
        a[j--] = t;
      }
    }
    // Recurse into the smaller side, loop on the larger one.
    if (j - low < high - i) {
      // The recursive call gets at most half of the range, which limits the depth to about 15
      // levels for 20000 values.
      quicksort(a, low, j);
      low = i;
    } else {
      quicksort(a, i, high);
      high = j;
    }
  }
}

// tmp needs room for n values. Both halves use it from index 0, which works because each call
// copies its result back into a before returning.
static void merge_sort(int32_t *a, int32_t *tmp, long n) {
  if (n < 2) return;
  long half = n / 2;
  merge_sort(a, tmp, half);
  merge_sort(a + half, tmp, n - half);
  long i = 0, j = half, k = 0;
  while (i < half && j < n) tmp[k++] = a[i] <= a[j] ? a[i++] : a[j++];
  while (i < half) tmp[k++] = a[i++];
  while (j < n) tmp[k++] = a[j++];
  memcpy(a, tmp, (size_t)n * sizeof *a);
}

static int is_sorted(const int32_t *a, long n) {
  for (long i = 1; i < n; i++)
    if (a[i - 1] > a[i]) return 0;
  return 1;
}

// Sign extension makes -1 digest as eight 0xff bytes.
static uint64_t digest_numbers(const int32_t *a, long n) {
  uint64_t d = ZRT_DIGEST_START;
  for (long i = 0; i < n; i++) d = zrt_digest(d, (uint64_t)(int64_t)a[i]);
  return d;
}

enum { SIEVE_LIMIT = 200000 };
static unsigned char composite[SIEVE_LIMIT + 1];

static unsigned sieve(void) {
  unsigned count = 0;
  for (unsigned i = 2; i <= SIEVE_LIMIT; i++) {
    if (composite[i]) continue;
    count++;
    for (unsigned j = i * 2; j <= SIEVE_LIMIT; j += i) composite[j] = 1;
  }
  return count;
}

enum { MATRIX = 24 };
typedef struct {
  int64_t cell[MATRIX][MATRIX];
} matrix;

// The result is built in a local, so the caller may assign it over an operand. At least one
// operand must have small cells: 24 products of two values near 1000000007 would overflow int64_t.
static matrix multiply(const matrix *a, const matrix *b) {
  matrix c;
  for (int i = 0; i < MATRIX; i++)
    for (int j = 0; j < MATRIX; j++) {
      int64_t sum = 0;
      for (int k = 0; k < MATRIX; k++) sum += a->cell[i][k] * b->cell[k][j];
      c.cell[i][j] = sum % 1000000007;
    }
  return c;  // returned by value: a structure copy
}

static void reverse_words(char *text) {
  size_t length = strlen(text);
  for (size_t i = 0; i < length / 2; i++) {
    char t = text[i];
    text[i] = text[length - 1 - i];
    text[length - 1 - i] = t;
  }
  for (size_t start = 0; start < length;) {
    size_t end = start;
    while (end < length && text[end] != ' ') end++;
    // A leading space gives end = 0, so end - 1 wraps to the largest size_t; the test on j skips
    // that empty word.
    for (size_t i = start, j = end - 1; i < j && j != (size_t)-1; i++, j--) {
      char t = text[i];
      text[i] = text[j];
      text[j] = t;
    }
    start = end + 1;
  }
}

// A stack machine: the kind of loop an interpreter spends its time in.
enum { OP_PUSH, OP_ADD, OP_SUB, OP_MUL, OP_DUP, OP_SWAP, OP_JNZ, OP_DEC, OP_DROP, OP_HALT };
// sp is the next free slot, so the top is stack[sp - 1]. JNZ only peeks at the top, and its target
// is an absolute index into code that counts operands too.
static int64_t interpret(const int32_t *code) {
  int64_t stack[16];
  int sp = 0;
  for (int pc = 0;;) {
    int32_t op = code[pc++];
    switch (op) {
      case OP_PUSH: stack[sp++] = code[pc++]; break;
      case OP_ADD: sp--; stack[sp - 1] += stack[sp]; break;
      case OP_SUB: sp--; stack[sp - 1] -= stack[sp]; break;
      // Only MUL reduces, so after adding 7 the accumulator can reach 1000000013 until the next
      // multiplication.
      case OP_MUL: sp--; stack[sp - 1] = (stack[sp - 1] * stack[sp]) % 1000000007; break;
      case OP_DUP: stack[sp] = stack[sp - 1]; sp++; break;
      case OP_SWAP: { int64_t t = stack[sp - 1]; stack[sp - 1] = stack[sp - 2]; stack[sp - 2] = t; break; }
      case OP_JNZ: { int32_t target = code[pc++]; if (stack[sp - 1] != 0) pc = target; break; }
      case OP_DEC: stack[sp - 1]--; break;
      case OP_DROP: sp--; break;
      default: return stack[sp - 1];
    }
  }
}

int main(void) {
  static unsigned char data[65536];
  for (size_t i = 0; i < sizeof data; i++) data[i] = (unsigned char)next_random();
  crc32_init();
  zrt_printf("crc32 %08x\n", crc32(data, sizeof data));
  zrt_printf("crc32(\"123456789\") %08x\n", crc32((const unsigned char *)"123456789", 9));
  zrt_printf("adler32 %08x\n", adler32(data, sizeof data));
  uint64_t h = 0;
  for (int i = 0; i < 10000; i++) h = murmur_mix(h ^ (uint64_t)i);
  zrt_printf("murmur %016lx\n", h);

  for (long i = 0; i < SORT_COUNT; i++) numbers[i] = (int32_t)next_random();
  // The unsorted values must be saved before quicksort reorders numbers in place; merge_sort later
  // takes them from here and then reuses scratch as its workspace.
  memcpy(scratch, numbers, sizeof numbers);
  quicksort(numbers, 0, SORT_COUNT - 1);
  uint64_t quick = digest_numbers(numbers, SORT_COUNT);
  static int32_t merged[SORT_COUNT];
  memcpy(merged, scratch, sizeof scratch);
  merge_sort(merged, scratch, SORT_COUNT);
  zrt_printf("quicksort sorted %d digest %016lx\n", is_sorted(numbers, SORT_COUNT), quick);
  zrt_printf("merge sort sorted %d same %d\n", is_sorted(merged, SORT_COUNT),
             memcmp(merged, numbers, sizeof numbers) == 0);

  zrt_printf("primes up to %d: %u\n", SIEVE_LIMIT, sieve());

  static matrix a, b;
  for (int i = 0; i < MATRIX; i++)
    for (int j = 0; j < MATRIX; j++) {
      a.cell[i][j] = (int64_t)(next_random() % 2001) - 1000;
      b.cell[i][j] = (int64_t)(next_random() % 2001) - 1000;
    }
  matrix c = multiply(&a, &b);
  c = multiply(&c, &a);
  uint64_t md = ZRT_DIGEST_START;
  for (int i = 0; i < MATRIX; i++)
    for (int j = 0; j < MATRIX; j++) md = zrt_digest(md, (uint64_t)c.cell[i][j]);
  zrt_printf("matrix %016lx trace-cell %ld\n", md, c.cell[3][3]);

  char text[] = "the quick brown fox jumps over the lazy dog";
  reverse_words(text);
  zrt_printf("words reversed: %s\n", text);

  // acc = acc * 3 + 7 (mod 1000000007), 200000 times.
  static const int32_t loop[] = {
      OP_PUSH, 1,       // 0: acc
      OP_PUSH, 200000,  // 2: acc n
      OP_SWAP,          // 4: n acc
      OP_PUSH, 3,       // 5: n acc 3
      OP_MUL,           // 7: n acc*3
      OP_PUSH, 7,       // 8: n acc*3 7
      OP_ADD,           // 10: n acc*3+7
      OP_SWAP,          // 11: acc n
      OP_DEC,           // 12: acc n-1
      OP_JNZ, 4,        // 13: loop while n != 0
      OP_DROP,          // 15: acc
      OP_HALT};
  zrt_printf("interpreter %ld\n", interpret(loop));
  return 0;
}
