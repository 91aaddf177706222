// A small scripting language, built against a C library: a tokenizer, a parser to a tree and a tree-walking
// evaluator over a heap collected by mark and sweep, with integers that grow into big numbers, strings, lists,
// maps and closures, try and catch over setjmp and longjmp, a JSON reader and writer, and native functions found
// by bisection over a sorted table. Its scripts check their own results; the output is what they print, the
// collector's counts and a digest of all of it.
#include <ctype.h>
#include <limits.h>
#include <setjmp.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zrt.h"

// Runs small programs in a language of its own and checks how each one ends. run_script sets up
// interned names and a global scope, parses the source to a tree and lets exec and eval walk it.
// Nearly any allocation on the collected heap may start a collection, so a value needed afterwards
// must be reachable from value_stack, frames, globals, interned, thrown, returned or
// sort_comparator. Errors store a value in thrown and jump to the innermost handler, which
// restores those stacks. Printed lines also feed a digest, and main ends by requiring an empty
// heap.
#define COUNT_OF(a) ((int)(sizeof(a) / sizeof((a)[0])))

// ---------------------------------------------------------------------------------------------------------------
// Memory and text buffers

static void *checked(void *p) {
  if (p == NULL) zrt_check_failed(__FILE__, __LINE__, "out of memory");
  return p;
}
// malloc(0) may answer NULL, which checked would take for exhausted memory, so an empty request
// asks for one byte.
static void *xmalloc(size_t size) { return checked(malloc(size != 0 ? size : 1)); }
static void *xcalloc(size_t count, size_t size) {
  return checked(calloc(count != 0 ? count : 1, size != 0 ? size : 1));
}
// The same care for growing blocks: realloc with size 0 may free the block and answer NULL.
// Callers must store the result, as the block may move.
static void *xrealloc(void *p, size_t size) { return checked(realloc(p, size != 0 ? size : 1)); }

// A growing text: the writer of JSON, of formatted values and of the scripts' output.
typedef struct {
  // NULL until something is first added, so a buffer set to all zeros is ready to use. Readers
  // that may meet an untouched buffer test for this.
  char *text;
  // length leaves out the closing zero byte, while capacity has to cover it.
  size_t length, capacity;
} text_buffer;

// Makes room for extra more bytes and the closing zero. Sizes start at 64 and double: an empty
// buffer asked for 100 bytes needs 101 and gets 128. Doubling keeps the cost of many small
// additions in proportion to the final length.
static void buffer_reserve(text_buffer *b, size_t extra) {
  if (b->length + extra + 1 <= b->capacity) return;
  size_t capacity = b->capacity != 0 ? b->capacity : 64;
  while (capacity < b->length + extra + 1) capacity *= 2;
  b->text = xrealloc(b->text, capacity);
  b->capacity = capacity;
}

// Works by length, so zero bytes inside the text are kept. The text must not lie inside b itself,
// since reserving room may move the block before the copy.
static void buffer_add(text_buffer *b, const char *text, size_t length) {
  buffer_reserve(b, length);
  memcpy(b->text + b->length, text, length);
  b->length += length;
  b->text[b->length] = '\0';
}

static void buffer_adds(text_buffer *b, const char *text) { buffer_add(b, text, strlen(text)); }

static void buffer_addc(text_buffer *b, char c) { buffer_add(b, &c, 1); }

static void buffer_printf(text_buffer *b, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Formats twice: first into nothing, to learn the length, then into the room reserved for it. So
// no result is cut short, whatever its size.
static void buffer_printf(text_buffer *b, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsnprintf(NULL, 0, format, args);
  va_end(args);
  if (n < 0) zrt_check_failed(__FILE__, __LINE__, "bad format");
  buffer_reserve(b, (size_t)n);
  // The measuring pass used up the arguments, so they are started again for the real one.
  va_start(args, format);
  vsnprintf(b->text + b->length, (size_t)n + 1, format, args);
  va_end(args);
  b->length += (size_t)n;
}

// Empties the text but keeps its block, so a buffer used again and again soon stops allocating.
static void buffer_clear(text_buffer *b) {
  b->length = 0;
  if (b->text != NULL) b->text[0] = '\0';
}

// Leaves an empty buffer that can be filled again.
static void buffer_free(text_buffer *b) {
  free(b->text);
  b->text = NULL;
  b->length = b->capacity = 0;
}

// Mixes in each byte by XOR and then multiplies, modulo 2 to the 32. Each way of building a string
// must end with this same hash over its final bytes, because values_equal_at takes strings with
// different hashes for different strings.
static uint32_t hash_bytes(const char *text, size_t length) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < length; i++) {
    h ^= (unsigned char)text[i];
    h *= 16777619u;
  }
  return h;
}

// ---------------------------------------------------------------------------------------------------------------
// Big numbers: a sign and a magnitude of 32-bit limbs, least significant first, without leading zero limbs.

typedef struct {
  int sign;  // -1, 0 or 1; 0 exactly when there are no limbs
  int length;
  // Limbs allocated, which may exceed length. Limbs from length up hold leftovers and must not be
  // read.
  int capacity;
  uint32_t *limbs;
} bignum;

// Sets up zero, which owns no memory. Any bignum must pass through here, or be copied from one
// that did, before another function touches it.
static void big_init(bignum *b) {
  b->sign = 0;
  b->length = 0;
  b->capacity = 0;
  b->limbs = NULL;
}

// Ends as a valid zero, so the number can be used or freed again.
static void big_free(bignum *b) {
  free(b->limbs);
  big_init(b);
}

// Grows from 4 limbs by doubling and keeps the old limbs, but does not clear the new ones or
// change length. Callers fill what they claim.
static void big_reserve(bignum *b, int length) {
  if (length <= b->capacity) return;
  int capacity = b->capacity != 0 ? b->capacity : 4;
  while (capacity < length) capacity *= 2;
  b->limbs = xrealloc(b->limbs, (size_t)capacity * sizeof(uint32_t));
  b->capacity = capacity;
}

// Restores the two rules that the other functions lean on: the top limb is not zero, and the sign
// is 0 exactly when no limbs are left. Limbs {5, 0, 0} become {5}, and {0, 0} become the number 0.
static void big_trim(bignum *b) {
  while (b->length > 0 && b->limbs[b->length - 1] == 0) b->length--;
  if (b->length == 0) b->sign = 0;
}

// Exchanges the structures, and with them the ownership of the limbs, without copying any. Results
// worked out in a temporary are handed over this way, and freeing the temporary then frees the
// target's old limbs.
static void big_swap(bignum *a, bignum *b) {
  bignum t = *a;
  *a = *b;
  *b = t;
}

// Reuses the target's limbs where they suffice. A number copied onto itself has to stop here,
// because memcpy must not be given overlapping blocks.
static void big_copy(bignum *to, const bignum *from) {
  if (to == from) return;
  big_reserve(to, from->length);
  if (from->length > 0) memcpy(to->limbs, from->limbs, (size_t)from->length * sizeof(uint32_t));
  to->length = from->length;
  to->sign = from->sign;
}

static void big_set_u64(bignum *b, uint64_t magnitude, int sign) {
  big_reserve(b, 2);
  b->limbs[0] = (uint32_t)magnitude;
  b->limbs[1] = (uint32_t)(magnitude >> 32);
  // Claims both limbs and leaves it to big_trim to drop the zero ones, which also turns the sign
  // to 0 for a magnitude of 0. So callers may pass a sign of 1 without looking.
  b->length = 2;
  b->sign = sign;
  big_trim(b);
}

static void big_set_long(bignum *b, long v) {
  // The magnitude of LONG_MIN does not fit in a long; it does in an unsigned 64-bit number.
  uint64_t magnitude = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
  big_set_u64(b, magnitude, v < 0 ? -1 : 1);
}

// Whether the number fits in a long, and its value when it does.
static int big_to_long(const bignum *b, long *out) {
  // With the top limb not zero, three limbs mean at least 2 to the 64, which is past any long.
  if (b->length > 2) return 0;
  uint64_t magnitude = 0;
  if (b->length > 0) magnitude = b->limbs[0];
  if (b->length > 1) magnitude |= (uint64_t)b->limbs[1] << 32;
  if (b->sign >= 0) {
    if (magnitude > (uint64_t)LONG_MAX) return 0;
    *out = (long)magnitude;
  } else {
    // The negative side reaches one further: a magnitude of 2 to the 63 is LONG_MIN, which has to
    // be named as such because its magnitude cannot be negated as a long.
    if (magnitude > (uint64_t)LONG_MAX + 1) return 0;
    *out = magnitude == (uint64_t)LONG_MAX + 1 ? LONG_MIN : -(long)magnitude;
  }
  return 1;
}

// Relies on trimmed numbers: without leading zero limbs the longer one is the larger. For equal
// lengths the first difference from the top decides.
static int compare_magnitudes(const bignum *a, const bignum *b) {
  if (a->length != b->length) return a->length < b->length ? -1 : 1;
  for (int i = a->length - 1; i >= 0; i--)
    if (a->limbs[i] != b->limbs[i]) return a->limbs[i] < b->limbs[i] ? -1 : 1;
  return 0;
}

// Differing signs decide at once, as -1, 0 and 1 are in order themselves. Between two negative
// numbers the larger magnitude is the smaller number, so -5 against -3 compares as 1 by magnitude
// and is answered as -1.
static int big_compare(const bignum *a, const bignum *b) {
  if (a->sign != b->sign) return a->sign < b->sign ? -1 : 1;
  int c = compare_magnitudes(a, b);
  return a->sign < 0 ? -c : c;
}

// |a| + |b| into r (r may be a or b).
static void add_magnitudes(bignum *r, const bignum *a, const bignum *b) {
  // Puts the longer number in a, so that one loop covers all its limbs and counts the other's
  // absent ones as 0. Just the local pointers change places.
  if (a->length < b->length) {
    const bignum *t = a;
    a = b;
    b = t;
  }
  // One limb more than the longer operand, for a last carry. It is often zero, and big_add_signed
  // trims it away.
  int length = a->length + 1;
  big_reserve(r, length);
  uint64_t carry = 0;
  for (int i = 0; i < a->length; i++) {
    // Two limbs and a carry come to less than 2 to the 33, so the carry is 0 or 1. The limbs are
    // read through a and b at each step, so it does no harm when the room made for r moved the
    // limbs of an operand that is r itself.
    uint64_t sum = (uint64_t)a->limbs[i] + (i < b->length ? b->limbs[i] : 0) + carry;
    r->limbs[i] = (uint32_t)sum;
    carry = sum >> 32;
  }
  r->limbs[a->length] = (uint32_t)carry;
  r->length = length;
}

// |a| - |b| into r, where |a| >= |b| (r may be a or b).
static void subtract_magnitudes(bignum *r, const bignum *a, const bignum *b) {
  big_reserve(r, a->length);
  int64_t borrow = 0;
  for (int i = 0; i < a->length; i++) {
    // Worked out in 64 signed bits, where a negative result shows that a borrow is needed. For {0,
    // 1} - {1}, the low limb gives -1 and is stored as 0xffffffff with a borrow, and the high limb
    // gives 1 - 0 - 1 = 0.
    int64_t difference = (int64_t)a->limbs[i] - (i < b->length ? b->limbs[i] : 0) - borrow;
    borrow = difference < 0;
    r->limbs[i] = (uint32_t)(difference + (borrow ? (int64_t)1 << 32 : 0));
  }
  r->length = a->length;
}

// Takes the sign of b apart from b, so that subtraction is addition with the sign turned and b
// stays untouched. Equal signs add the magnitudes; differing ones subtract the smaller from the
// larger and keep the larger one's sign. 5 + -8 becomes 8 - 5 with the sign of b, -3.
static void big_add_signed(bignum *r, const bignum *a, const bignum *b, int b_sign) {
  if (b_sign == 0) {
    big_copy(r, a);
    return;
  }
  if (a->sign == 0) {
    big_copy(r, b);
    // Set after the copy, which brought along b's own sign; in a subtraction that is the wrong
    // one.
    r->sign = b_sign;
    return;
  }
  if (a->sign == b_sign) {
    // Read before the work, because r may be the same number as a.
    int sign = a->sign;
    add_magnitudes(r, a, b);
    r->sign = sign;
  } else if (compare_magnitudes(a, b) >= 0) {
    int sign = a->sign;
    subtract_magnitudes(r, a, b);
    r->sign = sign;
  } else {
    subtract_magnitudes(r, b, a);
    r->sign = b_sign;
  }
  big_trim(r);
}

static void big_add(bignum *r, const bignum *a, const bignum *b) { big_add_signed(r, a, b, b->sign); }
static void big_sub(bignum *r, const bignum *a, const bignum *b) { big_add_signed(r, a, b, -b->sign); }

static void big_mul(bignum *r, const bignum *a, const bignum *b) {
  // The product is built apart from the operands, so r may be either or both of them, as when
  // big_pow squares a number in place.
  bignum t;
  big_init(&t);
  if (a->sign == 0 || b->sign == 0) {
    big_swap(r, &t);
    big_free(&t);
    return;
  }
  big_reserve(&t, a->length + b->length);
  // The rows below add to what is already there, so the limbs have to start at zero.
  memset(t.limbs, 0, (size_t)(a->length + b->length) * sizeof(uint32_t));
  for (int i = 0; i < a->length; i++) {
    uint64_t carry = 0;
    for (int j = 0; j < b->length; j++) {
      // The largest case, (2^32 - 1)^2 plus two more values of 2^32 - 1, is exactly 2^64 - 1, so
      // this sum cannot overflow.
      uint64_t p = (uint64_t)a->limbs[i] * b->limbs[j] + t.limbs[i + j] + carry;
      t.limbs[i + j] = (uint32_t)p;
      carry = p >> 32;
    }
    // No earlier row has reached this limb, so the carry is stored and not added.
    t.limbs[i + b->length] = (uint32_t)carry;
  }
  t.length = a->length + b->length;
  // Both signs are 1 or -1 here, as a zero operand left above.
  t.sign = a->sign * b->sign;
  big_trim(&t);
  big_swap(r, &t);
  big_free(&t);
}

// r = r * factor + addend, on the magnitude.
static void big_mul_add_small(bignum *r, uint32_t factor, uint32_t addend) {
  // Starting the carry with the addend does both steps in one pass. Reading the digits 42 goes
  // from 0 to 0 * 10 + 4, then to 4 * 10 + 2.
  uint64_t carry = addend;
  for (int i = 0; i < r->length; i++) {
    uint64_t p = (uint64_t)r->limbs[i] * factor + carry;
    r->limbs[i] = (uint32_t)p;
    carry = p >> 32;
  }
  if (carry != 0) {
    big_reserve(r, r->length + 1);
    r->limbs[r->length++] = (uint32_t)carry;
  }
  // A number that was zero has no sign yet, so its first digit makes it positive; readers put a
  // minus sign on at the end.
  if (r->sign == 0 && r->length > 0) r->sign = 1;
  big_trim(r);
}

// Divides the magnitude by a small divisor in place and answers the remainder.
static uint32_t big_divide_small(bignum *r, uint32_t divisor) {
  // Goes from the top limb down, carrying the remainder into the next part. For 2^32 / 10 the top
  // limb 1 leaves 1, and the low one gives 429496729 with remainder 6. As the remainder is below
  // the divisor, each quotient limb fits in 32 bits.
  uint64_t remainder = 0;
  for (int i = r->length - 1; i >= 0; i--) {
    uint64_t part = remainder << 32 | r->limbs[i];
    r->limbs[i] = (uint32_t)(part / divisor);
    remainder = part % divisor;
  }
  big_trim(r);
  return (uint32_t)remainder;
}

// Long division of magnitudes, |a| = q |b| + r with 0 <= r < |b|, by normalised estimates of each quotient limb
// from the divisor's top two limbs, corrected at most twice.
static void divide_magnitudes(bignum *q, bignum *r, const bignum *a, const bignum *b) {
  int n = b->length, m = a->length - b->length;
  // A dividend with fewer limbs is the smaller number, so the quotient is 0 and the whole dividend
  // is the remainder.
  if (m < 0) {
    big_copy(r, a);
    r->sign = r->length > 0 ? 1 : 0;
    big_set_u64(q, 0, 0);
    return;
  }
  // The general case looks at the divisor's two top limbs, so a divisor of one limb needs this
  // path of its own.
  if (n == 1) {
    big_copy(q, a);
    q->sign = 1;
    uint32_t remainder = big_divide_small(q, b->limbs[0]);
    big_set_u64(r, remainder, 1);
    return;
  }
  // Shifting both numbers so that the divisor's top bit is set keeps the estimates below close to
  // the true limb, and does not change the quotient. A shift of 0 is tested for wherever the
  // counterpart 32 - shift is used, as shifting a 32-bit number by 32 is undefined.
  int shift = __builtin_clz(b->limbs[n - 1]);
  // One limb more than the dividend, to take the bits that the shift pushes out at the top.
  uint32_t *un = xcalloc((size_t)(a->length + 1), sizeof(uint32_t));
  uint32_t *vn = xcalloc((size_t)n, sizeof(uint32_t));
  for (int i = n - 1; i > 0; i--)
    vn[i] = shift != 0 ? b->limbs[i] << shift | b->limbs[i - 1] >> (32 - shift) : b->limbs[i];
  vn[0] = b->limbs[0] << shift;
  un[a->length] = shift != 0 ? a->limbs[a->length - 1] >> (32 - shift) : 0;
  for (int i = a->length - 1; i > 0; i--)
    un[i] = shift != 0 ? a->limbs[i] << shift | a->limbs[i - 1] >> (32 - shift) : a->limbs[i];
  un[0] = a->limbs[0] << shift;
  bignum quotient;
  big_init(&quotient);
  big_reserve(&quotient, m + 1);
  quotient.length = m + 1;
  // Finds one quotient limb per turn, the highest first. un holds what is left of the dividend,
  // and the turn for j takes the limb times the divisor away from its limbs j to j + n.
  for (int j = m; j >= 0; j--) {
    // Estimates from the top two limbs of what is left over the divisor's top limb. With the top
    // bit set the guess is too large by a little, if at all, and the next loop lowers it with the
    // help of one more limb.
    uint64_t top = (uint64_t)un[j + n] << 32 | un[j + n - 1];
    uint64_t qhat = top / vn[n - 1], rhat = top % vn[n - 1];
    // The first test must come first: with qhat past 32 bits, the product in the second could
    // overflow. Once rhat passes 32 bits the second test could no longer hold, so the loop ends.
    while (qhat >> 32 != 0 || qhat * vn[n - 2] > (rhat << 32 | un[j + n - 2])) {
      qhat--;
      rhat += vn[n - 1];
      if (rhat >> 32 != 0) break;
    }
    int64_t borrow = 0, t;
    for (int i = 0; i < n; i++) {
      uint64_t p = qhat * vn[i];
      // t goes negative when this limb has to borrow. The shift of t below then yields -1, so the
      // next borrow is the product's high half plus one.
      t = (int64_t)un[i + j] - borrow - (int64_t)(p & 0xffffffffu);
      un[i + j] = (uint32_t)t;
      borrow = (int64_t)(p >> 32) - (t >> 32);
    }
    t = (int64_t)un[j + n] - borrow;
    un[j + n] = (uint32_t)t;
    if (t < 0) {
      // The estimate was one too large: add the divisor back.
      qhat--;
      uint64_t carry = 0;
      for (int i = 0; i < n; i++) {
        uint64_t sum = (uint64_t)un[i + j] + vn[i] + carry;
        un[i + j] = (uint32_t)sum;
        carry = sum >> 32;
      }
      un[j + n] += (uint32_t)carry;
    }
    quotient.limbs[j] = (uint32_t)qhat;
  }
  quotient.sign = 1;
  big_trim(&quotient);
  big_reserve(r, n);
  // The remainder is in the low limbs of un, still shifted; each limb takes its missing high bits
  // back from its neighbour above.
  for (int i = 0; i < n; i++) r->limbs[i] = shift != 0 ? un[i] >> shift | un[i + 1] << (32 - shift) : un[i];
  r->length = n;
  r->sign = 1;
  big_trim(r);
  // Handed over last, so the work above never reads a half-written q.
  big_swap(q, &quotient);
  big_free(&quotient);
  free(un);
  free(vn);
}

// Truncating division, as C divides: the quotient rounds toward zero and the remainder takes the dividend's sign.
// The divisor is not zero.
static void big_divmod(bignum *q, bignum *r, const bignum *a, const bignum *b) {
  // Works in temporaries, so q or r may be the same number as a or b, and a caller that wants one
  // result passes NULL for the other.
  bignum quotient, remainder;
  big_init(&quotient);
  big_init(&remainder);
  divide_magnitudes(&quotient, &remainder, a, b);
  // Division of the magnitudes knows no signs, so they are set here, and a zero result keeps its
  // 0. For -7 and 2 the magnitudes give 3 and 1, which become -3 and -1.
  if (quotient.sign != 0) quotient.sign = a->sign * b->sign;
  if (remainder.sign != 0) remainder.sign = a->sign;
  if (q != NULL) big_swap(q, &quotient);
  if (r != NULL) big_swap(r, &remainder);
  big_free(&quotient);
  big_free(&remainder);
}

// Goes through the exponent's bits from the lowest, squaring as it goes. For 5, binary 101, the
// result takes in base^1 and base^4. An exponent of 0 leaves the 1 it starts from, for any base.
static void big_pow(bignum *r, const bignum *base, unsigned long exponent) {
  bignum result, square;
  big_init(&result);
  big_init(&square);
  big_set_long(&result, 1);
  big_copy(&square, base);
  while (exponent != 0) {
    if (exponent & 1) big_mul(&result, &result, &square);
    exponent >>= 1;
    // Without this test one more square would be computed after the last bit, twice as long as any
    // other and never used.
    if (exponent != 0) big_mul(&square, &square, &square);
  }
  big_swap(r, &result);
  big_free(&result);
  big_free(&square);
}

// Euclid's steps on the absolute values, so the answer is not negative. If one number is 0 the
// answer is the other's magnitude.
static void big_gcd(bignum *r, const bignum *a, const bignum *b) {
  bignum x, y, t;
  big_init(&x);
  big_init(&y);
  big_init(&t);
  big_copy(&x, a);
  big_copy(&y, b);
  if (x.sign < 0) x.sign = 1;
  if (y.sign < 0) y.sign = 1;
  // Each turn replaces the pair (x, y) by (y, x mod y), using swaps instead of copies. 12 and 18
  // go through (18, 12), (12, 6) and (6, 0), which leaves 6.
  while (y.sign != 0) {
    big_divmod(NULL, &t, &x, &y);
    big_swap(&x, &y);
    big_swap(&y, &t);
  }
  big_swap(r, &x);
  big_free(&x);
  big_free(&y);
  big_free(&t);
}

// The integer square root of a number that is not negative, by Newton's steps from above.
static void big_isqrt(bignum *r, const bignum *a) {
  bignum x, y, t;
  big_init(&x);
  big_init(&y);
  big_init(&t);
  // Handled apart because the bit count below reads the top limb, which zero does not have. The
  // temporaries own no memory yet, so nothing needs freeing.
  if (a->sign <= 0) {
    big_set_u64(r, 0, 0);
    return;
  }
  // A start above the root: 2 to the power of half the bit length, rounded up.
  int bits = (a->length - 1) * 32 + (32 - __builtin_clz(a->limbs[a->length - 1]));
  big_set_long(&t, 2);
  big_pow(&x, &t, (unsigned long)(bits + 1) / 2 + 1);
  // Each step takes the mean of x and a / x, rounded down. From above the root the guesses fall
  // until a step fails to lower them, and x is then the answer. For 10 the start is 8, and then 4,
  // 3 and 3 again, which ends it at 3.
  for (;;) {
    big_divmod(&y, NULL, a, &x);
    big_add(&y, &y, &x);
    big_divide_small(&y, 2);
    // Tested before the swap, so that x keeps the last guess that was still an improvement.
    if (compare_magnitudes(&y, &x) >= 0) break;
    big_swap(&x, &y);
  }
  big_swap(r, &x);
  big_free(&x);
  big_free(&y);
  big_free(&t);
}

// Decimal digits, by nine at a time from the low end.
static void big_write(text_buffer *out, const bignum *b) {
  if (b->sign == 0) {
    buffer_addc(out, '0');
    return;
  }
  bignum t;
  big_init(&t);
  big_copy(&t, b);
  // A chunk of nine digits holds nearly 30 bits and a limb 32, so about 1.07 chunks are needed per
  // limb; ten ninths plus two is always enough.
  int count = 0, capacity = t.length * 10 / 9 + 2;
  uint32_t *chunks = xmalloc((size_t)capacity * sizeof(uint32_t));
  do {
    chunks[count++] = big_divide_small(&t, 1000000000u);
  } while (t.sign != 0);
  if (b->sign < 0) buffer_addc(out, '-');
  // The topmost chunk is written plain and the ones below it padded to nine digits, or inner zeros
  // would be lost: 1000000005 splits into 5 and 1, and is written as 1 and 000000005.
  buffer_printf(out, "%u", (unsigned)chunks[count - 1]);
  for (int i = count - 2; i >= 0; i--) buffer_printf(out, "%09u", (unsigned)chunks[i]);
  free(chunks);
  big_free(&t);
}

// Letters of either case count on from 10, so z is 35. Anything else answers 99, which is above
// any base in use, so callers need one comparison to reject it.
static int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = (char)tolower((unsigned char)c);
  return c >= 'a' && c <= 'z' ? c - 'a' + 10 : 99;
}

// Digits of the base with an optional sign; false when the text holds anything else.
static int big_read_base(bignum *b, const char *text, size_t length, unsigned base) {
  size_t i = 0;
  int sign = 1;
  if (i < length && (text[i] == '-' || text[i] == '+')) sign = text[i++] == '-' ? -1 : 1;
  // An empty text, or a sign alone, is no number. b is not touched in that case.
  if (i == length) return 0;
  big_set_u64(b, 0, 0);
  for (; i < length; i++) {
    int d = digit_value(text[i]);
    // Leaves b holding the digits read so far, so a caller that gets 0 must not use the value but
    // still has to free it.
    if (d >= (int)base) return 0;
    big_mul_add_small(b, base, (uint32_t)d);
  }
  // The digits were gathered as a positive number. Zero keeps the sign 0, so "-0" reads as 0.
  if (b->sign != 0) b->sign = sign;
  return 1;
}

static int big_read(bignum *b, const char *text, size_t length) { return big_read_base(b, text, length, 10); }

// Arithmetic checks against identities, on numbers from a linear congruential sequence: a quotient and remainder
// recombine to the dividend, the remainder is below the divisor, and text reads back to the same number.
static int big_self_check(void) {
  uint64_t seed = 0x9e3779b97f4a7c15ull;
  int failures = 0;
  bignum a, b, q, r, t;
  big_init(&a);
  big_init(&b);
  big_init(&q);
  big_init(&r);
  big_init(&t);
  text_buffer text = {0};
  for (int round = 0; round < 60; round++) {
    big_set_u64(&a, 0, 0);
    big_set_u64(&b, 0, 0);
    // The lengths run through 1 to 9 and 1 to 4 steps out of phase, which pairs long and short
    // dividends with various divisors.
    int a_limbs = 1 + round % 9, b_limbs = 1 + round % 4;
    for (int i = 0; i < a_limbs; i++) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      big_mul_add_small(&a, 0xffffffffu, (uint32_t)(seed >> 33));
    }
    for (int i = 0; i < b_limbs; i++) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      // Setting the lowest bit makes the addend at least 1, so the divisor is never zero.
      big_mul_add_small(&b, 0x10000u, (uint32_t)(seed >> 40) | 1);
    }
    // Turning the signs on different rounds covers combinations of them: in round 7 both numbers
    // are negative, in round 1 just the dividend.
    if (round % 3 == 1) a.sign = -a.sign;
    if (round % 5 == 2) b.sign = -b.sign;
    big_divmod(&q, &r, &a, &b);
    big_mul(&t, &q, &b);
    big_add(&t, &t, &r);
    // The last part checks that a remainder other than zero has the dividend's sign, as truncating
    // division requires.
    if (big_compare(&t, &a) != 0 || compare_magnitudes(&r, &b) >= 0 || (r.sign != 0 && r.sign != a.sign)) failures++;
    buffer_clear(&text);
    big_write(&text, &a);
    if (!big_read(&t, text.text, text.length) || big_compare(&t, &a) != 0) failures++;
  }
  buffer_free(&text);
  big_free(&a);
  big_free(&b);
  big_free(&q);
  big_free(&r);
  big_free(&t);
  return failures;
}

// ---------------------------------------------------------------------------------------------------------------
// Values and the collected heap

typedef enum { T_NIL, T_BOOL, T_INT, T_BIG, T_STR, T_LIST, T_MAP, T_FUNC, T_NATIVE } value_type;

// The kinds the collector knows. Scopes are among them although no script value can be one, and
// plain ints, bools and natives are not, as they own no object.
typedef enum { O_BIG, O_STR, O_LIST, O_MAP, O_FUNC, O_ENV } object_kind;

// The start of every collected object. It is the first member of each object type, so a pointer to
// the one can be cast to the other.
typedef struct object {
  // Chains all objects into one list, which is how the sweep finds those that nothing refers to.
  struct object *next;
  unsigned char kind;
  // Set from the moment an object is found reachable until the sweep passes it; 0 outside a
  // collection.
  unsigned char marked;
} object;

typedef struct native_def native_def;

// Passed around by value. The small types live inside it; for strings, lists, maps, functions and
// big numbers it holds just a pointer, so copies share one object and a change through one is seen
// through all.
typedef struct value {
  value_type type;
  union {
    long integer;
    int boolean;
    object *obj;
    // Points into the constant table of natives, which the collector has no part in.
    const native_def *native;
  } as;
} value;

// Holds numbers outside the range of a long, since make_number turns smaller ones into ints. The
// limbs are ordinary memory that free_object gives back.
typedef struct {
  object header;
  bignum n;
} big_object;

// A string with its bytes in the same block. Scripts have no means to change one, so literals and
// names can be shared.
typedef struct {
  object header;
  // Computed once when the string is made, and used for map lookups and for a quick answer in
  // comparisons.
  uint32_t hash;
  int length;
  // length bytes and a closing zero, so the text can go to C functions that expect one.
  char text[];
} string_object;

// The items are a block apart from the header, so a list can grow while pointers to the list
// object stay good. Pointers into items do not survive an append.
typedef struct {
  object header;
  int count, capacity;
  value *items;
} list_object;

// A map keeps its entries in the order they were added (a removed entry keeps its place with a nil key until the
// map grows), with an open-addressing table of entry numbers over them.
typedef struct {
  // A nil key marks a removed entry, which is why nil is not allowed as a key.
  value key, value;
} map_entry;

typedef struct {
  object header;
  int count;             // live entries
  int used, capacity;    // entries in use (live or removed) and room
  map_entry *entries;
  int *slots;            // entry numbers, -1 for an empty slot
  int slot_count;        // a power of two, at least twice the capacity
} map_object;

typedef struct env_object env_object;
typedef struct node node;

// A function is its tree and the scope it was made in. The closure is kept by reference and not
// copied, so the function sees later changes to the variables around it.
typedef struct {
  object header;
  const node *declaration;  // the function's tree, owned by the script
  env_object *closure;
  string_object *name;
} function_object;

// The variables of one call (or of the script's top level), and the scope the function was made in.
struct env_object {
  object header;
  env_object *parent;
  // The arrays names and values run in parallel and grow together, and count holds for both.
  int count, capacity;
  string_object **names;
  value *values;
};

static const value NIL = {T_NIL, {0}};

static value make_int(long v) {
  value r = {T_INT, {0}};
  r.as.integer = v;
  return r;
}

static value make_bool(int b) {
  value r = {T_BOOL, {0}};
  r.as.boolean = b != 0;
  return r;
}

// Just wraps the pointer. The type has to match the object's kind, because the AS_ macros cast
// without checking.
static value make_object(value_type type, void *o) {
  value r = {type, {0}};
  r.as.obj = o;
  return r;
}

#define AS_BIG(v) ((big_object *)(v).as.obj)
#define AS_STR(v) ((string_object *)(v).as.obj)
#define AS_LIST(v) ((list_object *)(v).as.obj)
#define AS_MAP(v) ((map_object *)(v).as.obj)
#define AS_FUNC(v) ((function_object *)(v).as.obj)

// New objects go to the front.
static object *all_objects;
// Bytes, not objects: once more than 48 KB were asked for since the last collection, the next new
// object starts another.
static size_t bytes_since_collection, collection_threshold = 48 * 1024;
static struct {
  long collections, objects_freed, objects_made, live;
} heap_counts;

// The roots: a stack of the values an evaluation holds, the environments of the calls under way, and a few
// fixed places.
enum { VALUE_STACK_SIZE = 4096, FRAME_STACK_SIZE = 320, CALL_DEPTH_LIMIT = 300 };
// Whatever the C code holds across an allocation is pushed here to keep it alive. The array is
// static and does not move, so the arguments of a call can be passed as a pointer into it.
static value value_stack[VALUE_STACK_SIZE];
static int value_count;
// The scopes of the calls under way, innermost last. A running scope may be referred to from
// nowhere else.
static env_object *frames[FRAME_STACK_SIZE];
static int frame_count;
static env_object *globals;
// Maps each name and literal of the script to its one string object. The tree holds bare pointers
// to these strings, so this map is what keeps them alive while the script runs.
static map_object *interned;
// The error on its way to a handler, the value of a return on its way to its caller, and the
// function of the sort in progress. All three are roots.
static value thrown, returned, sort_comparator;

static void runtime_error(int line, const char *format, ...) __attribute__((format(printf, 2, 3), noreturn));

static void push(value v) {
  // The line is given as 0 because push does not know it; the message then carries no line.
  if (value_count == VALUE_STACK_SIZE) runtime_error(0, "value stack overflow");
  value_stack[value_count++] = v;
}

// After this the value is no longer protected. It has to be stored, pushed again or finished with
// before the next allocation.
static value pop(void) { return value_stack[--value_count]; }

static void drop(int n) { value_count -= n; }

static void collect_garbage(void);

// The one place where collected objects are made, and where a collection can start by itself.
// Anything the caller still needs has to be reachable before the call, and the new object before
// the next one.
static void *heap_new(object_kind kind, size_t size) {
  bytes_since_collection += size;
  // Comes before the allocation, so the sweep cannot meet the new object, to which nothing refers
  // yet.
  if (bytes_since_collection > collection_threshold) collect_garbage();
  // Zeroed memory means counts of 0 and NULL pointers, so the collector can trace or free an
  // object before its maker has filled it in.
  object *o = xcalloc(1, size);
  o->kind = (unsigned char)kind;
  o->next = all_objects;
  all_objects = o;
  heap_counts.objects_made++;
  heap_counts.live++;
  return o;
}

// Memory an object gains after it was made (the items of a list, the limbs of a number) counts towards the next
// collection like the objects themselves.
static void heap_account(size_t bytes) { bytes_since_collection += bytes; }

static value make_string(const char *text, size_t length) {
  // This may collect before the text is copied, so a text that lies inside another string needs
  // that string to be reachable.
  string_object *s = heap_new(O_STR, sizeof(string_object) + length + 1);
  s->length = (int)length;
  memcpy(s->text, text, length);
  s->text[length] = '\0';
  s->hash = hash_bytes(text, length);
  return make_object(T_STR, s);
}

static value make_cstring(const char *text) { return make_string(text, strlen(text)); }

static value make_list(int capacity) {
  list_object *l = heap_new(O_LIST, sizeof(list_object));
  // At least some room is needed, as list_append grows by doubling and would get nowhere from 0.
  l->capacity = capacity > 0 ? capacity : 4;
  l->items = xcalloc((size_t)l->capacity, sizeof(value));
  heap_account((size_t)l->capacity * sizeof(value));
  return make_object(T_LIST, l);
}

// Allocates ordinary memory only and so starts no collection. A fresh value can be passed straight
// in without being pushed first, and loops that do nothing but append need no protection for the
// list.
static void list_append(list_object *l, value v) {
  if (l->count == l->capacity) {
    l->items = xrealloc(l->items, (size_t)l->capacity * 2 * sizeof(value));
    heap_account((size_t)l->capacity * sizeof(value));
    l->capacity *= 2;
  }
  l->items[l->count++] = v;
}

// Starts without entries or slots; the first map_set makes both, so empty maps stay cheap.
static value make_map(void) {
  map_object *m = heap_new(O_MAP, sizeof(map_object));
  return make_object(T_MAP, m);
}

// A number from a bignum, which it takes over: an int when it fits, so that every value has one form.
static value make_number(bignum *n) {
  long small;
  // Keeping ints and big numbers apart by size lets values_equal_at answer by type alone, and
  // makes truthy right to treat every big number as true.
  if (big_to_long(n, &small)) {
    big_free(n);
    return make_int(small);
  }
  big_object *b = heap_new(O_BIG, sizeof(big_object));
  // Moves the limbs into the object. big_init then empties the caller's number, so the limbs have
  // one owner.
  b->n = *n;
  big_init(n);
  heap_account((size_t)b->n.capacity * sizeof(uint32_t));
  return make_object(T_BIG, b);
}

static env_object *make_env(env_object *parent) {
  // May collect, so the parent has to be reachable already.
  env_object *e = heap_new(O_ENV, sizeof(env_object));
  e->parent = parent;
  return e;
}

// ---------------------------------------------------------------------------------------------------------------
// Marking and sweeping

static object **gray;
// Objects marked but not yet traced. The array grows as needed and is kept between collections;
// main frees it at the end.
static int gray_count, gray_capacity;

// Marks before queueing, so an object gets into the queue once even when structures refer back to
// themselves. The explicit queue replaces recursion: a ring of 500 maps takes no more C stack than
// one.
static void mark_object(object *o) {
  if (o == NULL || o->marked) return;
  o->marked = 1;
  if (gray_count == gray_capacity) {
    gray_capacity = gray_capacity != 0 ? gray_capacity * 2 : 256;
    gray = xrealloc(gray, (size_t)gray_capacity * sizeof(object *));
  }
  gray[gray_count++] = o;
}

static void mark_value(value v) {
  // Lists the types that own an object. For the others the union holds something else, and reading
  // obj would be wrong.
  if (v.type == T_BIG || v.type == T_STR || v.type == T_LIST || v.type == T_MAP || v.type == T_FUNC)
    mark_object(v.as.obj);
}

// Marks what one object refers to. A new kind of reference in an object has to be added here, or
// the collector will free things that are still in use.
static void trace(object *o) {
  switch ((object_kind)o->kind) {
    case O_BIG:
    case O_STR:
      break;
    case O_LIST: {
      list_object *l = (list_object *)o;
      for (int i = 0; i < l->count; i++) mark_value(l->items[i]);
      break;
    }
    case O_MAP: {
      map_object *m = (map_object *)o;
      // Runs to used and not to count, since live entries can stand behind removed ones. Removed
      // ones are nil and mark nothing.
      for (int i = 0; i < m->used; i++) {
        mark_value(m->entries[i].key);
        mark_value(m->entries[i].value);
      }
      break;
    }
    case O_FUNC: {
      function_object *f = (function_object *)o;
      // The declaration is no collected object and is not followed; the strings in it are held by
      // interned.
      mark_object(&f->closure->header);
      mark_object(&f->name->header);
      break;
    }
    case O_ENV: {
      env_object *e = (env_object *)o;
      if (e->parent != NULL) mark_object(&e->parent->header);
      for (int i = 0; i < e->count; i++) {
        mark_object(&e->names[i]->header);
        mark_value(e->values[i]);
      }
      break;
    }
  }
}

// Frees what the object alone owns, then the object. Objects it refers to are left alone, as the
// sweep judges each of them by its own mark.
static void free_object(object *o) {
  switch ((object_kind)o->kind) {
    case O_BIG: big_free(&((big_object *)o)->n); break;
    case O_STR: break;
    case O_LIST: free(((list_object *)o)->items); break;
    case O_MAP:
      free(((map_object *)o)->entries);
      free(((map_object *)o)->slots);
      break;
    case O_FUNC: break;
    case O_ENV:
      free(((env_object *)o)->names);
      free(((env_object *)o)->values);
      break;
  }
  free(o);
}

// Everything alive is found from here. A new static variable that holds a value across an
// allocation must be marked here as well.
static void mark_roots(void) {
  for (int i = 0; i < value_count; i++) mark_value(value_stack[i]);
  for (int i = 0; i < frame_count; i++) mark_object(&frames[i]->header);
  if (globals != NULL) mark_object(&globals->header);
  if (interned != NULL) mark_object(&interned->header);
  mark_value(thrown);
  mark_value(returned);
  mark_value(sort_comparator);
}

static long sweep(void) {
  long freed = 0;
  // Points at the link that leads to the current object, be it the head or another object's next,
  // so removing the first object needs no special case.
  object **link = &all_objects;
  while (*link != NULL) {
    object *o = *link;
    if (o->marked) {
      // Clears the mark for the next collection.
      o->marked = 0;
      link = &o->next;
    } else {
      *link = o->next;
      // The link was moved past o on the line above, so the list no longer touches the memory
      // being freed.
      free_object(o);
      freed++;
    }
  }
  return freed;
}

// Marks the roots, traces until the queue is empty, then sweeps. The queue must run dry first: an
// object reached but not yet traced could still lead to others that the sweep would free.
static void collect_garbage(void) {
  mark_roots();
  while (gray_count > 0) trace(gray[--gray_count]);
  long freed = sweep();
  heap_counts.collections++;
  heap_counts.objects_freed += freed;
  heap_counts.live -= freed;
  // Starts the count over, so the next collection depends on new allocations and not on how much
  // survived.
  bytes_since_collection = 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Strings: interned names and the texts of values

static int values_equal(value a, value b);
static value map_get(map_object *m, value key, int *found);
static void map_set(map_object *m, value key, value v);

// The one string object of a name, so that variables compare by address.
static string_object *intern(const char *text, size_t length) {
  // A string object is made even for a name seen before, because map_get needs a key to look with.
  // The spare one is left for the collector.
  value key = make_string(text, length);
  int found;
  push(key);
  value existing = map_get(interned, key, &found);
  if (found) {
    // The first object made for this text wins, and the tree, the scopes and the field names all
    // use that one.
    drop(1);
    return AS_STR(existing);
  }
  // The string is both key and value, so a later lookup hands back the object itself.
  map_set(interned, key, key);
  drop(1);
  return AS_STR(key);
}

// In the order of value_type.
static const char *const type_names[] = {"nil", "bool", "int", "int", "string", "list", "map", "function", "function"};

static const char *type_name(value v) { return type_names[v.type]; }

static void write_value(text_buffer *out, value v, int quoted, int depth);

// Goes by length, so a zero byte inside the string is shown as an escape and does not end it.
static void write_string_quoted(text_buffer *out, const string_object *s) {
  buffer_addc(out, '"');
  for (int i = 0; i < s->length; i++) {
    unsigned char c = (unsigned char)s->text[i];
    switch (c) {
      case '"': buffer_adds(out, "\\\""); break;
      case '\\': buffer_adds(out, "\\\\"); break;
      case '\n': buffer_adds(out, "\\n"); break;
      case '\t': buffer_adds(out, "\\t"); break;
      case '\r': buffer_adds(out, "\\r"); break;
      default:
        // c is unsigned, so bytes of 0x80 and up are written as they are and UTF-8 text passes
        // through whole.
        if (c < 0x20) buffer_printf(out, "\\x%02x", c);
        else buffer_addc(out, (char)c);
    }
  }
  buffer_addc(out, '"');
}

// Values as a script prints them: strings bare at the top and quoted inside lists and maps.
static void write_value(text_buffer *out, value v, int quoted, int depth) {
  // Ends the output of a list or map that contains itself; anything below 40 levels of nesting
  // shows as dots.
  if (depth > 40) {
    buffer_adds(out, "...");
    return;
  }
  switch (v.type) {
    case T_NIL: buffer_adds(out, "nil"); break;
    case T_BOOL: buffer_adds(out, v.as.boolean ? "true" : "false"); break;
    case T_INT: buffer_printf(out, "%ld", v.as.integer); break;
    case T_BIG: big_write(out, &AS_BIG(v)->n); break;
    case T_STR:
      if (quoted) write_string_quoted(out, AS_STR(v));
      else buffer_add(out, AS_STR(v)->text, (size_t)AS_STR(v)->length);
      break;
    case T_LIST: {
      list_object *l = AS_LIST(v);
      buffer_addc(out, '[');
      for (int i = 0; i < l->count; i++) {
        if (i > 0) buffer_adds(out, ", ");
        write_value(out, l->items[i], 1, depth + 1);
      }
      buffer_addc(out, ']');
      break;
    }
    case T_MAP: {
      map_object *m = AS_MAP(v);
      buffer_addc(out, '{');
      int first = 1;
      for (int i = 0; i < m->used; i++) {
        // Skips removed entries. The separator goes by first and not by i, since the entry skipped
        // may be number 0.
        if (m->entries[i].key.type == T_NIL) continue;
        if (!first) buffer_adds(out, ", ");
        first = 0;
        write_value(out, m->entries[i].key, 1, depth + 1);
        buffer_adds(out, ": ");
        write_value(out, m->entries[i].value, 1, depth + 1);
      }
      buffer_addc(out, '}');
      break;
    }
    case T_FUNC: buffer_printf(out, "<fn %s>", AS_FUNC(v)->name->text); break;
    case T_NATIVE: buffer_adds(out, "<native>"); break;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Maps

static uint32_t hash_value(value v) {
  switch (v.type) {
    case T_STR: return AS_STR(v)->hash;
    case T_INT: {
      // The multiplication carries the low bits upwards, and the upper half is kept, so
      // neighbouring ints land in scattered slots although the table uses the low bits of the
      // result.
      uint64_t x = (uint64_t)v.as.integer * 0x9e3779b97f4a7c15ull;
      return (uint32_t)(x >> 32);
    }
    case T_BOOL: return v.as.boolean ? 0x51ed27u : 0x2f1a3u;
    default: return 0;
  }
}

// Admits the types that hash_value spreads out. Callers check this before map_get or map_set; a
// nil key in particular would look like a removed entry.
static int valid_key(value key) { return key.type == T_STR || key.type == T_INT || key.type == T_BOOL; }

// The slot of the key, or of the empty slot where it would go.
static int map_find_slot(const map_object *m, value key) {
  uint32_t mask = (uint32_t)m->slot_count - 1;
  // Starts at the hash's slot and steps on, wrapping at the end. The loop ends without a count
  // because there are two slots for each entry of the capacity, so an empty one turns up. The
  // table must exist: callers test slot_count or grow the map first.
  for (uint32_t i = hash_value(key) & mask;; i = (i + 1) & mask) {
    int entry = m->slots[i];
    // A slot whose entry was removed has a nil key there, which equals no valid key, so the search
    // passes over it.
    if (entry < 0 || values_equal(m->entries[entry].key, key)) return (int)i;
  }
}

static value map_get(map_object *m, value key, int *found) {
  *found = 0;
  // A map that never held anything has no table to search.
  if (m->slot_count == 0) return NIL;
  int entry = m->slots[map_find_slot(m, key)];
  if (entry < 0) return NIL;
  *found = 1;
  return m->entries[entry].value;
}

// Makes room for one more entry: the live entries move up over the removed ones and the table is built again.
static void map_grow(map_object *m) {
  int live = 0;
  // Closes the gaps in place and keeps the order. live is never ahead of i, so no entry is
  // overwritten before it has moved.
  for (int i = 0; i < m->used; i++)
    if (m->entries[i].key.type != T_NIL) m->entries[live++] = m->entries[i];
  m->used = live;
  // If closing the gaps made room, the arrays keep their size. A map with as many removals as
  // additions therefore does not grow without end.
  if (m->used + 1 > m->capacity) {
    int capacity = m->capacity != 0 ? m->capacity * 2 : 8;
    m->entries = xrealloc(m->entries, (size_t)capacity * sizeof(map_entry));
    heap_account((size_t)(capacity - m->capacity) * sizeof(map_entry));
    m->capacity = capacity;
  }
  // The entries changed their numbers, so the old table is useless as a whole. Doubling from 8
  // keeps the number of slots a power of two, which the mask in map_find_slot needs.
  free(m->slots);
  m->slot_count = m->capacity * 2;
  m->slots = xmalloc((size_t)m->slot_count * sizeof(int));
  for (int i = 0; i < m->slot_count; i++) m->slots[i] = -1;
  // No two entries have equal keys, so each search ends at an empty slot.
  for (int i = 0; i < m->used; i++) m->slots[map_find_slot(m, m->entries[i].key)] = i;
}

// Replaces the value of a key already there, which keeps its place in the order, or adds an entry
// at the end. No collected object is made here, so a fresh key or value needs no protection.
static void map_set(map_object *m, value key, value v) {
  if (m->slot_count != 0) {
    int entry = m->slots[map_find_slot(m, key)];
    if (entry >= 0) {
      m->entries[entry].value = v;
      return;
    }
  }
  // Compares used, which includes removed entries, because those take up places too.
  if (m->used == m->capacity) map_grow(m);
  // Searched again, as growing built a new table and the earlier slot number means nothing in it.
  int slot = map_find_slot(m, key);
  m->slots[slot] = m->used;
  m->entries[m->used].key = key;
  m->entries[m->used].value = v;
  m->used++;
  m->count++;
}

// Removing keeps the slot pointing at an entry whose key no longer matches anything, so that the probe sequences
// of the keys after it stay whole.
static int map_remove(map_object *m, value key) {
  if (m->slot_count == 0) return 0;
  int entry = m->slots[map_find_slot(m, key)];
  if (entry < 0) return 0;
  // A key that is added again later gets a new entry at the end, so it moves to the back of the
  // map's order.
  m->entries[entry].key = NIL;
  m->entries[entry].value = NIL;
  m->count--;
  return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Equality and order

// Lists and maps compare element by element, down to a depth that only a structure holding itself reaches.
static int values_equal_at(value a, value b, int depth) {
  // An int and a big number are told apart by type alone, which is right because no number has
  // both forms.
  if (a.type != b.type) return 0;
  if (depth > 100) runtime_error(0, "comparison nested too deeply");
  switch (a.type) {
    case T_NIL: return 1;
    case T_BOOL: return a.as.boolean == b.as.boolean;
    case T_INT: return a.as.integer == b.as.integer;
    case T_BIG: return big_compare(&AS_BIG(a)->n, &AS_BIG(b)->n) == 0;
    case T_STR:
      // Tries the cheap answers first: the same object, then length and hash. The bytes are
      // compared only when all of these agree.
      return AS_STR(a) == AS_STR(b) || (AS_STR(a)->length == AS_STR(b)->length && AS_STR(a)->hash == AS_STR(b)->hash &&
                                        memcmp(AS_STR(a)->text, AS_STR(b)->text, (size_t)AS_STR(a)->length) == 0);
    case T_LIST: {
      list_object *x = AS_LIST(a), *y = AS_LIST(b);
      // The same list is equal to itself without a look inside, which also settles a list that
      // contains itself when compared with itself.
      if (x == y) return 1;
      if (x->count != y->count) return 0;
      for (int i = 0; i < x->count; i++)
        if (!values_equal_at(x->items[i], y->items[i], depth + 1)) return 0;
      return 1;
    }
    case T_MAP: {
      map_object *x = AS_MAP(a), *y = AS_MAP(b);
      if (x == y) return 1;
      if (x->count != y->count) return 0;
      for (int i = 0; i < x->used; i++) {
        if (x->entries[i].key.type == T_NIL) continue;
        int found;
        // Looks each key up in the other map, so the order of the entries does not matter. With
        // equal counts, finding all keys of one in the other is enough.
        value other = map_get(y, x->entries[i].key, &found);
        if (!found || !values_equal_at(x->entries[i].value, other, depth + 1)) return 0;
      }
      return 1;
    }
    case T_FUNC: return a.as.obj == b.as.obj;
    case T_NATIVE: return a.as.native == b.as.native;
  }
  return 0;
}

static int values_equal(value a, value b) { return values_equal_at(a, b, 0); }

static int is_number(value v) { return v.type == T_INT || v.type == T_BIG; }

// A number as a bignum: the object's own for a big one, else the scratch filled with the int.
static const bignum *as_bignum(value v, bignum *scratch) {
  // The result may point into a heap object or at the scratch, so it is good only as long as both
  // last, and callers free the scratch and not the result.
  if (v.type == T_BIG) return &AS_BIG(v)->n;
  big_set_long(scratch, v.as.integer);
  return scratch;
}

static int compare_numbers(value a, value b) {
  // Two ints are compared directly; the bignums are needed only when at least one number is
  // outside the range of a long.
  if (a.type == T_INT && b.type == T_INT) return a.as.integer < b.as.integer ? -1 : a.as.integer > b.as.integer;
  bignum x, y;
  big_init(&x);
  big_init(&y);
  int c = big_compare(as_bignum(a, &x), as_bignum(b, &y));
  big_free(&x);
  big_free(&y);
  return c;
}

static int compare_strings(const string_object *a, const string_object *b) {
  int n = a->length < b->length ? a->length : b->length;
  int c = memcmp(a->text, b->text, (size_t)n);
  // memcmp promises just a sign, so the answer is brought to -1 or 1; extreme multiplies it and
  // relies on the sign alone.
  if (c != 0) return c < 0 ? -1 : 1;
  // When one string starts with the other, the shorter comes first.
  return a->length < b->length ? -1 : a->length > b->length;
}

// The natural order: numbers, then strings, then lists element by element; false when the two are not ordered.
static int order_values_at(value a, value b, int *result, int depth) {
  if (depth > 100) runtime_error(0, "comparison nested too deeply");
  if (is_number(a) && is_number(b)) {
    *result = compare_numbers(a, b);
    return 1;
  }
  if (a.type == T_STR && b.type == T_STR) {
    *result = compare_strings(AS_STR(a), AS_STR(b));
    return 1;
  }
  if (a.type == T_LIST && b.type == T_LIST) {
    list_object *x = AS_LIST(a), *y = AS_LIST(b);
    // The first pair that differs decides, so [1, 3] comes after [1, 2, 9]. When all shared
    // positions are equal, the shorter list comes first. A pair without an order makes the lists
    // unordered, unless an earlier pair has already decided.
    for (int i = 0; i < x->count && i < y->count; i++) {
      if (!order_values_at(x->items[i], y->items[i], result, depth + 1)) return 0;
      if (*result != 0) return 1;
    }
    *result = x->count < y->count ? -1 : x->count > y->count;
    return 1;
  }
  return 0;
}

static int order_values(value a, value b, int *result) { return order_values_at(a, b, result, 0); }

// Nil, false, 0 and empty strings, lists and maps count as false. Big numbers fall to the default,
// as zero is always a plain int.
static int truthy(value v) {
  switch (v.type) {
    case T_NIL: return 0;
    case T_BOOL: return v.as.boolean;
    case T_INT: return v.as.integer != 0;
    case T_STR: return AS_STR(v)->length != 0;
    case T_LIST: return AS_LIST(v)->count != 0;
    case T_MAP: return AS_MAP(v)->count != 0;
    default: return 1;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Errors: a script's error leaves through the innermost handler, a try block's or the script runner's.

// An error may leave a sort of the C library in the middle: the handler keeps the comparison under way too.
typedef struct handler {
  jmp_buf jump;
  struct handler *outer;
  // How full the stacks were when the handler was opened; an error cuts them back to this.
  int value_count, frame_count, depth;
  value comparator;
  int sort_line;
} handler;

// The innermost open handler. It points into the C stack of the function that opened it, so that
// function has to take it off before it returns.
static handler *handlers;
static int call_depth, sort_line;
// Static, because the function that formats a message is left by a jump and not by a return.
static char error_text[256];

// Records the state to come back to and makes h the innermost handler. The caller has to call
// setjmp itself right after, since a jump can only go back into a function that is still running.
static void open_handler(handler *h) {
  h->outer = handlers;
  h->value_count = value_count;
  h->frame_count = frame_count;
  h->depth = call_depth;
  h->comparator = sort_comparator;
  h->sort_line = sort_line;
  handlers = h;
}

// Restores everything the abandoned calls would have put back themselves, then jumps. The handler
// stays on the chain, so whoever lands must remove it before running more code, or a second error
// would come back to the same place.
static _Noreturn void throw_value(value v) {
  // Stored as a root first, because cutting back the value stack may drop the last reference to
  // it.
  thrown = v;
  handler *h = handlers;
  value_count = h->value_count;
  frame_count = h->frame_count;
  call_depth = h->depth;
  sort_comparator = h->comparator;
  sort_line = h->sort_line;
  longjmp(h->jump, 1);
}

static void runtime_error(int line, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = 0;
  // A line of 0 means the caller does not know it, and the message starts without one.
  if (line > 0) n = snprintf(error_text, sizeof error_text, "line %d: ", line);
  // A long message is cut to fit. The text is complete before the string object is made, so
  // arguments that point into heap strings are read before a collection could free them.
  vsnprintf(error_text + n, sizeof error_text - (size_t)n, format, args);
  va_end(args);
  throw_value(make_cstring(error_text));
}

// ---------------------------------------------------------------------------------------------------------------
// Tokens

typedef enum {
  TK_EOF, TK_INT, TK_BIG, TK_STRING, TK_NAME,
  // keywords, in the order of their names
  TK_AND, TK_BREAK, TK_CATCH, TK_CONTINUE, TK_ELIF, TK_ELSE, TK_FALSE, TK_FN, TK_FOR, TK_IF, TK_IN, TK_LET,
  TK_NIL, TK_NOT, TK_OR, TK_RETURN, TK_THROW, TK_TRUE, TK_TRY, TK_WHILE,
  // punctuation
  TK_LPAREN, TK_RPAREN, TK_LBRACKET, TK_RBRACKET, TK_LBRACE, TK_RBRACE, TK_COMMA, TK_SEMICOLON, TK_COLON, TK_DOT,
  TK_PLUS, TK_MINUS, TK_STAR, TK_SLASH, TK_PERCENT, TK_ASSIGN, TK_PLUS_ASSIGN, TK_MINUS_ASSIGN, TK_STAR_ASSIGN,
  TK_EQ, TK_NE, TK_LT, TK_LE, TK_GT, TK_GE,
} token_kind;

// In the order of token_kind, which indexes it; main checks that the two are equally long.
static const char *const token_names[] = {
    "end of input", "integer", "integer", "string", "name",
    "'and'", "'break'", "'catch'", "'continue'", "'elif'", "'else'", "'false'", "'fn'", "'for'", "'if'", "'in'",
    "'let'", "'nil'", "'not'", "'or'", "'return'", "'throw'", "'true'", "'try'", "'while'",
    "'('", "')'", "'['", "']'", "'{'", "'}'", "','", "';'", "':'", "'.'",
    "'+'", "'-'", "'*'", "'/'", "'%'", "'='", "'+='", "'-='", "'*='",
    "'=='", "'!='", "'<'", "'<='", "'>'", "'>='",
};

typedef struct {
  const char *name;
  token_kind kind;
} keyword;

// Sorted by name for the bisection.
static const keyword keywords[] = {
    {"and", TK_AND},   {"break", TK_BREAK}, {"catch", TK_CATCH},   {"continue", TK_CONTINUE}, {"elif", TK_ELIF},
    {"else", TK_ELSE}, {"false", TK_FALSE}, {"fn", TK_FN},         {"for", TK_FOR},           {"if", TK_IF},
    {"in", TK_IN},     {"let", TK_LET},     {"nil", TK_NIL},       {"not", TK_NOT},           {"or", TK_OR},
    {"return", TK_RETURN}, {"throw", TK_THROW}, {"true", TK_TRUE}, {"try", TK_TRY},           {"while", TK_WHILE},
};

// bsearch hands over the key first and the table entry second, and here they have different types.
static int compare_keyword(const void *key, const void *entry) {
  return strcmp((const char *)key, ((const keyword *)entry)->name);
}

typedef struct {
  token_kind kind;
  int line;
  // The value when kind is TK_INT. A big literal is kept as text instead.
  long integer;
  string_object *text;  // the decoded string, the name or the digits of a big integer
} token;

typedef struct {
  // The next character to read. It is already past the current token, because the parser looks one
  // token ahead.
  const char *p;
  int line;
  token current;
} parser;

static _Noreturn void syntax_error(parser *ps, const char *format, ...) __attribute__((format(printf, 2, 3)));
static void syntax_error(parser *ps, const char *format, ...) {
  va_list args;
  va_start(args, format);
  // Gives the line on which the current token starts, not the line the reading has got to.
  int n = snprintf(error_text, sizeof error_text, "syntax error: line %d: ", ps->current.line);
  vsnprintf(error_text + n, sizeof error_text - (size_t)n, format, args);
  va_end(args);
  throw_value(make_cstring(error_text));
}

static void skip_space_and_comments(parser *ps) {
  for (;;) {
    char c = *ps->p;
    // Newlines are counted here, also the one after a comment: the comment loop stops in front of
    // it and leaves it for the next turn.
    if (c == '\n') {
      ps->line++;
      ps->p++;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ps->p++;
    } else if (c == '#') {
      while (*ps->p != '\0' && *ps->p != '\n') ps->p++;
    } else {
      return;
    }
  }
}

static int hex_value(char c) {
  int d = digit_value(c);
  // Letters past f, and the 99 for characters that are no digits, all become -1.
  return d < 16 ? d : -1;
}

// Spreads the bits over one to four bytes, six to each byte after the first. 0xe9 becomes 0xc3
// 0xa9. The scanner and the JSON reader share it.
static void encode_utf8(text_buffer *out, unsigned long code) {
  if (code < 0x80) {
    buffer_addc(out, (char)code);
  } else if (code < 0x800) {
    buffer_addc(out, (char)(0xc0 | code >> 6));
    buffer_addc(out, (char)(0x80 | (code & 0x3f)));
  } else if (code < 0x10000) {
    buffer_addc(out, (char)(0xe0 | code >> 12));
    buffer_addc(out, (char)(0x80 | (code >> 6 & 0x3f)));
    buffer_addc(out, (char)(0x80 | (code & 0x3f)));
  } else {
    buffer_addc(out, (char)(0xf0 | code >> 18));
    buffer_addc(out, (char)(0x80 | (code >> 12 & 0x3f)));
    buffer_addc(out, (char)(0x80 | (code >> 6 & 0x3f)));
    buffer_addc(out, (char)(0x80 | (code & 0x3f)));
  }
}

// Holds the string being decoded. As it is static, a syntax error in the middle of a string leaves
// nothing to free.
static text_buffer scratch_text;

static void lex_string(parser *ps, token *t) {
  text_buffer *b = &scratch_text;
  buffer_clear(b);
  ps->p++;
  while (*ps->p != '"') {
    char c = *ps->p++;
    // A string has to close on its own line. The end of the source is caught here as well, before
    // the pointer could run past it.
    if (c == '\0' || c == '\n') syntax_error(ps, "unterminated string");
    if (c != '\\') {
      buffer_addc(b, c);
      continue;
    }
    char e = *ps->p++;
    switch (e) {
      case 'n': buffer_addc(b, '\n'); break;
      case 't': buffer_addc(b, '\t'); break;
      case 'r': buffer_addc(b, '\r'); break;
      case '0': buffer_addc(b, '\0'); break;
      case '"': buffer_addc(b, '"'); break;
      case '\\': buffer_addc(b, '\\'); break;
      case 'x': {
        // The second digit is looked at only if the first was good, so the source's closing zero
        // byte stops the reading.
        int hi = hex_value(ps->p[0]), lo = hi < 0 ? -1 : hex_value(ps->p[1]);
        if (lo < 0) syntax_error(ps, "bad \\x escape");
        buffer_addc(b, (char)(hi * 16 + lo));
        ps->p += 2;
        break;
      }
      case 'u': {
        unsigned long code = 0;
        for (int i = 0; i < 4; i++) {
          // Checks digit by digit for the same reason: the end of the source fails as a digit
          // before anything behind it is read.
          int d = hex_value(ps->p[i]);
          if (d < 0) syntax_error(ps, "bad \\u escape");
          code = code * 16 + (unsigned long)d;
        }
        ps->p += 4;
        encode_utf8(b, code);
        break;
      }
      default: syntax_error(ps, "unknown escape \\%c", e);
    }
  }
  ps->p++;
  t->kind = TK_STRING;
  // Literals share the table of names, so m.size and m["size"] use the same key object.
  t->text = intern(b->text != NULL ? b->text : "", b->length);
}

// The base of an integer's text and where its digits start: 0x for hexadecimal, 0b for binary.
static unsigned literal_base(const char *text, size_t *digits) {
  *digits = 0;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    *digits = 2;
    return 16;
  }
  if (text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) {
    *digits = 2;
    return 2;
  }
  return 10;
}

// strtol tells an overflow by its clamped answer (and errno, which this program leaves alone: the C library keeps
// it in thread-local storage, for which the bare runtime sets up no thread pointer). A clamped answer, or digits
// too many for any int, are read again as a big number where the literal is used.
static void lex_number(parser *ps, token *t) {
  const char *start = ps->p;
  size_t skip;
  unsigned base = literal_base(start, &skip);
  const char *end = start + skip;
  while ((unsigned)digit_value(*end) < base) end++;
  // Catches a prefix without digits, such as 0x alone.
  if (end == start + skip) syntax_error(ps, "digits expected");
  // A letter, a digit outside the base or an underscore straight after the number is an error, so
  // 12abc and 0b12 do not split into two tokens.
  if (isalnum((unsigned char)*end) || *end == '_') syntax_error(ps, "bad number");
  size_t length = (size_t)(end - start);
  char digits[72];
  t->kind = TK_BIG;
  // 63 binary digits fit with room to spare. Longer texts skip strtol and are taken as big, even
  // if leading zeros make the value small.
  if (length - skip < sizeof digits) {
    memcpy(digits, start + skip, length - skip);
    digits[length - skip] = '\0';
    t->integer = strtol(digits, NULL, (int)base);
    // LONG_MAX is both the clamped answer and a valid number, so it goes the big way too.
    // make_number turns it back into an int when the literal is evaluated.
    if (t->integer != LONG_MAX) t->kind = TK_INT;
  }
  // Keeps the prefix in the text; eval splits it off again with literal_base.
  if (t->kind == TK_BIG) t->text = intern(start, length);
  ps->p = end;
}

// Reads one token into current. The old one is overwritten, so a caller that still needs its text
// or line copies it first.
static void next_token(parser *ps) {
  skip_space_and_comments(ps);
  token *t = &ps->current;
  t->line = ps->line;
  t->text = NULL;
  char c = *ps->p;
  if (c == '\0') {
    t->kind = TK_EOF;
  } else if (isdigit((unsigned char)c)) {
    lex_number(ps, t);
  } else if (isalpha((unsigned char)c) || c == '_') {
    const char *start = ps->p;
    while (isalnum((unsigned char)*ps->p) || *ps->p == '_') ps->p++;
    size_t length = (size_t)(ps->p - start);
    char word[16];
    const keyword *k = NULL;
    // No keyword comes near 16 letters, so a longer word must be a name and needs no lookup.
    if (length < sizeof word) {
      memcpy(word, start, length);
      word[length] = '\0';
      k = bsearch(word, keywords, (size_t)COUNT_OF(keywords), sizeof keywords[0], compare_keyword);
    }
    if (k != NULL) {
      t->kind = k->kind;
    } else {
      t->kind = TK_NAME;
      t->text = intern(start, length);
    }
  } else if (c == '"') {
    lex_string(ps, t);
  } else {
    // Tried from the top, so the operators of two characters must stand before those of one, or +=
    // would be read as + and =.
    static const struct {
      char text[3];
      token_kind kind;
    } punctuation[] = {
        {"+=", TK_PLUS_ASSIGN}, {"-=", TK_MINUS_ASSIGN}, {"*=", TK_STAR_ASSIGN}, {"==", TK_EQ}, {"!=", TK_NE},
        {"<=", TK_LE},          {">=", TK_GE},           {"(", TK_LPAREN},       {")", TK_RPAREN}, {"[", TK_LBRACKET},
        {"]", TK_RBRACKET},     {"{", TK_LBRACE},        {"}", TK_RBRACE},       {",", TK_COMMA},  {";", TK_SEMICOLON},
        {":", TK_COLON},        {".", TK_DOT},           {"+", TK_PLUS},         {"-", TK_MINUS},  {"*", TK_STAR},
        {"/", TK_SLASH},        {"%", TK_PERCENT},       {"=", TK_ASSIGN},       {"<", TK_LT},     {">", TK_GT},
    };
    for (int i = 0; i < COUNT_OF(punctuation); i++) {
      size_t n = strlen(punctuation[i].text);
      if (strncmp(ps->p, punctuation[i].text, n) == 0) {
        t->kind = punctuation[i].kind;
        ps->p += n;
        return;
      }
    }
    syntax_error(ps, isprint((unsigned char)c) ? "unexpected character '%c'" : "unexpected character %d",
                 isprint((unsigned char)c) ? c : (unsigned char)c);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The tree

typedef enum {
  N_INT, N_BIG, N_STRING, N_NIL, N_TRUE, N_FALSE, N_NAME, N_LIST, N_MAP, N_FUNC,
  N_INDEX, N_FIELD, N_CALL, N_NEGATE, N_NOT, N_BINARY, N_AND, N_OR,
  N_LET, N_ASSIGN, N_EXPRESSION, N_BLOCK, N_IF, N_WHILE, N_FOR, N_RETURN, N_BREAK, N_CONTINUE, N_THROW, N_TRY,
} node_kind;

// One shape for all kinds, with each kind using the members it needs; the rest stay zero. The
// names are strings held by the interned map and not owned by the tree.
struct node {
  node_kind kind;
  token_kind op;  // of a binary operator or an assignment
  int line;
  long integer;
  string_object *name;  // a name, a string's text, a big number's digits, a function's name
  node *a, *b, *c;      // operands, condition and branches, target and value
  node **items;         // statements, arguments, elements, the keys and values of a map one after the other
  // For a map literal this counts keys and values alike, so it is twice the number of entries.
  int count;
  string_object **params;
  int param_count;
};

// The nodes of a script, freed together after it ran.
typedef struct block_list {
  struct block_list *next;
  // Bytes of the block already handed out; the rest is free.
  size_t used;
  unsigned char bytes[8192];
} block_list;

// The newest block is first, and only this one is still filled. What is left over in older blocks
// stays unused until tree_free.
static block_list *tree_blocks;
static long tree_nodes;

static void *tree_alloc(size_t size) {
  // Rounds up to a multiple of 16, so that each piece is aligned for pointers and longs: 40
  // becomes 48.
  size = (size + 15) & ~(size_t)15;
  // A piece has to fit in one block, which limits a single list of statements or elements to 1024
  // pointers of 8 bytes.
  if (size > sizeof tree_blocks->bytes) zrt_check_failed(__FILE__, __LINE__, "tree allocation too large");
  if (tree_blocks == NULL || tree_blocks->used + size > sizeof tree_blocks->bytes) {
    block_list *b = xmalloc(sizeof *b);
    b->next = tree_blocks;
    b->used = 0;
    tree_blocks = b;
  }
  void *p = tree_blocks->bytes + tree_blocks->used;
  tree_blocks->used += size;
  // Blocks come from malloc unfilled, and the parser relies on unset members being NULL or 0, such
  // as an absent else branch.
  memset(p, 0, size);
  return p;
}

// Functions left in the heap point into these blocks, so none of them may be called after this.
static void tree_free(void) {
  while (tree_blocks != NULL) {
    block_list *next = tree_blocks->next;
    free(tree_blocks);
    tree_blocks = next;
  }
}

static node *new_node(node_kind kind, int line) {
  node *n = tree_alloc(sizeof(node));
  n->kind = kind;
  n->line = line;
  tree_nodes++;
  return n;
}

// A list of nodes gathered while parsing, then copied into the tree.
typedef struct {
  node **items;
  int count, capacity;
} node_list;

// Element counts are not known in advance, so the nodes gather in this growing array;
// node_list_into later copies them to one of the right size.
static void node_list_add(node_list *l, node *n) {
  if (l->count == l->capacity) {
    l->capacity = l->capacity != 0 ? l->capacity * 2 : 8;
    l->items = xrealloc(l->items, (size_t)l->capacity * sizeof(node *));
  }
  l->items[l->count++] = n;
}

static void node_list_into(node_list *l, node *n) {
  n->count = l->count;
  // An empty list still gets room for one pointer, so items is not NULL in any node that went
  // through here.
  n->items = tree_alloc((size_t)(l->count != 0 ? l->count : 1) * sizeof(node *));
  if (l->count != 0) memcpy(n->items, l->items, (size_t)l->count * sizeof(node *));
  free(l->items);
  l->items = NULL;
  l->count = l->capacity = 0;
}

// ---------------------------------------------------------------------------------------------------------------
// The parser: recursive descent, one function per level of precedence.

static node *parse_expression(parser *ps);
static node *parse_block(parser *ps);
static node *parse_statement(parser *ps);

// The last argument says where in the grammar the token was expected and is used in the message
// alone. On success the parser stands on the token after it.
static void expect(parser *ps, token_kind kind, const char *where) {
  if (ps->current.kind != kind)
    syntax_error(ps, "expected %s %s, found %s", token_names[kind], where, token_names[ps->current.kind]);
  next_token(ps);
}

// Takes the token if it is the wanted one and otherwise leaves everything as it was, which suits
// the optional parts of the grammar.
static int accept(parser *ps, token_kind kind) {
  if (ps->current.kind != kind) return 0;
  next_token(ps);
  return 1;
}

static string_object *expect_name(parser *ps, const char *where) {
  if (ps->current.kind != TK_NAME)
    syntax_error(ps, "expected a name %s, found %s", where, token_names[ps->current.kind]);
  // Saved before next_token clears the token's text.
  string_object *name = ps->current.text;
  next_token(ps);
  return name;
}

// Lists for the parser's temporary node lists: a syntax error leaves through a longjmp, and the lists it was
// building are freed by the script runner.
static node_list *open_lists[64];
static int open_list_count;

static node_list *open_list(parser *ps) {
  // Each unfinished list, call or block takes one place, so 64 of them can be open inside one
  // another.
  if (open_list_count == COUNT_OF(open_lists)) syntax_error(ps, "nesting too deep");
  node_list *l = xcalloc(1, sizeof *l);
  open_lists[open_list_count++] = l;
  return l;
}

// Must be given the list opened last, as it drops the top place whatever l is. The nesting of the
// grammar sees to that.
static void close_list(node_list *l, node *into) {
  node_list_into(l, into);
  open_list_count--;
  free(l);
}

// Runs after a syntax error, when the functions that opened these lists are gone. The nodes
// themselves are freed with the tree.
static void free_open_lists(void) {
  while (open_list_count > 0) {
    node_list *l = open_lists[--open_list_count];
    free(l->items);
    free(l);
  }
}

static node *parse_function(parser *ps, string_object *name, int line) {
  node *f = new_node(N_FUNC, line);
  // A function without a name gets this one, so that messages and printing have something to show.
  f->name = name != NULL ? name : intern("anonymous", 9);
  expect(ps, TK_LPAREN, "before the parameters");
  string_object *params[16];
  int count = 0;
  if (ps->current.kind != TK_RPAREN) {
    do {
      // Tested before storing, so a seventeenth parameter is refused and does not run past the
      // array.
      if (count == COUNT_OF(params)) syntax_error(ps, "too many parameters");
      params[count++] = expect_name(ps, "as a parameter");
    } while (accept(ps, TK_COMMA));
  }
  expect(ps, TK_RPAREN, "after the parameters");
  f->param_count = count;
  f->params = tree_alloc((size_t)(count != 0 ? count : 1) * sizeof(string_object *));
  memcpy(f->params, params, (size_t)count * sizeof(string_object *));
  f->a = parse_block(ps);
  return f;
}

static node *parse_primary(parser *ps) {
  // A copy, because next_token overwrites current and the node still needs the old token's line
  // and text.
  token t = ps->current;
  node *n;
  switch (t.kind) {
    case TK_INT:
      n = new_node(N_INT, t.line);
      n->integer = t.integer;
      next_token(ps);
      return n;
    case TK_BIG:
      n = new_node(N_BIG, t.line);
      n->name = t.text;
      next_token(ps);
      return n;
    case TK_STRING:
      n = new_node(N_STRING, t.line);
      n->name = t.text;
      next_token(ps);
      return n;
    case TK_NIL: next_token(ps); return new_node(N_NIL, t.line);
    case TK_TRUE: next_token(ps); return new_node(N_TRUE, t.line);
    case TK_FALSE: next_token(ps); return new_node(N_FALSE, t.line);
    case TK_NAME:
      n = new_node(N_NAME, t.line);
      n->name = t.text;
      next_token(ps);
      return n;
    case TK_LPAREN:
      next_token(ps);
      // Parentheses leave no node behind; they just shape the tree.
      n = parse_expression(ps);
      expect(ps, TK_RPAREN, "after the expression");
      return n;
    case TK_LBRACKET: {
      next_token(ps);
      n = new_node(N_LIST, t.line);
      node_list *items = open_list(ps);
      while (ps->current.kind != TK_RBRACKET) {
        node_list_add(items, parse_expression(ps));
        // The loop tests for the bracket after each comma, so a comma before the closing bracket
        // is allowed. Maps and call arguments work the same way.
        if (!accept(ps, TK_COMMA)) break;
      }
      expect(ps, TK_RBRACKET, "at the end of the list");
      close_list(items, n);
      return n;
    }
    case TK_LBRACE: {
      next_token(ps);
      n = new_node(N_MAP, t.line);
      node_list *items = open_list(ps);
      while (ps->current.kind != TK_RBRACE) {
        node *key;
        if (ps->current.kind == TK_NAME) {
          // A bare name is the key's text.
          key = new_node(N_STRING, ps->current.line);
          key->name = ps->current.text;
          next_token(ps);
        } else {
          // A key is a primary expression, not a full one, so a computed key has to stand in
          // parentheses.
          key = parse_primary(ps);
        }
        expect(ps, TK_COLON, "after a key");
        node_list_add(items, key);
        node_list_add(items, parse_expression(ps));
        if (!accept(ps, TK_COMMA)) break;
      }
      expect(ps, TK_RBRACE, "at the end of the map");
      close_list(items, n);
      return n;
    }
    case TK_FN:
      next_token(ps);
      return parse_function(ps, NULL, t.line);
    default: syntax_error(ps, "expected an expression, found %s", token_names[t.kind]);
  }
}

// Takes any number of calls, indexes and fields in a row, each wrapping what came before: in
// f(1)[2].x the field is outermost and the call innermost.
static node *parse_postfix(parser *ps) {
  node *n = parse_primary(ps);
  for (;;) {
    int line = ps->current.line;
    if (accept(ps, TK_LPAREN)) {
      node *call = new_node(N_CALL, line);
      call->a = n;
      node_list *args = open_list(ps);
      while (ps->current.kind != TK_RPAREN) {
        node_list_add(args, parse_expression(ps));
        if (!accept(ps, TK_COMMA)) break;
      }
      expect(ps, TK_RPAREN, "after the arguments");
      close_list(args, call);
      n = call;
    } else if (accept(ps, TK_LBRACKET)) {
      node *index = new_node(N_INDEX, line);
      index->a = n;
      index->b = parse_expression(ps);
      expect(ps, TK_RBRACKET, "after the index");
      n = index;
    } else if (accept(ps, TK_DOT)) {
      node *field = new_node(N_FIELD, line);
      field->a = n;
      field->name = expect_name(ps, "after '.'");
      n = field;
    } else {
      return n;
    }
  }
}

// Looser than calls and indexes but tighter than any binary operator, so -a[0] negates the item
// and -a % b is (-a) % b.
static node *parse_unary(parser *ps) {
  int line = ps->current.line;
  if (accept(ps, TK_MINUS)) {
    node *n = new_node(N_NEGATE, line);
    n->a = parse_unary(ps);
    return n;
  }
  return parse_postfix(ps);
}

static node *binary(token_kind op, node *a, node *b, int line) {
  node *n = new_node(N_BINARY, line);
  n->op = op;
  n->a = a;
  n->b = b;
  return n;
}

// The levels of the binary operators, loosest first: comparisons, sums, products. Each level's operands are of
// the next one, and the operands of the last are unary expressions.
enum { COMPARISON_LEVEL, SUM_LEVEL, PRODUCT_LEVEL, UNARY_LEVEL };

static int binary_level(token_kind kind) {
  switch (kind) {
    case TK_EQ:
    case TK_NE:
    case TK_LT:
    case TK_LE:
    case TK_GT:
    case TK_GE: return COMPARISON_LEVEL;
    case TK_PLUS:
    case TK_MINUS: return SUM_LEVEL;
    case TK_STAR:
    case TK_SLASH:
    case TK_PERCENT: return PRODUCT_LEVEL;
    // Matches no level, so any other token ends the loops in parse_binary.
    default: return -1;
  }
}

// Reads one operand of the next tighter level, then takes operators of its own level as long as
// they follow. In 1 + 2 * 3 the product is read as a single operand of the sum.
static node *parse_binary(parser *ps, int level) {
  if (level == UNARY_LEVEL) return parse_unary(ps);
  node *n = parse_binary(ps, level + 1);
  while (binary_level(ps->current.kind) == level) {
    token_kind op = ps->current.kind;
    int line = ps->current.line;
    next_token(ps);
    // The tree so far becomes the left operand, which makes 7 - 2 - 1 come out as (7 - 2) - 1.
    n = binary(op, n, parse_binary(ps, level + 1), line);
  }
  return n;
}

// Stands above the comparisons, so not a == b means not (a == b).
static node *parse_not(parser *ps) {
  int line = ps->current.line;
  if (accept(ps, TK_NOT)) {
    node *n = new_node(N_NOT, line);
    n->a = parse_not(ps);
    return n;
  }
  return parse_binary(ps, COMPARISON_LEVEL);
}

// The left operand is complete before the node gets it, so a and b and c groups from the left.
// eval decides whether the right side runs.
static node *parse_and(parser *ps) {
  node *n = parse_not(ps);
  while (ps->current.kind == TK_AND) {
    node *and_node = new_node(N_AND, ps->current.line);
    next_token(ps);
    and_node->a = n;
    and_node->b = parse_not(ps);
    n = and_node;
  }
  return n;
}

static int expression_depth;

static node *parse_expression(parser *ps) {
  // Bounds the recursion through nested expressions, lists and functions. An error leaves the
  // counter raised, so run_script sets it to 0 before each parse.
  if (++expression_depth > 200) syntax_error(ps, "expression nested too deeply");
  node *n = parse_and(ps);
  while (ps->current.kind == TK_OR) {
    node *or_node = new_node(N_OR, ps->current.line);
    next_token(ps);
    or_node->a = n;
    or_node->b = parse_and(ps);
    n = or_node;
  }
  expression_depth--;
  return n;
}

static node *parse_block(parser *ps) {
  node *block = new_node(N_BLOCK, ps->current.line);
  expect(ps, TK_LBRACE, "at the start of a block");
  node_list *statements = open_list(ps);
  while (ps->current.kind != TK_RBRACE) {
    // Without this test the end of the source would be reported as a bad expression instead of an
    // open block.
    if (ps->current.kind == TK_EOF) syntax_error(ps, "expected '}' at the end of a block, found end of input");
    node_list_add(statements, parse_statement(ps));
  }
  next_token(ps);
  close_list(statements, block);
  return block;
}

static node *parse_if(parser *ps, int line) {
  node *n = new_node(N_IF, line);
  n->a = parse_expression(ps);
  n->b = parse_block(ps);
  int else_line = ps->current.line;
  // An elif becomes a whole if in the else position, so the evaluator needs no case for it.
  if (accept(ps, TK_ELIF)) n->c = parse_if(ps, else_line);
  else if (accept(ps, TK_ELSE)) n->c = parse_block(ps);
  return n;
}

static node *parse_statement(parser *ps) {
  token t = ps->current;
  node *n;
  switch (t.kind) {
    case TK_LET:
      next_token(ps);
      n = new_node(N_LET, t.line);
      n->name = expect_name(ps, "after 'let'");
      expect(ps, TK_ASSIGN, "after the name");
      n->a = parse_expression(ps);
      expect(ps, TK_SEMICOLON, "after the declaration");
      return n;
    case TK_FN:
      next_token(ps);
      // Telling the two uses of fn apart takes the token after it: a name makes a declaration, and
      // anything else an anonymous function used as a statement.
      if (ps->current.kind == TK_NAME) {
        // A named function is a declaration of its name.
        n = new_node(N_LET, t.line);
        n->name = ps->current.text;
        next_token(ps);
        // The name is no problem for recursion: the body looks it up when it runs, and by then the
        // declaration has defined it.
        n->a = parse_function(ps, n->name, t.line);
        return n;
      }
      n = new_node(N_EXPRESSION, t.line);
      n->a = parse_function(ps, NULL, t.line);
      expect(ps, TK_SEMICOLON, "after the expression");
      return n;
    case TK_IF: next_token(ps); return parse_if(ps, t.line);
    case TK_WHILE:
      next_token(ps);
      n = new_node(N_WHILE, t.line);
      n->a = parse_expression(ps);
      n->b = parse_block(ps);
      return n;
    case TK_FOR:
      next_token(ps);
      n = new_node(N_FOR, t.line);
      n->name = expect_name(ps, "after 'for'");
      expect(ps, TK_IN, "after the loop's name");
      n->a = parse_expression(ps);
      n->b = parse_block(ps);
      return n;
    case TK_RETURN:
      next_token(ps);
      n = new_node(N_RETURN, t.line);
      // A return without a value leaves a at NULL, which exec turns into nil.
      if (ps->current.kind != TK_SEMICOLON) n->a = parse_expression(ps);
      expect(ps, TK_SEMICOLON, "after 'return'");
      return n;
    case TK_BREAK:
    case TK_CONTINUE:
      next_token(ps);
      n = new_node(t.kind == TK_BREAK ? N_BREAK : N_CONTINUE, t.line);
      expect(ps, TK_SEMICOLON, t.kind == TK_BREAK ? "after 'break'" : "after 'continue'");
      return n;
    case TK_THROW:
      next_token(ps);
      n = new_node(N_THROW, t.line);
      n->a = parse_expression(ps);
      expect(ps, TK_SEMICOLON, "after 'throw'");
      return n;
    case TK_TRY:
      next_token(ps);
      n = new_node(N_TRY, t.line);
      n->a = parse_block(ps);
      expect(ps, TK_CATCH, "after the try block");
      n->name = expect_name(ps, "after 'catch'");
      n->b = parse_block(ps);
      return n;
    case TK_LBRACE: return parse_block(ps);
    default: break;
  }
  // An assignment starts like an expression, so the target is read as one, and the token after it
  // decides. By then it is known whether the target is something that can be assigned to.
  node *target = parse_expression(ps);
  token_kind op = ps->current.kind;
  if (op == TK_ASSIGN || op == TK_PLUS_ASSIGN || op == TK_MINUS_ASSIGN || op == TK_STAR_ASSIGN) {
    if (target->kind != N_NAME && target->kind != N_INDEX && target->kind != N_FIELD)
      syntax_error(ps, "cannot assign to this expression");
    next_token(ps);
    n = new_node(N_ASSIGN, t.line);
    n->op = op;
    n->a = target;
    n->b = parse_expression(ps);
  } else {
    n = new_node(N_EXPRESSION, t.line);
    n->a = target;
  }
  expect(ps, TK_SEMICOLON, "after the statement");
  return n;
}

static node *parse_program(parser *ps) {
  node *program = new_node(N_BLOCK, 1);
  // Opened before the first token is read, so an error in that very token finds the list
  // registered and frees it.
  node_list *statements = open_list(ps);
  next_token(ps);
  while (ps->current.kind != TK_EOF) node_list_add(statements, parse_statement(ps));
  close_list(statements, program);
  return program;
}

// ---------------------------------------------------------------------------------------------------------------
// Environments

static void env_define(env_object *e, string_object *name, value v) {
  // Looks in this scope alone, so a let inside a function makes a variable of its own and hides an
  // outer one. Defining a name again overwrites its value, which loops rely on at each turn.
  for (int i = 0; i < e->count; i++)
    if (e->names[i] == name) {
      e->values[i] = v;
      return;
    }
  if (e->count == e->capacity) {
    // Growing moves both arrays, so a pointer from env_find is no longer good after a define in
    // the same scope.
    int capacity = e->capacity != 0 ? e->capacity * 2 : 8;
    e->names = xrealloc(e->names, (size_t)capacity * sizeof(string_object *));
    e->values = xrealloc(e->values, (size_t)capacity * sizeof(value));
    heap_account((size_t)(capacity - e->capacity) * (sizeof(string_object *) + sizeof(value)));
    e->capacity = capacity;
  }
  e->names[e->count] = name;
  e->values[e->count] = v;
  e->count++;
}

// Goes outward from the innermost scope, so inner names hide outer ones. Names compare by address,
// which works because all of them come from intern. The pointer lets an assignment change the
// variable in the scope that owns it.
static value *env_find(env_object *e, const string_object *name) {
  for (; e != NULL; e = e->parent)
    for (int i = e->count - 1; i >= 0; i--)
      if (e->names[i] == name) return &e->values[i];
  return NULL;
}

// ---------------------------------------------------------------------------------------------------------------
// Native functions, sorted by name: a name that no scope defines is looked up here by bisection.

struct native_def {
  const char *name;
  // call_value checks the count against both, so a native may read its first min_args arguments
  // without looking at count.
  int min_args, max_args;
  // args points into the value stack, or at a pair pushed there, so the arguments stay alive while
  // the native allocates.
  value (*function)(value *args, int count, int line);
};

static const native_def *find_native(const char *name);

static value call_value(value callee, value *args, int count, int line);

// ---------------------------------------------------------------------------------------------------------------
// Arithmetic: ints that overflow become big numbers, and big results that fit become ints again.

static value big_arithmetic(token_kind op, value a, value b, int line) {
  bignum x, y, r;
  big_init(&x);
  big_init(&y);
  big_init(&r);
  // For big operands these point into their heap objects. Nothing is allocated on that heap until
  // make_number at the end, when they are no longer needed.
  const bignum *p = as_bignum(a, &x), *q = as_bignum(b, &y);
  switch (op) {
    case TK_PLUS: big_add(&r, p, q); break;
    case TK_MINUS: big_sub(&r, p, q); break;
    case TK_STAR: big_mul(&r, p, q); break;
    case TK_SLASH:
    case TK_PERCENT:
      if (q->sign == 0) {
        // The error leaves by a jump, so the scratch numbers are freed first. r owns nothing at
        // this point.
        big_free(&x);
        big_free(&y);
        runtime_error(line, "division by zero");
      }
      if (op == TK_SLASH) big_divmod(&r, NULL, p, q);
      else big_divmod(NULL, &r, p, q);
      break;
    default: zrt_check_failed(__FILE__, __LINE__, "not an arithmetic operator");
  }
  big_free(&x);
  big_free(&y);
  // Takes over r's limbs and brings small results back to ints: (m + 1) - 1 is an int again when m
  // is the largest one.
  return make_number(&r);
}

static value arithmetic(token_kind op, value a, value b, int line) {
  if (a.type == T_INT && b.type == T_INT) {
    long x = a.as.integer, y = b.as.integer, r;
    switch (op) {
      case TK_PLUS:
        // The builtin reports an overflow instead of letting it happen, since overflow of a long
        // is undefined. The case then leaves the switch, and the sum is worked out anew with big
        // numbers.
        if (!__builtin_add_overflow(x, y, &r)) return make_int(r);
        break;
      case TK_MINUS:
        if (!__builtin_sub_overflow(x, y, &r)) return make_int(r);
        break;
      case TK_STAR:
        if (!__builtin_mul_overflow(x, y, &r)) return make_int(r);
        break;
      case TK_SLASH:
      case TK_PERCENT:
        if (y == 0) runtime_error(line, "division by zero");
        if (x == LONG_MIN && y == -1) break;  // the quotient does not fit
        return make_int(op == TK_SLASH ? x / y : x % y);
      default: break;
    }
  }
  // Reached when an operand is big or when an int result did not fit.
  return big_arithmetic(op, a, b, line);
}

// Copies straight into the new string and then hashes the result. Both operands have to be
// reachable, because the allocation comes before the copying.
static value concatenate(value a, value b) {
  string_object *x = AS_STR(a), *y = AS_STR(b);
  size_t length = (size_t)x->length + (size_t)y->length;
  string_object *s = heap_new(O_STR, sizeof(string_object) + length + 1);
  memcpy(s->text, x->text, (size_t)x->length);
  memcpy(s->text + x->length, y->text, (size_t)y->length);
  s->text[length] = '\0';
  s->length = (int)length;
  s->hash = hash_bytes(s->text, length);
  return make_object(T_STR, s);
}

static value repeat_string(value s, long times, int line) {
  string_object *x = AS_STR(s);
  // Limits the result to a million bytes by dividing, so the product is not formed before it is
  // known to be small. For "value ", of 6 bytes, at most 166666 repeats pass.
  if (times < 0 || (x->length != 0 && times > 1000000 / x->length)) runtime_error(line, "repeat count out of range");
  size_t length = (size_t)x->length * (size_t)times;
  string_object *r = heap_new(O_STR, sizeof(string_object) + length + 1);
  for (long i = 0; i < times; i++) memcpy(r->text + (size_t)i * (size_t)x->length, x->text, (size_t)x->length);
  r->text[length] = '\0';
  r->length = (int)length;
  r->hash = hash_bytes(r->text, length);
  return make_object(T_STR, r);
}

// Picks the operation by the types of the operands. Whatever finds no fitting case breaks out of
// the switch and ends in the one error at the bottom, which names the operator and both types.
static value binary_operation(token_kind op, value a, value b, int line) {
  switch (op) {
    case TK_PLUS:
      if (a.type == T_STR && b.type == T_STR) return concatenate(a, b);
      if (a.type == T_LIST && b.type == T_LIST) {
        // Making the new list may collect, and its items are read from both operands afterwards.
        push(a);
        push(b);
        value r = make_list(AS_LIST(a)->count + AS_LIST(b)->count);
        for (int i = 0; i < AS_LIST(a)->count; i++) list_append(AS_LIST(r), AS_LIST(a)->items[i]);
        for (int i = 0; i < AS_LIST(b)->count; i++) list_append(AS_LIST(r), AS_LIST(b)->items[i]);
        drop(2);
        return r;
      }
      // fall through
    case TK_MINUS:
    case TK_SLASH:
    case TK_PERCENT:
      if (is_number(a) && is_number(b)) return arithmetic(op, a, b, line);
      break;
    case TK_STAR:
      if (is_number(a) && is_number(b)) return arithmetic(op, a, b, line);
      if (a.type == T_STR && b.type == T_INT) return repeat_string(a, b.as.integer, line);
      break;
    case TK_EQ: return make_bool(values_equal(a, b));
    case TK_NE: return make_bool(!values_equal(a, b));
    case TK_LT:
    case TK_LE:
    case TK_GT:
    case TK_GE: {
      int c;
      // Leaves the outer switch, so operands without an order, such as a string and an int, end in
      // the error below.
      if (!order_values(a, b, &c)) break;
      switch (op) {
        case TK_LT: return make_bool(c < 0);
        case TK_LE: return make_bool(c <= 0);
        case TK_GT: return make_bool(c > 0);
        default: return make_bool(c >= 0);
      }
    }
    default: break;
  }
  runtime_error(line, "cannot apply %s to %s and %s", token_names[op], type_name(a), type_name(b));
}

// ---------------------------------------------------------------------------------------------------------------
// Indexing

static long checked_index(value index, long count, int line) {
  if (index.type != T_INT) runtime_error(line, "index must be an int, not %s", type_name(index));
  // A negative index counts from the end: for 4 items -1 becomes 3 and -4 becomes 0, while -5 is
  // still negative and fails. The message shows the index as the script wrote it.
  long i = index.as.integer;
  if (i < 0) i += count;
  if (i < 0 || i >= count) runtime_error(line, "index %ld out of range for %ld items", index.as.integer, count);
  return i;
}

// Reads an item, a single byte of a string as a new string, or a map's value. A key that is not in
// the map gives nil, not an error. The container has to be reachable, as the string case
// allocates.
static value index_value(value container, value index, int line) {
  switch (container.type) {
    case T_LIST: return AS_LIST(container)->items[checked_index(index, AS_LIST(container)->count, line)];
    case T_STR: {
      long i = checked_index(index, AS_STR(container)->length, line);
      return make_string(AS_STR(container)->text + i, 1);
    }
    case T_MAP: {
      if (!valid_key(index)) runtime_error(line, "a map key cannot be %s", type_name(index));
      int found;
      value v = map_get(AS_MAP(container), index, &found);
      return v;
    }
    default: runtime_error(line, "cannot index %s", type_name(container));
  }
}

// Lists are written within their length and do not grow here, while a map takes a new key. Strings
// fall to the error, as nothing may change them.
static void store_index(value container, value index, value v, int line) {
  switch (container.type) {
    case T_LIST: AS_LIST(container)->items[checked_index(index, AS_LIST(container)->count, line)] = v; return;
    case T_MAP:
      if (!valid_key(index)) runtime_error(line, "a map key cannot be %s", type_name(index));
      map_set(AS_MAP(container), index, v);
      return;
    default: runtime_error(line, "cannot store into %s", type_name(container));
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The evaluator

typedef enum { FLOW_NORMAL, FLOW_RETURN, FLOW_BREAK, FLOW_CONTINUE } flow;

// Counts each node evaluated or executed, over all scripts; run_script prints the difference.
static long evaluation_steps;

static value eval(const node *n, env_object *env);
static flow exec(const node *n, env_object *env);

// Scopes come before natives, so a script may use a native's name for its own variable, as the
// variable named values in the roman function does.
static value lookup(const node *n, env_object *env) {
  value *slot = env_find(env, n->name);
  if (slot != NULL) return *slot;
  const native_def *native = find_native(n->name->text);
  if (native == NULL) runtime_error(n->line, "undefined name '%s'", n->name->text);
  value v = {T_NATIVE, {0}};
  v.as.native = native;
  return v;
}

// Cheap enough for each evaluation: it ties the tree to the scope running now, so each call of
// counter yields a function with an n of its own.
static value make_function(const node *n, env_object *env) {
  function_object *f = heap_new(O_FUNC, sizeof(function_object));
  f->declaration = n;
  f->closure = env;
  f->name = n->name;
  return make_object(T_FUNC, f);
}

static value eval_call(const node *n, env_object *env) {
  // The callee goes to base and the arguments right behind it, so the callee gets its arguments as
  // an array in place. They stay protected until the call is over.
  int base = value_count;
  push(eval(n->a, env));
  for (int i = 0; i < n->count; i++) push(eval(n->items[i], env));
  value result = call_value(value_stack[base], &value_stack[base + 1], n->count, n->line);
  // Drops callee and arguments at once. The result is protected by nothing from here on.
  value_count = base;
  return result;
}

// Answers the value of a tree. The result may be a fresh object that nothing refers to, so a
// caller that evaluates or allocates something else first has to push it.
static value eval(const node *n, env_object *env) {
  evaluation_steps++;
  switch (n->kind) {
    case N_INT: return make_int(n->integer);
    // Read from its text at each evaluation, because the tree stores no bignum. Texts that were
    // merely long or exactly LONG_MAX come out as ints.
    case N_BIG: {
      bignum b;
      big_init(&b);
      size_t skip;
      unsigned base = literal_base(n->name->text, &skip);
      big_read_base(&b, n->name->text + skip, (size_t)n->name->length - skip, base);
      return make_number(&b);
    }
    // The same string object at each evaluation, which is possible because strings do not change.
    case N_STRING: return make_object(T_STR, n->name);
    case N_NIL: return NIL;
    case N_TRUE: return make_bool(1);
    case N_FALSE: return make_bool(0);
    case N_NAME: return lookup(n, env);
    case N_LIST: {
      value list = make_list(n->count);
      // The list is on the stack while its elements are evaluated, since any of them may run a
      // function and collect.
      push(list);
      for (int i = 0; i < n->count; i++) {
        value item = eval(n->items[i], env);
        list_append(AS_LIST(list), item);
      }
      return pop();
    }
    case N_MAP: {
      value map = make_map();
      push(map);
      for (int i = 0; i + 1 < n->count; i += 2) {
        // Keeps the key alive while its value is evaluated. When the map has a key twice, the
        // later value wins in the place of the earlier one.
        push(eval(n->items[i], env));
        value v = eval(n->items[i + 1], env);
        value key = pop();
        if (!valid_key(key)) runtime_error(n->line, "a map key cannot be %s", type_name(key));
        map_set(AS_MAP(map), key, v);
      }
      return pop();
    }
    case N_FUNC: return make_function(n, env);
    case N_INDEX: {
      push(eval(n->a, env));
      value index = eval(n->b, env);
      value container = pop();
      // Both are pushed for the access itself, which allocates when a string is indexed.
      push(container);
      push(index);
      value v = index_value(container, index, n->line);
      drop(2);
      return v;
    }
    case N_FIELD: {
      value container = eval(n->a, env);
      if (container.type != T_MAP)
        runtime_error(n->line, "cannot take field '%s' of %s", n->name->text, type_name(container));
      int found;
      // The name in the tree is already a string object, so m.name is a plain lookup and m["name"]
      // finds the same entry. An absent field is nil.
      return map_get(AS_MAP(container), make_object(T_STR, n->name), &found);
    }
    case N_CALL: return eval_call(n, env);
    case N_NEGATE: {
      value v = eval(n->a, env);
      if (!is_number(v)) runtime_error(n->line, "cannot negate %s", type_name(v));
      push(v);
      // Worked out as 0 - v, so the negative of the smallest int overflows into a big number like
      // any other subtraction.
      value r = arithmetic(TK_MINUS, make_int(0), v, n->line);
      drop(1);
      return r;
    }
    case N_NOT: return make_bool(!truthy(eval(n->a, env)));
    case N_AND: {
      value left = eval(n->a, env);
      // Answers the deciding operand itself and not a bool: 1 and 2 is 2, and nil or "default" is
      // "default". The right side does not run when the left one decides. left needs no
      // protection, as it is dropped before the right side runs.
      return truthy(left) ? eval(n->b, env) : left;
    }
    case N_OR: {
      value left = eval(n->a, env);
      return truthy(left) ? left : eval(n->b, env);
    }
    case N_BINARY: {
      push(eval(n->a, env));
      push(eval(n->b, env));
      // Reads the operands from the stack, where they remain during the operation.
      value r = binary_operation(n->op, value_stack[value_count - 2], value_stack[value_count - 1], n->line);
      drop(2);
      return r;
    }
    default: runtime_error(n->line, "a statement where a value was expected");
  }
}

// The default stands for TK_STAR_ASSIGN, so callers must have dealt with plain assignment.
static token_kind assignment_operator(token_kind op) {
  switch (op) {
    case TK_PLUS_ASSIGN: return TK_PLUS;
    case TK_MINUS_ASSIGN: return TK_MINUS;
    default: return TK_STAR;
  }
}

static void exec_assign(const node *n, env_object *env) {
  const node *target = n->a;
  if (target->kind == N_NAME) {
    // Looked up before the right side runs, so an undeclared name fails without any effect of that
    // side.
    value *slot = env_find(env, target->name);
    if (slot == NULL) runtime_error(n->line, "assignment to undeclared name '%s'", target->name->text);
    value v = eval(n->b, env);
    // The evaluation may have made the variable's scope grow: find the slot again.
    slot = env_find(env, target->name);
    if (n->op != TK_ASSIGN) {
      push(v);
      v = binary_operation(assignment_operator(n->op), *slot, v, n->line);
      drop(1);
      slot = env_find(env, target->name);
    }
    *slot = v;
    return;
  }
  // Container, index and new value sit on the stack in this order until the store is done. The
  // target is evaluated once, also for += and the like, so a call inside it runs once.
  int base = value_count;
  push(eval(target->a, env));
  if (target->kind == N_INDEX) push(eval(target->b, env));
  else push(make_object(T_STR, target->name));
  push(eval(n->b, env));
  value container = value_stack[base], index = value_stack[base + 1];
  value v = value_stack[base + 2];
  if (n->op != TK_ASSIGN) {
    value old = index_value(container, index, n->line);
    v = binary_operation(assignment_operator(n->op), old, v, n->line);
    value_stack[base + 2] = v;
  }
  store_index(container, index, v, n->line);
  value_count = base;
}

// A for loop walks a list by position (seeing items added while it runs), a map's keys as they were when it
// started, a string's characters, or the numbers from 0 below an int.
static flow exec_for(const node *n, env_object *env) {
  int base = value_count;
  value subject = eval(n->a, env);
  push(subject);
  if (subject.type == T_MAP) {
    map_object *m = AS_MAP(subject);
    // The keys are copied first, so the body may add or remove entries without disturbing the
    // walk. The copy is on the stack, as only this loop refers to it.
    value keys = make_list(m->count);
    push(keys);
    for (int i = 0; i < m->used; i++)
      if (m->entries[i].key.type != T_NIL) list_append(AS_LIST(keys), m->entries[i].key);
    subject = keys;
  }
  // Stays 0 for the other types, which the next test either refuses or lets through to be walked
  // by their own length.
  long count = subject.type == T_INT ? subject.as.integer : 0;
  if (subject.type != T_INT && subject.type != T_LIST && subject.type != T_STR)
    runtime_error(n->line, "cannot loop over %s", type_name(subject));
  flow result = FLOW_NORMAL;
  for (long i = 0;; i++) {
    value item;
    if (subject.type == T_LIST) {
      // The count is read anew each turn, so items added by the body are visited and removed ones
      // are not read.
      if (i >= AS_LIST(subject)->count) break;
      item = AS_LIST(subject)->items[i];
    } else if (subject.type == T_STR) {
      if (i >= AS_STR(subject)->length) break;
      item = make_string(AS_STR(subject)->text + i, 1);
    } else {
      if (i >= count) break;
      item = make_int(i);
    }
    // The loop's name belongs to the surrounding scope, as blocks have none of their own. Five
    // functions made in such a loop share one i: after the loop it is 4, and each of them adds 4.
    env_define(env, n->name, item);
    // A continue in the body has already ended the body's block, so it needs no case here and the
    // loop goes on.
    flow f = exec(n->b, env);
    if (f == FLOW_BREAK) break;
    if (f == FLOW_RETURN) {
      // A return is passed on, so that the enclosing call ends too, while break is used up here.
      result = f;
      break;
    }
  }
  // Also drops the copied keys when there are any.
  value_count = base;
  return result;
}

// A try block runs under a handler of its own; an error anywhere below it (in any call) comes back here with the
// value stack, the frames and the depth of calls as they were.
static flow exec_try(const node *n, env_object *env) {
  handler h;
  open_handler(&h);
  // Answers 0 when the handler is set up and 1 when an error jumps back. n, env and h are not
  // changed in between, so they keep their values across the jump.
  if (setjmp(h.jump) == 0) {
    flow f = exec(n->a, env);
    // Reached for return, break and continue as well, since these travel as results and not as
    // jumps. Without it the chain would point into a stack frame that is gone.
    handlers = h.outer;
    return f;
  }
  // Taken off before the catch block runs, so an error thrown there goes to the next handler out.
  handlers = h.outer;
  value error = thrown;
  // Clears the root so a caught error does not live on. Defining the name allocates nothing on the
  // collected heap, so error is held by the scope in time.
  thrown = NIL;
  env_define(env, n->name, error);
  return exec(n->b, env);
}

// Runs a statement and says how it ended. Anything but FLOW_NORMAL stops the blocks around it,
// until a loop takes a break or continue, or a call takes a return.
static flow exec(const node *n, env_object *env) {
  evaluation_steps++;
  switch (n->kind) {
    case N_BLOCK:
      for (int i = 0; i < n->count; i++) {
        flow f = exec(n->items[i], env);
        if (f != FLOW_NORMAL) return f;
      }
      return FLOW_NORMAL;
    case N_LET: {
      value v = eval(n->a, env);
      // Defined after the value is ready, so let x = x + 1 in a function reads the outer x.
      env_define(env, n->name, v);
      return FLOW_NORMAL;
    }
    case N_ASSIGN: exec_assign(n, env); return FLOW_NORMAL;
    case N_EXPRESSION: eval(n->a, env); return FLOW_NORMAL;
    case N_IF:
      if (truthy(eval(n->a, env))) return exec(n->b, env);
      return n->c != NULL ? exec(n->c, env) : FLOW_NORMAL;
    case N_WHILE:
      while (truthy(eval(n->a, env))) {
        flow f = exec(n->b, env);
        if (f == FLOW_BREAK) break;
        if (f == FLOW_RETURN) return f;
      }
      return FLOW_NORMAL;
    case N_FOR: return exec_for(n, env);
    case N_RETURN:
      // The value travels in a root of the collector while the flow result unwinds the blocks, and
      // call_function picks it up.
      returned = n->a != NULL ? eval(n->a, env) : NIL;
      return FLOW_RETURN;
    case N_BREAK: return FLOW_BREAK;
    case N_CONTINUE: return FLOW_CONTINUE;
    case N_THROW: throw_value(eval(n->a, env));
    case N_TRY: return exec_try(n, env);
    // An expression node in statement position is evaluated for its effects.
    default: eval(n, env); return FLOW_NORMAL;
  }
}

// Runs the body in a new scope whose parent is the scope the function was made in, not the
// caller's. This is what makes closures work.
static value call_function(function_object *f, value *args, int count, int line) {
  const node *declaration = f->declaration;
  if (count != declaration->param_count)
    runtime_error(line, "%s takes %d arguments, not %d", f->name->text, declaration->param_count, count);
  // Turns endless recursion into a script error before the C stack or frames runs out. The error
  // restores call_depth through the handler.
  if (call_depth >= CALL_DEPTH_LIMIT || frame_count == FRAME_STACK_SIZE) runtime_error(line, "calls nested too deeply");
  // May collect; f and args are held by the value stack, or by sort_comparator during a sort.
  env_object *env = make_env(f->closure);
  // Registered at once, as nothing else refers to the new scope until a function is made in it.
  frames[frame_count++] = env;
  for (int i = 0; i < count; i++) env_define(env, declaration->params[i], args[i]);
  call_depth++;
  returned = NIL;
  flow result = exec(declaration->a, env);
  // A body that ends without a return gives nil; so does a break or continue that reaches this
  // far.
  value v = result == FLOW_RETURN ? returned : NIL;
  // Otherwise the last result of a call would stay alive as a root.
  returned = NIL;
  call_depth--;
  frame_count--;
  return v;
}

// The one way into functions, both for calls in a script and for the comparison of a sort. A
// native gets its argument count checked here, a script function in call_function.
static value call_value(value callee, value *args, int count, int line) {
  if (callee.type == T_FUNC) return call_function(AS_FUNC(callee), args, count, line);
  if (callee.type == T_NATIVE) {
    const native_def *native = callee.as.native;
    if (count < native->min_args || count > native->max_args) {
      if (native->min_args == native->max_args)
        runtime_error(line, "%s takes %d arguments, not %d", native->name, native->min_args, count);
      runtime_error(line, "%s takes %d to %d arguments, not %d", native->name, native->min_args, native->max_args,
                    count);
    }
    return native->function(args, count, line);
  }
  runtime_error(line, "cannot call %s", type_name(callee));
}

// ---------------------------------------------------------------------------------------------------------------
// JSON: objects become maps (their keys in the order written), arrays lists, integers ints or big numbers.

typedef struct {
  const char *text;
  // at is the position of the next byte. Reading goes by length and not by a closing zero.
  size_t length, at;
  // Levels open now; json_value raises and lowers it.
  int depth;
  int line;  // of the script's call
} json_reader;

static _Noreturn void json_error(json_reader *r, const char *what) {
  int line = 1, column = 1;
  // Counts lines and columns, both from 1, only when an error needs them. The column counts bytes.
  for (size_t i = 0; i < r->at && i < r->length; i++) {
    if (r->text[i] == '\n') {
      line++;
      column = 1;
    } else {
      column++;
    }
  }
  runtime_error(r->line, "json: %d:%d: %s", line, column, what);
}

static void json_skip_space(json_reader *r) {
  while (r->at < r->length && strchr(" \t\r\n", r->text[r->at]) != NULL && r->text[r->at] != '\0') r->at++;
}

// Skips blanks and answers the next byte without taking it, or -1 at the end. The byte is
// unsigned, so no value of it can be mistaken for the end.
static int json_peek(json_reader *r) {
  json_skip_space(r);
  return r->at < r->length ? (unsigned char)r->text[r->at] : -1;
}

static void json_expect_word(json_reader *r, const char *word) {
  size_t n = strlen(word);
  // Compares what is left first, so memcmp does not read past the text.
  if (r->length - r->at < n || memcmp(r->text + r->at, word, n) != 0) json_error(r, "unknown word");
  r->at += n;
}

static unsigned long json_hex4(json_reader *r) {
  if (r->length - r->at < 4) json_error(r, "short \\u escape");
  unsigned long code = 0;
  for (int i = 0; i < 4; i++) {
    // hex_value accepts digits of either case; four of them make a number up to 0xffff.
    int d = hex_value(r->text[r->at + (size_t)i]);
    if (d < 0) json_error(r, "bad \\u escape");
    code = code * 16 + (unsigned long)d;
  }
  r->at += 4;
  return code;
}

// The text of one string at a time: an error may leave in the middle of it.
static text_buffer json_text;

static value json_string(json_reader *r) {
  text_buffer *b = &json_text;
  buffer_clear(b);
  r->at++;
  for (;;) {
    // Checked before each byte, since the string may end the text without its quote.
    if (r->at >= r->length) json_error(r, "unterminated string");
    unsigned char c = (unsigned char)r->text[r->at++];
    if (c == '"') break;
    if (c < 0x20) json_error(r, "control character in a string");
    if (c != '\\') {
      buffer_addc(b, (char)c);
      continue;
    }
    if (r->at >= r->length) json_error(r, "unterminated escape");
    char e = r->text[r->at++];
    // Two texts read in parallel: the letter found at a position in the first stands for the
    // character at that position in the second.
    static const char escapes[] = "\"\\/bfnrt", replacements[] = "\"\\/\b\f\n\r\t";
    const char *simple = strchr(escapes, e);
    // strchr also finds the closing zero of escapes, so a zero byte after the backslash has to be
    // ruled out.
    if (e != '\0' && simple != NULL) {
      buffer_addc(b, replacements[simple - escapes]);
    } else if (e == 'u') {
      unsigned long code = json_hex4(r);
      if (code >= 0xd800 && code < 0xdc00) {
        // A high surrogate takes the low one after it.
        if (r->length - r->at < 6 || r->text[r->at] != '\\' || r->text[r->at + 1] != 'u')
          json_error(r, "lone surrogate");
        r->at += 2;
        unsigned long low = json_hex4(r);
        if (low < 0xdc00 || low >= 0xe000) json_error(r, "bad low surrogate");
        // Joins the pair: each half carries ten bits. For d83d and de00 this is 0x10000 + 0xf400 +
        // 0x200 = 0x1f600.
        code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
      }
      encode_utf8(b, code);
    } else {
      json_error(r, "unknown escape");
    }
  }
  // The text has been copied into the buffer, so a collection here does not matter to it.
  return make_string(b->text != NULL ? b->text : "", b->length);
}

static value json_number(json_reader *r) {
  size_t start = r->at;
  if (r->text[r->at] == '-') r->at++;
  if (r->at >= r->length || !isdigit((unsigned char)r->text[r->at])) json_error(r, "digits expected");
  // A 0 may stand alone but not before more digits, as JSON demands.
  if (r->text[r->at] == '0' && r->at + 1 < r->length && isdigit((unsigned char)r->text[r->at + 1]))
    json_error(r, "leading zero");
  while (r->at < r->length && isdigit((unsigned char)r->text[r->at])) r->at++;
  // A fraction or exponent gets a message of its own, since it is valid JSON that this language
  // has no number for.
  if (r->at < r->length && strchr(".eE", r->text[r->at]) != NULL && r->text[r->at] != '\0')
    json_error(r, "only integers are read");
  bignum n;
  big_init(&n);
  // The loops above let through nothing but an optional minus sign and digits, so the result needs
  // no check. -0 comes out as 0.
  big_read(&n, r->text + start, r->at - start);
  return make_number(&n);
}

static value json_value(json_reader *r);

static value json_array(json_reader *r) {
  r->at++;
  value list = make_list(4);
  // The list is reachable while its items are read, each of which may allocate.
  push(list);
  if (json_peek(r) == ']') {
    r->at++;
    return pop();
  }
  for (;;) {
    value item = json_value(r);
    list_append(AS_LIST(list), item);
    int c = json_peek(r);
    // Steps over the bracket or comma. For another byte the error then points just behind it.
    r->at++;
    if (c == ']') break;
    if (c != ',') json_error(r, "expected ',' or ']'");
  }
  return pop();
}

static value json_object(json_reader *r) {
  r->at++;
  value map = make_map();
  push(map);
  if (json_peek(r) == '}') {
    r->at++;
    return pop();
  }
  for (;;) {
    // After a comma a key has to follow, so a comma before the closing brace is an error here,
    // unlike in the scripts' own maps.
    if (json_peek(r) != '"') json_error(r, "expected a key");
    // The key waits on the stack below whatever its value pushes, and is popped after it. A key
    // given twice keeps its first place and its last value.
    push(json_string(r));
    if (json_peek(r) != ':') json_error(r, "expected ':'");
    r->at++;
    value v = json_value(r);
    value key = pop();
    map_set(AS_MAP(map), key, v);
    int c = json_peek(r);
    r->at++;
    if (c == '}') break;
    if (c != ',') json_error(r, "expected ',' or '}'");
  }
  return pop();
}

static value json_value(json_reader *r) {
  // Bounds the recursion: 100 brackets may be open, and the 101st fails. An error drops the whole
  // reader, so depth is not put back.
  if (++r->depth > 100) json_error(r, "nested too deeply");
  value v;
  switch (json_peek(r)) {
    case '{': v = json_object(r); break;
    case '[': v = json_array(r); break;
    case '"': v = json_string(r); break;
    case 't': json_expect_word(r, "true"); v = make_bool(1); break;
    case 'f': json_expect_word(r, "false"); v = make_bool(0); break;
    case 'n': json_expect_word(r, "null"); v = NIL; break;
    case -1: json_error(r, "unexpected end");
    default:
      if (r->text[r->at] == '-' || isdigit((unsigned char)r->text[r->at])) {
        v = json_number(r);
        break;
      }
      json_error(r, "unexpected character");
  }
  r->depth--;
  return v;
}

static value json_read(const string_object *s, int line) {
  json_reader r = {s->text, (size_t)s->length, 0, 0, line};
  value v = json_value(&r);
  // One value has to make up the whole text, apart from blanks around it.
  if (json_peek(&r) != -1) json_error(&r, "text after the value");
  return v;
}

static void json_indent(text_buffer *out, int indent, int depth) {
  // Without an indent no newline is written at all, which gives the compact form.
  if (indent <= 0) return;
  buffer_addc(out, '\n');
  for (int i = 0; i < indent * depth; i++) buffer_addc(out, ' ');
}

static int compare_entry_keys(const void *a, const void *b) {
  // The sorted array holds pointers to entries, so qsort passes pointers to those pointers.
  const map_entry *x = *(const map_entry *const *)a, *y = *(const map_entry *const *)b;
  return compare_strings(AS_STR(x->key), AS_STR(y->key));
}

// Whether the value can be written, checked before anything is: the writer itself then never fails.
static void json_check(value v, int depth, int line) {
  // A list or map that contains itself is refused here too, as its depth has no end.
  if (depth > 100) runtime_error(line, "json: nested too deeply to write");
  switch (v.type) {
    case T_NIL:
    case T_BOOL:
    case T_INT:
    case T_BIG:
    case T_STR: return;
    case T_LIST:
      for (int i = 0; i < AS_LIST(v)->count; i++) json_check(AS_LIST(v)->items[i], depth + 1, line);
      return;
    case T_MAP: {
      map_object *m = AS_MAP(v);
      for (int i = 0; i < m->used; i++) {
        if (m->entries[i].key.type == T_NIL) continue;
        if (m->entries[i].key.type != T_STR)
          runtime_error(line, "json: a key must be a string, not %s", type_name(m->entries[i].key));
        json_check(m->entries[i].value, depth + 1, line);
      }
      return;
    }
    default: runtime_error(line, "json: cannot write %s", type_name(v));
  }
}

// Must follow a json_check of the same value. It has no way to report an error, and it allocates
// only ordinary memory, so the value needs no further protection while it is written.
static void json_write(text_buffer *out, value v, int indent, int sorted, int depth) {
  switch (v.type) {
    case T_NIL: buffer_adds(out, "null"); break;
    case T_BOOL: buffer_adds(out, v.as.boolean ? "true" : "false"); break;
    case T_INT:
    // Numbers look the same in JSON and in the scripts' own output.
    case T_BIG: write_value(out, v, 0, 0); break;
    case T_STR: {
      const string_object *s = AS_STR(v);
      buffer_addc(out, '"');
      for (int i = 0; i < s->length; i++) {
        unsigned char c = (unsigned char)s->text[i];
        if (c == '"' || c == '\\') {
          buffer_addc(out, '\\');
          buffer_addc(out, (char)c);
        } else if (c == '\n') {
          buffer_adds(out, "\\n");
        } else if (c == '\t') {
          buffer_adds(out, "\\t");
        } else if (c < 0x20) {
          buffer_printf(out, "\\u%04x", c);
        } else {
          buffer_addc(out, (char)c);
        }
      }
      buffer_addc(out, '"');
      break;
    }
    case T_LIST: {
      list_object *l = AS_LIST(v);
      buffer_addc(out, '[');
      for (int i = 0; i < l->count; i++) {
        if (i > 0) buffer_addc(out, ',');
        json_indent(out, indent, depth + 1);
        json_write(out, l->items[i], indent, sorted, depth + 1);
      }
      if (l->count > 0) json_indent(out, indent, depth);
      buffer_addc(out, ']');
      break;
    }
    case T_MAP: {
      map_object *m = AS_MAP(v);
      // Pointers and not copies, since sorting must not change the map's own order. The extra
      // place keeps the request above zero for an empty map.
      const map_entry **entries = xmalloc((size_t)(m->count + 1) * sizeof(map_entry *));
      int count = 0;
      for (int i = 0; i < m->used; i++)
        if (m->entries[i].key.type != T_NIL) entries[count++] = &m->entries[i];
      // Compares keys as strings, which json_check has made sure they are.
      if (sorted) qsort(entries, (size_t)count, sizeof entries[0], compare_entry_keys);
      buffer_addc(out, '{');
      for (int i = 0; i < count; i++) {
        if (i > 0) buffer_addc(out, ',');
        json_indent(out, indent, depth + 1);
        json_write(out, entries[i]->key, indent, sorted, depth + 1);
        buffer_adds(out, indent > 0 ? ": " : ":");
        json_write(out, entries[i]->value, indent, sorted, depth + 1);
      }
      if (count > 0) json_indent(out, indent, depth);
      buffer_addc(out, '}');
      free(entries);
      break;
    }
    default: zrt_check_failed(__FILE__, __LINE__, "json_check let an unwritable value through");
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The scripts' output: whole lines go to the console and into a digest of everything printed.

static text_buffer output_line;
static uint64_t output_digest = ZRT_DIGEST_START;
static long output_lines;

// Collects text until a newline completes a line, so the digest and the count depend on what was
// printed and not on the pieces it came in. Text without a newline waits in output_line.
static void output_text(const char *text, size_t length) {
  for (size_t i = 0; i < length; i++) {
    buffer_addc(&output_line, text[i]);
    if (text[i] == '\n') {
      zrt_write(ZRT_STDOUT, output_line.text, output_line.length);
      for (size_t k = 0; k < output_line.length; k++)
        output_digest = zrt_digest(output_digest, (unsigned char)output_line.text[k]);
      output_lines++;
      buffer_clear(&output_line);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The native functions

static text_buffer native_text;

// Raises an error that names the function and the argument, counted from 1, unless the type is the
// wanted one.
static void want(value v, value_type type, const char *function, int position, int line) {
  if (v.type != type)
    runtime_error(line, "%s: argument %d must be %s, not %s", function, position, type_names[type], type_name(v));
}

// Makes a string of what a native has gathered in native_text. The natives share this one buffer,
// so a native must not run script code between filling it and reading it.
static value text_value(void) {
  return make_string(native_text.text != NULL ? native_text.text : "", native_text.length);
}

static value native_abs(value *args, int count, int line) {
  (void)count;
  // Called only to raise its error: a value that is no number is not a T_INT either. The other
  // natives that take numbers of any size do the same.
  if (!is_number(args[0])) want(args[0], T_INT, "abs", 1, line);
  int c = compare_numbers(args[0], make_int(0));
  // Through arithmetic, so the smallest int gives a big number.
  return c < 0 ? arithmetic(TK_MINUS, make_int(0), args[0], line) : args[0];
}

static value native_assert(value *args, int count, int line) {
  if (truthy(args[0])) return NIL;
  buffer_clear(&native_text);
  // The message may be any value. It is gathered only when the assertion fails.
  if (count > 1) write_value(&native_text, args[1], 0, 0);
  runtime_error(line, "assertion failed%s%s", count > 1 ? ": " : "", count > 1 ? native_text.text : "");
}

static value native_big(value *args, int count, int line) {
  (void)count;
  // A number is answered as it is, so big(12) is still a plain int; values of this size have one
  // form.
  if (is_number(args[0])) return args[0];
  want(args[0], T_STR, "big", 1, line);
  bignum n;
  big_init(&n);
  if (!big_read(&n, AS_STR(args[0])->text, (size_t)AS_STR(args[0])->length)) {
    big_free(&n);
    runtime_error(line, "big: not a number: \"%s\"", AS_STR(args[0])->text);
  }
  return make_number(&n);
}

// The comparison functions of the C library take no extra argument, so the line for their errors
// is passed in this static.
static int search_line;

// The library has no way to hear that two items have no order, so the error jumps straight out of
// its search or sort.
static int compare_for_search(const void *a, const void *b) {
  int c;
  if (!order_values(*(const value *)a, *(const value *)b, &c))
    runtime_error(search_line, "cannot order %s and %s", type_name(*(const value *)a), type_name(*(const value *)b));
  return c;
}

// The list has to be in the natural order already. Among equal items the library may answer any
// one of them, and -1 means that none was found.
static value native_bsearch(value *args, int count, int line) {
  (void)count;
  want(args[0], T_LIST, "bsearch", 1, line);
  list_object *l = AS_LIST(args[0]);
  search_line = line;
  const value *at = bsearch(&args[1], l->items, (size_t)l->count, sizeof(value), compare_for_search);
  return make_int(at != NULL ? at - l->items : -1);
}

static value native_chr(value *args, int count, int line) {
  (void)count;
  want(args[0], T_INT, "chr", 1, line);
  if (args[0].as.integer < 0 || args[0].as.integer > 255)
    runtime_error(line, "chr: %ld is no byte", args[0].as.integer);
  char c = (char)args[0].as.integer;
  return make_string(&c, 1);
}

static value native_del(value *args, int count, int line) {
  (void)count;
  want(args[0], T_MAP, "del", 1, line);
  // A value that cannot be a key is simply not there, so this answers false instead of an error.
  if (!valid_key(args[1])) return make_bool(0);
  return make_bool(map_remove(AS_MAP(args[0]), args[1]));
}

static value native_digits(value *args, int count, int line) {
  (void)count;
  if (!is_number(args[0])) want(args[0], T_INT, "digits", 1, line);
  buffer_clear(&native_text);
  write_value(&native_text, args[0], 0, 0);
  // The minus sign is in the text but does not count: -42 has three characters and two digits.
  return make_int((long)native_text.length - (native_text.text[0] == '-'));
}

static value native_find(value *args, int count, int line) {
  (void)count;
  want(args[0], T_STR, "find", 1, line);
  want(args[1], T_STR, "find", 2, line);
  const char *at = strstr(AS_STR(args[0])->text, AS_STR(args[1])->text);
  // The position in bytes, or -1.
  return make_int(at != NULL ? at - AS_STR(args[0])->text : -1);
}

// format(text, values...): %d, %x, %s and %v (any value, strings quoted) with the flags '-' and '0' and a width.
static value native_format(value *args, int count, int line) {
  want(args[0], T_STR, "format", 1, line);
  const char *p = AS_STR(args[0])->text;
  // Owned by this call, so it is freed before each of the errors below, which leave by a jump.
  text_buffer piece = {0};
  buffer_clear(&native_text);
  int next = 1;
  while (*p != '\0') {
    if (*p != '%') {
      buffer_addc(&native_text, *p++);
      continue;
    }
    p++;
    if (*p == '%') {
      buffer_addc(&native_text, *p++);
      continue;
    }
    // Holds a format for snprintf that grows to the flags, a star for the width and the
    // conversion. At most three flags are taken, so 16 bytes are enough.
    char spec[16] = "%";
    size_t s = 1;
    while ((*p == '-' || *p == '0') && s < 4) spec[s++] = *p++;
    int width = 0;
    while (isdigit((unsigned char)*p)) width = width * 10 + (*p++ - '0');
    if (width > 200) width = 200;
    // A text that ends after the percent sign gets '?', which no conversion matches and so ends in
    // the error below.
    char conversion = *p != '\0' ? *p++ : '?';
    if (strchr("dsxv", conversion) == NULL || conversion == '\0') {
      buffer_free(&piece);
      runtime_error(line, "format: unknown conversion '%c'", conversion);
    }
    if (next >= count) {
      buffer_free(&piece);
      runtime_error(line, "format: too few values");
    }
    value v = args[next++];
    spec[s] = '\0';
    char tail[8];
    // The value is a long, so an l is put in. For %05d the flag 0 and the width 5 give the format
    // "%0*ld", which writes 42 as 00042.
    if ((conversion == 'd' || conversion == 'x') && v.type == T_INT) {
      snprintf(tail, sizeof tail, "*l%c", conversion);
      strcat(spec, tail);
      buffer_printf(&native_text, spec, width, v.as.integer);
    } else {
      if (conversion == 'x') {
        buffer_free(&piece);
        runtime_error(line, "format: %%x takes an int, not %s", type_name(v));
      }
      // Everything else is shown as text in the width; zeros pad numbers only.
      buffer_clear(&piece);
      write_value(&piece, v, conversion == 'v', 0);
      char *zero = strchr(spec, '0');
      if (zero != NULL) *zero = '-';
      strcat(spec, "*s");
      buffer_printf(&native_text, spec, width, piece.text != NULL ? piece.text : "");
    }
  }
  buffer_free(&piece);
  // Values nobody asked for are an error, like too few of them.
  if (next != count) runtime_error(line, "format: %d values left over", count - next);
  return text_value();
}

static value native_gc(value *args, int count, int line) {
  (void)args;
  (void)count;
  (void)line;
  long before = heap_counts.objects_freed;
  // Collects whatever the byte count says and answers how many objects that freed.
  collect_garbage();
  return make_int(heap_counts.objects_freed - before);
}

static value native_gcd(value *args, int count, int line) {
  (void)count;
  if (!is_number(args[0])) want(args[0], T_INT, "gcd", 1, line);
  if (!is_number(args[1])) want(args[1], T_INT, "gcd", 2, line);
  bignum x, y, r;
  big_init(&x);
  big_init(&y);
  big_init(&r);
  // The scratch numbers are used only for int arguments and stay empty otherwise, so freeing both
  // afterwards is right in either case.
  big_gcd(&r, as_bignum(args[0], &x), as_bignum(args[1], &y));
  big_free(&x);
  big_free(&y);
  return make_number(&r);
}

static value native_has(value *args, int count, int line) {
  (void)count;
  if (args[0].type == T_LIST) {
    // In a list this looks for an equal item, one by one; in a map it looks for the key.
    for (int i = 0; i < AS_LIST(args[0])->count; i++)
      if (values_equal(AS_LIST(args[0])->items[i], args[1])) return make_bool(1);
    return make_bool(0);
  }
  want(args[0], T_MAP, "has", 1, line);
  if (!valid_key(args[1])) return make_bool(0);
  int found;
  map_get(AS_MAP(args[0]), args[1], &found);
  return make_bool(found);
}

static value native_hash(value *args, int count, int line) {
  (void)count;
  want(args[0], T_STR, "hash", 1, line);
  return make_int((long)AS_STR(args[0])->hash);
}

// Numbers pass through; text is read in base 10 or in the base given. Text that is not wholly a
// number gives nil and not an error, so that a script can test for it.
static value native_int(value *args, int count, int line) {
  if (is_number(args[0])) return args[0];
  want(args[0], T_STR, "int", 1, line);
  long base = 10;
  if (count > 1) {
    want(args[1], T_INT, "int", 2, line);
    base = args[1].as.integer;
    if (base < 2 || base > 36) runtime_error(line, "int: base %ld out of range", base);
  }
  const string_object *s = AS_STR(args[0]);
  char *end;
  long v = strtol(s->text, &end, (int)base);
  if (end == s->text || *end != '\0') return NIL;
  // Either limit may be the true value or the sign of an overflow. Both take the long way, and
  // make_number brings a true limit back as an int.
  if (v != LONG_MAX && v != LONG_MIN) return make_int(v);
  // A clamped answer: the digits strtol took, without the blanks, the sign and a 0x before them, as a big number.
  const char *digits = s->text;
  while (isspace((unsigned char)*digits)) digits++;
  int negative = *digits == '-';
  if (*digits == '-' || *digits == '+') digits++;
  // strtol accepts 0x before digits of base 16, but big_read_base does not know it.
  if (base == 16 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X') && digit_value(digits[2]) < 16)
    digits += 2;
  bignum n;
  big_init(&n);
  // Takes the digits up to the place where strtol stopped, as a positive number; the sign is put
  // on after.
  if (!big_read_base(&n, digits, (size_t)(end - digits), (unsigned)base)) {
    big_free(&n);
    return NIL;
  }
  if (negative && n.sign != 0) n.sign = -1;
  return make_number(&n);
}

static value native_isqrt(value *args, int count, int line) {
  (void)count;
  if (!is_number(args[0])) want(args[0], T_INT, "isqrt", 1, line);
  // big_isqrt answers 0 for negative numbers, so they are refused here.
  if (compare_numbers(args[0], make_int(0)) < 0) runtime_error(line, "isqrt: negative number");
  bignum x, r;
  big_init(&x);
  big_init(&r);
  big_isqrt(&r, as_bignum(args[0], &x));
  big_free(&x);
  return make_number(&r);
}

static value native_join(value *args, int count, int line) {
  (void)count;
  want(args[0], T_LIST, "join", 1, line);
  want(args[1], T_STR, "join", 2, line);
  buffer_clear(&native_text);
  list_object *l = AS_LIST(args[0]);
  for (int i = 0; i < l->count; i++) {
    if (i > 0) buffer_add(&native_text, AS_STR(args[1])->text, (size_t)AS_STR(args[1])->length);
    // Items that are strings go in bare, other values as they would be printed.
    write_value(&native_text, l->items[i], 0, 0);
  }
  return text_value();
}

static value native_json_read(value *args, int count, int line) {
  (void)count;
  want(args[0], T_STR, "json_read", 1, line);
  return json_read(AS_STR(args[0]), line);
}

static value native_json_write(value *args, int count, int line) {
  long indent = 0;
  int sorted = 0;
  if (count > 1) {
    want(args[1], T_INT, "json_write", 2, line);
    // Brought into the range from 0 to 8, with 0 for the compact form.
    indent = args[1].as.integer < 0 ? 0 : args[1].as.integer > 8 ? 8 : args[1].as.integer;
  }
  if (count > 2) sorted = truthy(args[2]);
  // Comes before the buffer is touched, so a value that cannot be written fails without half a
  // text.
  json_check(args[0], 0, line);
  buffer_clear(&native_text);
  json_write(&native_text, args[0], (int)indent, sorted, 0);
  return text_value();
}

static value native_keys(value *args, int count, int line) {
  (void)count;
  want(args[0], T_MAP, "keys", 1, line);
  map_object *m = AS_MAP(args[0]);
  // The list needs no protection, as the loop only appends and does not allocate on the collected
  // heap.
  value list = make_list(m->count);
  for (int i = 0; i < m->used; i++)
    if (m->entries[i].key.type != T_NIL) list_append(AS_LIST(list), m->entries[i].key);
  return list;
}

static value native_len(value *args, int count, int line) {
  (void)count;
  switch (args[0].type) {
    case T_STR: return make_int(AS_STR(args[0])->length);
    case T_LIST: return make_int(AS_LIST(args[0])->count);
    case T_MAP: return make_int(AS_MAP(args[0])->count);
    default: runtime_error(line, "len: cannot measure %s", type_name(args[0]));
  }
}

static value change_case(value *args, int line, const char *name, int (*change)(int)) {
  want(args[0], T_STR, name, 1, line);
  // Changes a fresh copy, since the argument may be a literal shared with the tree.
  value r = make_string(AS_STR(args[0])->text, (size_t)AS_STR(args[0])->length);
  string_object *s = AS_STR(r);
  for (int i = 0; i < s->length; i++) s->text[i] = (char)change((unsigned char)s->text[i]);
  // make_string hashed the unchanged text, so the hash has to be computed again or the result
  // would not equal the same text from elsewhere.
  s->hash = hash_bytes(s->text, (size_t)s->length);
  return r;
}

static value native_lower(value *args, int count, int line) {
  (void)count;
  return change_case(args, line, "lower", tolower);
}

static value extreme(value *args, int count, int line, int sign, const char *name) {
  value *items = args;
  // A single list means its items, and anything else the arguments themselves. A list among
  // several arguments is compared as a value.
  if (count == 1 && args[0].type == T_LIST) {
    items = AS_LIST(args[0])->items;
    count = AS_LIST(args[0])->count;
  }
  if (count == 0) runtime_error(line, "%s of nothing", name);
  value best = items[0];
  for (int i = 1; i < count; i++) {
    int c;
    if (!order_values(items[i], best, &c))
      runtime_error(line, "%s: cannot order %s and %s", name, type_name(items[i]), type_name(best));
    // sign is 1 for the maximum and -1 for the minimum. Only a strictly better item takes over, so
    // the first of equal ones is answered.
    if (c * sign > 0) best = items[i];
  }
  return best;
}

static value native_max(value *args, int count, int line) { return extreme(args, count, line, 1, "max"); }
static value native_min(value *args, int count, int line) { return extreme(args, count, line, -1, "min"); }

static value native_ord(value *args, int count, int line) {
  (void)count;
  want(args[0], T_STR, "ord", 1, line);
  if (AS_STR(args[0])->length == 0) runtime_error(line, "ord: empty string");
  return make_int((unsigned char)AS_STR(args[0])->text[0]);
}

static value native_pop(value *args, int count, int line) {
  (void)count;
  want(args[0], T_LIST, "pop", 1, line);
  list_object *l = AS_LIST(args[0]);
  if (l->count == 0) runtime_error(line, "pop: empty list");
  // Only the count goes down; the room stays for the next push.
  return l->items[--l->count];
}

static value native_pow(value *args, int count, int line) {
  (void)count;
  if (!is_number(args[0])) want(args[0], T_INT, "pow", 1, line);
  want(args[1], T_INT, "pow", 2, line);
  // Keeps the size of the result within bounds. Negative exponents are refused as there are no
  // fractions.
  if (args[1].as.integer < 0 || args[1].as.integer > 20000) runtime_error(line, "pow: exponent out of range");
  bignum x, r;
  big_init(&x);
  big_init(&r);
  big_pow(&r, as_bignum(args[0], &x), (unsigned long)args[1].as.integer);
  big_free(&x);
  return make_number(&r);
}

static value native_print(value *args, int count, int line) {
  (void)line;
  buffer_clear(&native_text);
  for (int i = 0; i < count; i++) {
    if (i > 0) buffer_addc(&native_text, ' ');
    write_value(&native_text, args[i], 0, 0);
  }
  // The whole line is built first and then passed on in one piece.
  buffer_addc(&native_text, '\n');
  output_text(native_text.text, native_text.length);
  return NIL;
}

static value native_push(value *args, int count, int line) {
  (void)count;
  want(args[0], T_LIST, "push", 1, line);
  list_append(AS_LIST(args[0]), args[1]);
  // Answers the list itself, not a copy, so that calls can be chained.
  return args[0];
}

static value native_range(value *args, int count, int line) {
  for (int i = 0; i < count; i++) want(args[i], T_INT, "range", i + 1, line);
  // One argument is the end, counting from 0; with two or three the first is the start.
  long start = count > 1 ? args[0].as.integer : 0, stop = count > 1 ? args[1].as.integer : args[0].as.integer;
  long step = count > 2 ? args[2].as.integer : 1;
  if (step == 0) runtime_error(line, "range: step 0");
  // Counts the numbers by a division rounded up, with the end left out. range(0, 60, 11) gives (60
  // - 0 + 10) / 11 = 6 numbers, and range(10, 0, -3) gives 12 / 3 = 4: 10, 7, 4 and 1.
  long n = step > 0 ? (stop > start ? (stop - start + step - 1) / step : 0)
                    : (start > stop ? (start - stop - step - 1) / -step : 0);
  if (n > 100000) runtime_error(line, "range: %ld numbers are too many", n);
  value list = make_list((int)n);
  for (long i = 0; i < n; i++) list_append(AS_LIST(list), make_int(start + i * step));
  return list;
}

static value native_replace(value *args, int count, int line) {
  (void)count;
  for (int i = 0; i < 3; i++) want(args[i], T_STR, "replace", i + 1, line);
  const string_object *s = AS_STR(args[0]), *from = AS_STR(args[1]), *to = AS_STR(args[2]);
  // An empty text is found everywhere without moving on, so the loop below would not end.
  if (from->length == 0) runtime_error(line, "replace: nothing to replace");
  buffer_clear(&native_text);
  const char *p = s->text;
  // Goes on behind each match in the original text, so what was put in is not searched again.
  for (const char *at; (at = strstr(p, from->text)) != NULL; p = at + from->length) {
    buffer_add(&native_text, p, (size_t)(at - p));
    buffer_add(&native_text, to->text, (size_t)to->length);
  }
  buffer_adds(&native_text, p);
  return text_value();
}

static value native_reverse(value *args, int count, int line) {
  (void)count;
  want(args[0], T_LIST, "reverse", 1, line);
  value list = make_list(AS_LIST(args[0])->count);
  for (int i = AS_LIST(args[0])->count - 1; i >= 0; i--) list_append(AS_LIST(list), AS_LIST(args[0])->items[i]);
  return list;
}

// Python's rule for the ends of a slice: negative ends count from the back, and both are clamped.
static long slice_end(long at, long length) {
  // slice(s, -5) of 12 characters starts at 7. A number still negative after this becomes 0, and
  // one past the end becomes the length.
  if (at < 0) at += length;
  return at < 0 ? 0 : at > length ? length : at;
}

static value native_slice(value *args, int count, int line) {
  want(args[1], T_INT, "slice", 2, line);
  if (count > 2) want(args[2], T_INT, "slice", 3, line);
  if (args[0].type == T_STR) {
    long length = AS_STR(args[0])->length;
    long from = slice_end(args[1].as.integer, length), to = count > 2 ? slice_end(args[2].as.integer, length) : length;
    // Ends in the wrong order give an empty string. The source is an argument and so stays
    // reachable while the new string is made.
    return make_string(AS_STR(args[0])->text + from, (size_t)(to > from ? to - from : 0));
  }
  want(args[0], T_LIST, "slice", 1, line);
  long length = AS_LIST(args[0])->count;
  long from = slice_end(args[1].as.integer, length), to = count > 2 ? slice_end(args[2].as.integer, length) : length;
  value list = make_list((int)(to > from ? to - from : 0));
  for (long i = from; i < to; i++) list_append(AS_LIST(list), AS_LIST(args[0])->items[i]);
  return list;
}

static int compare_for_sort(const void *a, const void *b) {
  // Nil stands for the natural order, which is shared with bsearch; its errors then carry the line
  // of the sort.
  if (sort_comparator.type == T_NIL) {
    search_line = sort_line;
    return compare_for_search(a, b);
  }
  // The two items are pushed to serve as the arguments of the call, and taken off again whatever
  // the call left there.
  int base = value_count;
  push(*(const value *)a);
  push(*(const value *)b);
  value r = call_value(sort_comparator, &value_stack[base], 2, sort_line);
  value_count = base;
  if (r.type != T_INT) runtime_error(sort_line, "sort: the comparison answered %s, not an int", type_name(r));
  // Brought to -1, 0 or 1, as a long could lose its sign when cut down to an int.
  return r.as.integer < 0 ? -1 : r.as.integer > 0;
}

// Sorts the list in place with the C library's sort, by the natural order or by a comparison function that
// answers a negative number, zero or a positive one (and leaves the list alone: the sort holds its items).
static value native_sort(value *args, int count, int line) {
  want(args[0], T_LIST, "sort", 1, line);
  // A comparison function may itself sort, so the outer sort's function and line are kept and put
  // back.
  value saved = sort_comparator;
  int saved_line = sort_line;
  // While the inner sort runs, the static no longer holds the outer function, so the stack does.
  // If an error leaves the sort, the handler puts both statics back.
  push(saved);
  sort_comparator = count > 1 ? args[1] : NIL;
  sort_line = line;
  list_object *l = AS_LIST(args[0]);
  qsort(l->items, (size_t)l->count, sizeof(value), compare_for_sort);
  sort_comparator = pop();
  sort_line = saved_line;
  // The same list, now in order; a script that wants to keep the old order sorts a slice.
  return args[0];
}

static value native_split(value *args, int count, int line) {
  (void)count;
  want(args[0], T_STR, "split", 1, line);
  want(args[1], T_STR, "split", 2, line);
  const string_object *s = AS_STR(args[0]), *separator = AS_STR(args[1]);
  value list = make_list(8);
  // Each piece is a new string and may collect, so the list has to be reachable.
  push(list);
  // An empty separator splits into single bytes, since searching for it would not move on.
  if (separator->length == 0) {
    for (int i = 0; i < s->length; i++) list_append(AS_LIST(list), make_string(s->text + i, 1));
    return pop();
  }
  const char *p = s->text;
  for (const char *at; (at = strstr(p, separator->text)) != NULL; p = at + separator->length)
    list_append(AS_LIST(list), make_string(p, (size_t)(at - p)));
  // What follows the last separator is a piece too, even when empty, so there is one piece more
  // than there are separators: "a,b,,c" gives four.
  list_append(AS_LIST(list), make_cstring(p));
  return pop();
}

static value native_str(value *args, int count, int line) {
  (void)count;
  (void)line;
  if (args[0].type == T_STR) return args[0];
  buffer_clear(&native_text);
  write_value(&native_text, args[0], 0, 0);
  return text_value();
}

static value native_sum(value *args, int count, int line) {
  (void)count;
  want(args[0], T_LIST, "sum", 1, line);
  value total = make_int(0);
  // The running total keeps one place on the stack, because it may be a big number that nothing
  // else refers to.
  push(total);
  for (int i = 0; i < AS_LIST(args[0])->count; i++) {
    value item = AS_LIST(args[0])->items[i];
    if (!is_number(item)) runtime_error(line, "sum: %s is no number", type_name(item));
    // Goes through arithmetic, so a sum too large for an int turns big on the way.
    value_stack[value_count - 1] = arithmetic(TK_PLUS, value_stack[value_count - 1], item, line);
  }
  return pop();
}

static value native_trim(value *args, int count, int line) {
  (void)count;
  want(args[0], T_STR, "trim", 1, line);
  const char *text = AS_STR(args[0])->text;
  int from = 0, to = AS_STR(args[0])->length;
  while (from < to && isspace((unsigned char)text[from])) from++;
  while (to > from && isspace((unsigned char)text[to - 1])) to--;
  return make_string(text + from, (size_t)(to - from));
}

static value native_type(value *args, int count, int line) {
  (void)count;
  (void)line;
  // Big numbers answer "int" like small ones.
  return make_cstring(type_name(args[0]));
}

static value native_upper(value *args, int count, int line) {
  (void)count;
  return change_case(args, line, "upper", toupper);
}

static value native_values(value *args, int count, int line) {
  (void)count;
  want(args[0], T_MAP, "values", 1, line);
  map_object *m = AS_MAP(args[0]);
  value list = make_list(m->count);
  for (int i = 0; i < m->used; i++)
    if (m->entries[i].key.type != T_NIL) list_append(AS_LIST(list), m->entries[i].value);
  return list;
}

// Sorted by name: find_native bisects it.
static const native_def natives[] = {
    {"abs", 1, 1, native_abs},
    {"assert", 1, 2, native_assert},
    {"big", 1, 1, native_big},
    {"bsearch", 2, 2, native_bsearch},
    {"chr", 1, 1, native_chr},
    {"del", 2, 2, native_del},
    {"digits", 1, 1, native_digits},
    {"find", 2, 2, native_find},
    {"format", 1, 12, native_format},
    {"gc", 0, 0, native_gc},
    {"gcd", 2, 2, native_gcd},
    {"has", 2, 2, native_has},
    {"hash", 1, 1, native_hash},
    {"int", 1, 2, native_int},
    {"isqrt", 1, 1, native_isqrt},
    {"join", 2, 2, native_join},
    {"json_read", 1, 1, native_json_read},
    {"json_write", 1, 3, native_json_write},
    {"keys", 1, 1, native_keys},
    {"len", 1, 1, native_len},
    {"lower", 1, 1, native_lower},
    {"max", 1, 16, native_max},
    {"min", 1, 16, native_min},
    {"ord", 1, 1, native_ord},
    {"pop", 1, 1, native_pop},
    {"pow", 2, 2, native_pow},
    {"print", 0, 16, native_print},
    {"push", 2, 2, native_push},
    {"range", 1, 3, native_range},
    {"replace", 3, 3, native_replace},
    {"reverse", 1, 1, native_reverse},
    {"slice", 2, 3, native_slice},
    {"sort", 1, 2, native_sort},
    {"split", 2, 2, native_split},
    {"str", 1, 1, native_str},
    {"sum", 1, 1, native_sum},
    {"trim", 1, 1, native_trim},
    {"type", 1, 1, native_type},
    {"upper", 1, 1, native_upper},
    {"values", 1, 1, native_values},
};

static int compare_native(const void *key, const void *entry) {
  return strcmp((const char *)key, ((const native_def *)entry)->name);
}

// Answers NULL for a name that is not there, which lookup turns into the error about an undefined
// name.
static const native_def *find_native(const char *name) {
  return bsearch(name, natives, (size_t)COUNT_OF(natives), sizeof natives[0], compare_native);
}

// ---------------------------------------------------------------------------------------------------------------
// The scripts

typedef struct {
  const char *name;
  const char *source;
  int fails;  // the script is meant to end in an error, which it prints
} script;

// Each entry runs on its own, with no variables left from the one before. Most check themselves
// with assert, which turns a wrong result into an uncaught error; the last ones must end in an
// error.
static const script scripts[] = {
    {"basics",
     "# Arithmetic, strings, lists, maps, closures and loops.\n"
     "let a = 7;\n"
     "let b = 3;\n"
     "print(a + b, a - b, a * b, a / b, a % b, -a / b, -a % b);\n"
     "assert(-7 / 2 == -3 and -7 % 2 == -1, \"division truncates toward zero\");\n"
     "let s = \"hello\" + \", \" + \"world\";\n"
     "print(s, len(s), upper(s), find(s, \"world\"), slice(s, -5), s[0] + s[-1]);\n"
     "let l = [1, 2, 3];\n"
     "push(l, 4);\n"
     "l[0] = 10;\n"
     "l[1] += 5;\n"
     "print(l, len(l), sum(l), l + [5, 6], pop(l), l);\n"
     "let m = {name: \"box\", \"size\": 3, 7: \"seven\"};\n"
     "m.colour = \"red\";\n"
     "m[\"size\"] *= 4;\n"
     "print(m, len(m), m.name, m[7], has(m, \"colour\"), has(m, \"weight\"), m.weight);\n"
     "print(del(m, \"name\"), del(m, \"name\"), m, keys(m), values(m));\n"
     "m.name = \"again\";\n"
     "print(m);\n"
     "\n"
     "fn counter(start) {\n"
     "  let n = start;\n"
     "  return fn() {\n"
     "    n += 1;\n"
     "    return n;\n"
     "  };\n"
     "}\n"
     "let c1 = counter(10);\n"
     "let c2 = counter(100);\n"
     "c1();\n"
     "c1();\n"
     "print(c1(), c2(), c1());\n"
     "\n"
     "fn compose(f, g) { return fn(x) { return f(g(x)); }; }\n"
     "let inc = fn(x) { return x + 1; };\n"
     "let dbl = fn(x) { return x * 2; };\n"
     "print(compose(inc, dbl)(5), compose(dbl, inc)(5));\n"
     "\n"
     "fn map_list(f, xs) {\n"
     "  let r = [];\n"
     "  for x in xs { push(r, f(x)); }\n"
     "  return r;\n"
     "}\n"
     "fn filter(f, xs) {\n"
     "  let r = [];\n"
     "  for x in xs { if f(x) { push(r, x); } }\n"
     "  return r;\n"
     "}\n"
     "fn reduce(f, xs, acc) {\n"
     "  for x in xs { acc = f(acc, x); }\n"
     "  return acc;\n"
     "}\n"
     "let squares = map_list(fn(x) { return x * x; }, range(1, 11));\n"
     "print(squares, filter(fn(x) { return x % 2 == 0; }, squares),\n"
     "    reduce(fn(a, b) { return a + b; }, squares, 0));\n"
     "\n"
     "let total = 0;\n"
     "let i = 0;\n"
     "while true {\n"
     "  i += 1;\n"
     "  if i > 100 { break; }\n"
     "  if i % 3 == 0 { continue; }\n"
     "  total += i;\n"
     "}\n"
     "print(\"sum of 1..100 without multiples of 3:\", total);\n"
     "assert(total == 3367);\n"
     "for ch in \"abc\" { print(ch, ord(ch), chr(ord(ch) - 32)); }\n"
     "for k in {x: 1, y: 2} { print(\"key\", k); }\n"
     "for n in 3 { print(\"count\", n); }\n"
     "print(type(1), type(\"x\"), type([]), type({}), type(nil), type(true), type(print), type(inc),\n"
     "    type(pow(2, 70)));\n"
     "print(1 < 2, \"abc\" < \"abd\", [1, 2] < [1, 3], 2 >= 2, nil == nil, [1, [2]] == [1, [2]],\n"
     "    {a: 1} == {a: 1}, {a: 1} != {a: 2});\n"
     "print(0x7f, 0b1011, 9223372036854775807 + 1, not 0, not \"x\", 1 and 2, nil or \"default\",\n"
     "    range(10, 0, -3));\n"
     "if a > 10 { print(\"big\"); } elif a > 5 { print(\"medium\"); } else { print(\"small\"); }\n",
     0},
    {"bignum",
     "# Integers that outgrow 64 bits: factorials, powers, Fibonacci numbers, division identities, digits\n"
     "# of pi.\n"
     "fn fact(n) {\n"
     "  let r = 1;\n"
     "  for i in range(2, n + 1) { r *= i; }\n"
     "  return r;\n"
     "}\n"
     "fn digit_sum(n) {\n"
     "  let s = 0;\n"
     "  for d in str(n) { s += int(d); }\n"
     "  return s;\n"
     "}\n"
     "let f100 = fact(100);\n"
     "print(\"100! has\", digits(f100), \"digits, digit sum\", digit_sum(f100));\n"
     "assert(digit_sum(f100) == 648, \"100!\");\n"
     "let p = pow(2, 1000);\n"
     "assert(digit_sum(p) == 1366, \"2^1000\");\n"
     "print(\"2^1000: digit sum\", digit_sum(p), \"last digits\", slice(str(p), -12));\n"
     "\n"
     "let a = 0;\n"
     "let b = 1;\n"
     "for i in range(300) {\n"
     "  let t = a + b;\n"
     "  a = b;\n"
     "  b = t;\n"
     "}\n"
     "print(\"fib(300) =\", a);\n"
     "assert(str(a) == \"222232244629420445529739893461909967206666939096499764990979600\", \"fib(300)\");\n"
     "\n"
     "let x = pow(3, 200) + 12345;\n"
     "let y = pow(7, 50) - 1;\n"
     "let q = x / y;\n"
     "let r = x % y;\n"
     "assert(q * y + r == x and r < y and r >= 0, \"quotient and remainder\");\n"
     "assert(-x / y == -q and -x % y == -r, \"truncating toward zero\");\n"
     "assert(x / -y == -q and x % -y == r, \"negative divisor\");\n"
     "print(\"3^200 + 12345 = q (7^50 - 1) + r, q =\", q, \"r =\", r);\n"
     "print(\"gcd(30!, 2^100) =\", gcd(fact(30), pow(2, 100)));\n"
     "assert(gcd(fact(30), pow(2, 100)) == pow(2, 26));\n"
     "assert(gcd(pow(6, 40), pow(10, 30)) == pow(2, 30));\n"
     "let s = isqrt(pow(10, 41));\n"
     "assert(s * s <= pow(10, 41) and (s + 1) * (s + 1) > pow(10, 41), \"isqrt\");\n"
     "assert(isqrt(pow(10, 40)) == pow(10, 20));\n"
     "print(\"isqrt(10^41) =\", s);\n"
     "\n"
     "let m = 9223372036854775807;\n"
     "print(m + 1, (m + 1) - 1 == m, type(m + 1), -m - 1, -m - 2, (-m - 1) / -1, abs(-m - 1));\n"
     "print(m * m, (m * m) / m == m, (m * m) % (m - 1));\n"
     "print(big(\"-123456789012345678901234567890\") * 3, int(\"99999999999999999999\") + 1, big(12));\n"
     "print(int(\"-9223372036854775808\"), int(\"-9223372036854775809\"), int(\"7fffffffffffffff\", 16),\n"
     "    int(\"0x1ffffffffffffffff\", 16));\n"
     "print(0xffffffffffffffffff, 0b11111111111111111111111111111111111111111111111111111111111111111,\n"
     "    9223372036854775807);\n"
     "assert(0x10000000000000000 == pow(2, 64), \"prefixed\");\n"
     "assert(int(\"-0x8000000000000000\", 16) == -9223372036854775807 - 1, \"prefixed text\");\n"
     "\n"
     "fn binomial(n, k) {\n"
     "  let r = 1;\n"
     "  for i in range(k) { r = r * (n - i) / (i + 1); }\n"
     "  return r;\n"
     "}\n"
     "let catalan = [];\n"
     "for n in range(0, 60, 11) { push(catalan, binomial(2 * n, n) / (n + 1)); }\n"
     "print(\"Catalan numbers:\", catalan);\n"
     "\n"
     "# Machin's formula in fixed point with ten guard digits.\n"
     "fn arccot(x, unity) {\n"
     "  let sum = unity / x;\n"
     "  let power = sum;\n"
     "  let n = 3;\n"
     "  let sign = -1;\n"
     "  let x2 = x * x;\n"
     "  while true {\n"
     "    power = power / x2;\n"
     "    let term = power / n;\n"
     "    if term == 0 { break; }\n"
     "    sum += sign * term;\n"
     "    sign = -sign;\n"
     "    n += 2;\n"
     "  }\n"
     "  return sum;\n"
     "}\n"
     "let unity = pow(10, 130);\n"
     "let pi = 4 * (4 * arccot(5, unity) - arccot(239, unity));\n"
     "let digits_of_pi = slice(str(pi), 0, 121);\n"
     "print(\"pi =\", slice(digits_of_pi, 0, 1) + \".\" + slice(digits_of_pi, 1));\n"
     "assert(slice(digits_of_pi, 0, 40) == \"3141592653589793238462643383279502884197\", \"pi\");\n"
     "print(\"hash of the digits\", hash(digits_of_pi));\n",
     0},
    {"json",
     "# JSON read into maps and lists and written back, compact, indented and with sorted keys.\n"
     "let quote = chr(34);\n"
     "let slash = chr(92);\n"
     "# The documents are written with ' for quotes and ~ for backslashes.\n"
     "fn fix(text) { return replace(replace(text, \"'\", quote), \"~\", slash); }\n"
     "let raw = \"{'name': 'zul', 'version': [1, 2, 30], \" +\n"
     "  \"'tags': ['a', 'b~n', '~u00e9~ud83d~ude00', 'tab~there', 'say ~u0022hi~u0022'], \" +\n"
     "  \"'nested': {'deep': {'deeper': [true, false, null, -17, 123456789012345678901234567890]}}, \" +\n"
     "  \"'empty': {}, 'none': [], 'z': 0, 'a': -0}\";\n"
     "let doc = json_read(fix(raw));\n"
     "print(doc.name, doc.version, len(doc.tags), len(doc.tags[2]), doc.nested.deep.deeper);\n"
     "print(json_write(doc));\n"
     "print(json_write(doc, 2, true));\n"
     "assert(json_read(json_write(doc)) == doc, \"round trip\");\n"
     "assert(json_read(json_write(doc, 4, true)) == doc, \"indented round trip\");\n"
     "doc.version[2] += 1;\n"
     "push(doc.none, {x: 1, y: [nil]});\n"
     "print(json_write(doc.version), json_write(doc.none), json_write(fix(\"line~nbreak\")),\n"
     "    json_write(quote));\n"
     "let bad = [\"{\", \"[1, 2\", \"{'a' 1}\", \"[01]\", \"[1.5]\", \"'~x'\", \"tru\",\n"
     "    \"[1] 2\", \"'~ud800'\", \"\", \"{'a': 1,}\", \"[1,,2]\", \"'a~u12'\", \"{1: 2}\"];\n"
     "for b in bad {\n"
     "  try {\n"
     "    let v = json_read(fix(b));\n"
     "    print(\"accepted\", b, v);\n"
     "  } catch e {\n"
     "    print(b, \"->\", e);\n"
     "  }\n"
     "}\n"
     "try { json_write({f: print}); } catch e { print(e); }\n"
     "try { json_write({7: 1}); } catch e { print(e); }\n"
     "let deep = \"\";\n"
     "for i in range(120) { deep += \"[\"; }\n"
     "try { json_read(deep); } catch e { print(\"120 brackets:\", e); }\n"
     "\n"
     "let records = [];\n"
     "for i in range(80) {\n"
     "  push(records, {id: i, name: format(\"item-%03d\", i), tags: [i % 3, i % 5],\n"
     "      price: i * i * 37 % 1000, big: pow(i, 9)});\n"
     "}\n"
     "let text = json_write(records, 0, true);\n"
     "print(\"records:\", len(text), \"characters, hash\", hash(text));\n"
     "print(slice(text, 0, 120));\n"
     "let back = json_read(text);\n"
     "assert(back == records, \"records round trip\");\n"
     "fn map_prices(rs) {\n"
     "  let out = [];\n"
     "  for r in rs { push(out, r.price); }\n"
     "  return out;\n"
     "}\n"
     "let total = 0;\n"
     "for r in back { total += r.price; }\n"
     "print(\"total price\", total, \"the largest\", max(map_prices(back)));\n",
     0},
    {"sorting",
     "# The C library's sort and bisection over script values, by the natural order and by comparison\n"
     "# functions.\n"
     "let seed = 12345;\n"
     "fn random() {\n"
     "  seed = (seed * 1103515245 + 12345) % 2147483648;\n"
     "  return seed;\n"
     "}\n"
     "let numbers = [];\n"
     "for i in range(400) { push(numbers, random() % 10000); }\n"
     "let sorted = sort(slice(numbers, 0));\n"
     "let ordered = true;\n"
     "for i in range(1, len(sorted)) { if sorted[i - 1] > sorted[i] { ordered = false; } }\n"
     "print(\"sorted:\", ordered, sorted[0], sorted[199], sorted[-1], sum(sorted) == sum(numbers));\n"
     "let descending = sort(slice(numbers, 0), fn(a, b) { return b - a; });\n"
     "assert(descending == reverse(sorted), \"descending\");\n"
     "print(\"bsearch:\", bsearch(sorted, sorted[77]) >= 0, bsearch(sorted, -1), bsearch(sorted, 10001),\n"
     "    sorted[bsearch(sorted, sorted[300])] == sorted[300]);\n"
     "let words = split(\"the quick brown fox jumps over the lazy dog and the cat sat on the mat\", \" \");\n"
     "print(sort(slice(words, 0)));\n"
     "fn by_length(a, b) {\n"
     "  if len(a) != len(b) { return len(a) - len(b); }\n"
     "  if a < b { return -1; }\n"
     "  if a > b { return 1; }\n"
     "  return 0;\n"
     "}\n"
     "print(sort(slice(words, 0), by_length));\n"
     "let people = [{name: \"ada\", age: 36}, {name: \"alan\", age: 41}, {name: \"grace\", age: 85},\n"
     "    {name: \"edsger\", age: 72}, {name: \"barbara\", age: 36}, {name: \"donald\", age: 41}];\n"
     "sort(people, fn(a, b) {\n"
     "  if a.age != b.age { return a.age - b.age; }\n"
     "  if a.name < b.name { return -1; }\n"
     "  return 1;\n"
     "});\n"
     "let names = [];\n"
     "for p in people { push(names, p.name + \"/\" + str(p.age)); }\n"
     "print(join(names, \", \"));\n"
     "\n"
     "fn merge_sort(xs) {\n"
     "  if len(xs) < 2 { return xs; }\n"
     "  let middle = len(xs) / 2;\n"
     "  let a = merge_sort(slice(xs, 0, middle));\n"
     "  let b = merge_sort(slice(xs, middle));\n"
     "  let r = [];\n"
     "  let i = 0;\n"
     "  let j = 0;\n"
     "  while i < len(a) and j < len(b) {\n"
     "    if a[i] <= b[j] {\n"
     "      push(r, a[i]);\n"
     "      i += 1;\n"
     "    } else {\n"
     "      push(r, b[j]);\n"
     "      j += 1;\n"
     "    }\n"
     "  }\n"
     "  while i < len(a) {\n"
     "    push(r, a[i]);\n"
     "    i += 1;\n"
     "  }\n"
     "  while j < len(b) {\n"
     "    push(r, b[j]);\n"
     "    j += 1;\n"
     "  }\n"
     "  return r;\n"
     "}\n"
     "assert(merge_sort(numbers) == sorted, \"merge sort\");\n"
     "print(\"merge sort agrees on\", len(numbers), \"numbers\");\n"
     "print(sort([[2, \"b\"], [1, \"z\"], [2, \"a\"], [1, \"y\", 0], [1, \"y\"]]));\n"
     "let bigs = [pow(10, 30), -pow(10, 25), 5, pow(2, 64), -3, pow(2, 63)];\n"
     "print(sort(bigs), min(bigs), max(bigs), min(4, 2, 8), max(\"pear\", \"apple\"));\n"
     "# sorting inside a comparison\n"
     "let groups = [[3, 1, 2], [9, 7], [5, 6, 4, 0]];\n"
     "sort(groups, fn(a, b) { return sum(sort(a)) - sum(sort(b)); });\n"
     "print(groups);\n",
     0},
    {"text",
     "# Words counted, formatted tables, and small text transforms.\n"
     "let text = \"It was the best of times, it was the worst of times, it was the age of wisdom, \" +\n"
     "  \"it was the age of foolishness, it was the epoch of belief, it was the epoch of incredulity, \" +\n"
     "  \"it was the season of Light, it was the season of Darkness\";\n"
     "let counts = {};\n"
     "for w in split(text, \" \") {\n"
     "  let word = lower(trim(replace(w, \",\", \"\")));\n"
     "  if has(counts, word) { counts[word] += 1; } else { counts[word] = 1; }\n"
     "}\n"
     "let pairs = [];\n"
     "for k in keys(counts) { push(pairs, [-counts[k], k]); }\n"
     "sort(pairs);\n"
     "for p in slice(pairs, 0, 7) { print(format(\"%-8s|%3d|%03d\", p[1], -p[0], -p[0] * 7)); }\n"
     "print(len(counts), \"different words\");\n"
     "print(format(\"[%5d|%-5d|%05d|%x|%s|%v|%8s|%-8s|%%|%d]\", 42, 42, 42, 255, \"str\", \"str\", \"right\",\n"
     "    \"left\", -7));\n"
     "print(format(\"%d %v %s %10v|\", pow(10, 25), [1, \"two\"], {k: nil}, nil));\n"
     "print(int(\"ff\", 16), int(\"-0777\", 8), int(\"z\", 36), int(\"12abc\"), int(\"  42\"), int(\"\"),\n"
     "    int(\"123456789012345678901234\"));\n"
     "print(replace(\"a-b-c\", \"-\", \"+\"), split(\"a,b,,c\", \",\"), split(\"abc\", \"\"),\n"
     "    join([\"x\", 1, nil], \"/\"), \"ab\" * 3, trim(\"  pad  \") + \"|\");\n"
     "fn caesar(s, k) {\n"
     "  let r = \"\";\n"
     "  for c in s {\n"
     "    let o = ord(c);\n"
     "    if o >= 97 and o <= 122 { r += chr((o - 97 + k) % 26 + 97); } else { r += c; }\n"
     "  }\n"
     "  return r;\n"
     "}\n"
     "let secret = caesar(\"attack at dawn\", 13);\n"
     "print(secret, caesar(secret, 13));\n"
     "fn rle(s) {\n"
     "  let r = [];\n"
     "  let i = 0;\n"
     "  while i < len(s) {\n"
     "    let j = i;\n"
     "    while j < len(s) and s[j] == s[i] { j += 1; }\n"
     "    push(r, str(j - i) + s[i]);\n"
     "    i = j;\n"
     "  }\n"
     "  return join(r, \"\");\n"
     "}\n"
     "print(rle(\"aaabccddddde\"), rle(\"\"), rle(\"x\"));\n"
     "fn is_palindrome(s) {\n"
     "  let t = [];\n"
     "  for c in lower(s) { if ord(c) >= 97 and ord(c) <= 122 { push(t, c); } }\n"
     "  return t == reverse(t);\n"
     "}\n"
     "print(is_palindrome(\"A man, a plan, a canal: Panama\"), is_palindrome(\"not one\"));\n"
     "print(hash(\"abc\"), hash(\"\"), len(\"h\\u00e9llo\"), \"tab\\there\", \"x\\x41y\",\n"
     "    [\"q\\\"uote\", \"back\\\\slash\"]);\n"
     "fn roman(n) {\n"
     "  let values = [1000, 900, 500, 400, 100, 90, 50, 40, 10, 9, 5, 4, 1];\n"
     "  let names = [\"M\", \"CM\", \"D\", \"CD\", \"C\", \"XC\", \"L\", \"XL\", \"X\", \"IX\",\n"
     "               \"V\", \"IV\", \"I\"];\n"
     "  let r = \"\";\n"
     "  for i in range(len(values)) {\n"
     "    while n >= values[i] {\n"
     "      r += names[i];\n"
     "      n -= values[i];\n"
     "    }\n"
     "  }\n"
     "  return r;\n"
     "}\n"
     "print(roman(1994), roman(2024), roman(3888));\n"
     "let table = [];\n"
     "for n in range(1, 6) { push(table, format(\"%2d %-10s %6d\", n, roman(n * 37), pow(n, 7))); }\n"
     "print(join(table, \"\\n\"));\n",
     0},
    {"heap",
     "# Garbage made and dropped, structures that hold themselves, and closures kept alive.\n"
     "let kept = [];\n"
     "for round in range(40) {\n"
     "  let junk = [];\n"
     "  for i in range(40) { push(junk, \"item \" + str(i) + \" of round \" + str(round)); }\n"
     "  if round % 10 == 0 { push(kept, junk); }\n"
     "}\n"
     "print(\"kept\", len(kept), \"lists, the last item:\", kept[-1][-1]);\n"
     "fn ring(n) {\n"
     "  let first = {id: 0};\n"
     "  let last = first;\n"
     "  for i in range(1, n) {\n"
     "    let m = {id: i};\n"
     "    last.next = m;\n"
     "    last = m;\n"
     "  }\n"
     "  last.next = first;\n"
     "  return first;\n"
     "}\n"
     "let r = ring(500);\n"
     "let steps = 0;\n"
     "let at = r;\n"
     "while true {\n"
     "  at = at.next;\n"
     "  steps += 1;\n"
     "  if at.id == 0 { break; }\n"
     "}\n"
     "print(\"a ring of\", steps);\n"
     "gc();\n"
     "r = nil;\n"
     "at = nil;\n"
     "print(\"freed with the ring:\", gc() >= 500);\n"
     "let self = [1];\n"
     "push(self, self);\n"
     "print(\"a list holding itself:\", len(self), self[1][1][0]);\n"
     "let other = [1];\n"
     "push(other, other);\n"
     "print(self == self, self == [1, self]);\n"
     "try { print(self == other); } catch e { print(e); }\n"
     "self = nil;\n"
     "other = nil;\n"
     "let adders = [];\n"
     "for i in range(5) { push(adders, fn(x) { return x + i; }); }\n"
     "let results = [];\n"
     "for f in adders { push(results, f(10)); }\n"
     "print(\"the adders share one scope:\", results);\n"
     "fn make_adder(k) { return fn(x) { return x + k; }; }\n"
     "let own = [];\n"
     "for i in range(5) { push(own, make_adder(i)); }\n"
     "results = [];\n"
     "for f in own { push(results, f(10)); }\n"
     "print(\"the adders made by a call:\", results);\n"
     "fn make_account() {\n"
     "  let total = 0;\n"
     "  return {add: fn(x) { total += x; return total; }, get: fn() { return total; }};\n"
     "}\n"
     "let account = make_account();\n"
     "account.add(5);\n"
     "account.add(7);\n"
     "print(account.get(), account.add(0));\n"
     "fn depth(n) {\n"
     "  if n == 0 { return 0; }\n"
     "  return 1 + depth(n - 1);\n"
     "}\n"
     "print(\"a recursion\", depth(250), \"deep\");\n"
     "let strings = {};\n"
     "for i in range(300) { strings[str(i % 50)] = \"value \" * (i % 7); }\n"
     "print(len(strings), len(strings[\"49\"]), len(strings[\"3\"]));\n"
     "for i in range(50) { if i % 2 == 0 { del(strings, str(i)); } }\n"
     "for i in range(100, 140) { strings[i] = i; }\n"
     "print(len(strings), slice(keys(strings), 0, 6), strings[139]);\n",
     0},
    {"errors",
     "# Errors caught by try and catch, from the evaluator, the native functions and throw.\n"
     "fn try_it(label, f) {\n"
     "  try {\n"
     "    let r = f();\n"
     "    print(label, \"gave\", r);\n"
     "  } catch e {\n"
     "    print(label, \"failed:\", e);\n"
     "  }\n"
     "}\n"
     "try_it(\"division\", fn() { return 1 / 0; });\n"
     "try_it(\"big division\", fn() { return pow(10, 30) % 0; });\n"
     "try_it(\"index\", fn() { return [1, 2, 3][3]; });\n"
     "try_it(\"negative index\", fn() { return [1, 2, 3][-1]; });\n"
     "try_it(\"string index\", fn() { return \"abc\"[5]; });\n"
     "try_it(\"undefined\", fn() { return nothing_here + 1; });\n"
     "try_it(\"assignment\", fn() { undeclared = 1; });\n"
     "try_it(\"call\", fn() { let x = 5; return x(1); });\n"
     "try_it(\"native arguments\", fn() { return len(); });\n"
     "try_it(\"own arguments\", fn() { return try_it(1); });\n"
     "try_it(\"types\", fn() { return \"a\" - 1; });\n"
     "try_it(\"argument type\", fn() { return upper(5); });\n"
     "try_it(\"map key\", fn() { let m = {}; m[[1]] = 2; return m; });\n"
     "try_it(\"field\", fn() { let l = [1]; return l.size; });\n"
     "try_it(\"thrown map\", fn() { throw {code: 42, why: \"custom\"}; });\n"
     "try_it(\"assert\", fn() { assert(1 == 2, \"one is not two\"); });\n"
     "try_it(\"format\", fn() { return format(\"%d %d\", 1); });\n"
     "try_it(\"pop\", fn() { return pop([]); });\n"
     "try_it(\"loop\", fn() { for x in nil { } });\n"
     "try_it(\"deep\", fn() {\n"
     "  fn down(n) { return down(n + 1); }\n"
     "  return down(0);\n"
     "});\n"
     "try_it(\"range\", fn() { return range(0, 10, 0); });\n"
     "try_it(\"fine\", fn() { return \"no error\"; });\n"
     "\n"
     "fn outer() {\n"
     "  try { inner(); } catch e { throw \"outer saw: \" + e; }\n"
     "}\n"
     "fn inner() { throw \"inner trouble\"; }\n"
     "try { outer(); } catch e { print(e); }\n"
     "let log = [];\n"
     "for i in range(6) {\n"
     "  try {\n"
     "    if i % 2 == 1 { throw i; }\n"
     "    push(log, i);\n"
     "  } catch e {\n"
     "    push(log, -e);\n"
     "  }\n"
     "}\n"
     "print(log);\n"
     "try { sort([3, 1, 2], fn(a, b) { throw \"no order\"; }); } catch e { print(\"sort:\", e); }\n"
     "try { sort([1, \"a\", 2]); } catch e { print(\"sort:\", e); }\n"
     "try { bsearch([1, 2, 3], \"x\"); } catch e { print(\"bsearch:\", e); }\n"
     "print(\"sorting still works:\", sort([3, 1, 2], fn(a, b) { return a - b; }));\n"
     "let attempts = 0;\n"
     "fn flaky() {\n"
     "  attempts += 1;\n"
     "  if attempts < 4 { throw \"attempt \" + str(attempts); }\n"
     "  return \"done after \" + str(attempts);\n"
     "}\n"
     "let answer = nil;\n"
     "while answer == nil {\n"
     "  try { answer = flaky(); } catch e { print(\"retry after\", e); }\n"
     "}\n"
     "print(answer);\n",
     0},
    {"algorithms",
     "# Classic small programs: a sieve, queens, Collatz chains, partitions, Fibonacci by matrix powers.\n"
     "fn primes_below(n) {\n"
     "  let is = [];\n"
     "  for i in range(n) { push(is, true); }\n"
     "  let r = [];\n"
     "  for i in range(2, n) {\n"
     "    if is[i] {\n"
     "      push(r, i);\n"
     "      let j = i * i;\n"
     "      while j < n {\n"
     "        is[j] = false;\n"
     "        j += i;\n"
     "      }\n"
     "    }\n"
     "  }\n"
     "  return r;\n"
     "}\n"
     "let ps = primes_below(3000);\n"
     "print(len(ps), \"primes below 3000, the last\", ps[-1], \"their sum\", sum(ps));\n"
     "assert(len(ps) == 430);\n"
     "\n"
     "fn queens(n) {\n"
     "  let columns = [];\n"
     "  let count = 0;\n"
     "  fn place(row) {\n"
     "    if row == n {\n"
     "      count += 1;\n"
     "      return;\n"
     "    }\n"
     "    for c in range(n) {\n"
     "      let free = true;\n"
     "      for r in range(row) {\n"
     "        let d = columns[r] - c;\n"
     "        if d == 0 or d == row - r or d == r - row {\n"
     "          free = false;\n"
     "          break;\n"
     "        }\n"
     "      }\n"
     "      if free {\n"
     "        push(columns, c);\n"
     "        place(row + 1);\n"
     "        pop(columns);\n"
     "      }\n"
     "    }\n"
     "  }\n"
     "  place(0);\n"
     "  return count;\n"
     "}\n"
     "print(\"queens:\", queens(4), queens(5), queens(6), queens(7));\n"
     "\n"
     "fn collatz(n) {\n"
     "  let steps = 0;\n"
     "  while n != 1 {\n"
     "    if n % 2 == 0 { n = n / 2; } else { n = 3 * n + 1; }\n"
     "    steps += 1;\n"
     "  }\n"
     "  return steps;\n"
     "}\n"
     "let best = 0;\n"
     "let best_n = 0;\n"
     "for n in range(1, 1000) {\n"
     "  let s = collatz(n);\n"
     "  if s > best {\n"
     "    best = s;\n"
     "    best_n = n;\n"
     "  }\n"
     "}\n"
     "print(\"the longest Collatz chain below 1000 starts at\", best_n, \"with\", best, \"steps\");\n"
     "\n"
     "let memo = {};\n"
     "fn partitions(n, k) {\n"
     "  if n == 0 { return 1; }\n"
     "  if n < 0 or k == 0 { return 0; }\n"
     "  let key = n * 1000 + k;\n"
     "  if has(memo, key) { return memo[key]; }\n"
     "  let r = partitions(n - k, k) + partitions(n, k - 1);\n"
     "  memo[key] = r;\n"
     "  return r;\n"
     "}\n"
     "print(\"p(60) =\", partitions(60, 60), \"p(100) =\", partitions(100, 100), \"with\", len(memo),\n"
     "    \"remembered\");\n"
     "\n"
     "fn matrix_product(a, b) {\n"
     "  return [[a[0][0] * b[0][0] + a[0][1] * b[1][0], a[0][0] * b[0][1] + a[0][1] * b[1][1]],\n"
     "          [a[1][0] * b[0][0] + a[1][1] * b[1][0], a[1][0] * b[0][1] + a[1][1] * b[1][1]]];\n"
     "}\n"
     "fn fib(n) {\n"
     "  let r = [[1, 0], [0, 1]];\n"
     "  let m = [[1, 1], [1, 0]];\n"
     "  while n > 0 {\n"
     "    if n % 2 == 1 { r = matrix_product(r, m); }\n"
     "    m = matrix_product(m, m);\n"
     "    n = n / 2;\n"
     "  }\n"
     "  return r[0][1];\n"
     "}\n"
     "assert(str(fib(300)) == \"222232244629420445529739893461909967206666939096499764990979600\",\n"
     "    \"fib by matrices\");\n"
     "print(\"fib(1000) has\", digits(fib(1000)), \"digits and ends in\", slice(str(fib(1000)), -10));\n"
     "\n"
     "fn search(xs, target) {\n"
     "  let lo = 0;\n"
     "  let hi = len(xs) - 1;\n"
     "  while lo <= hi {\n"
     "    let mid = (lo + hi) / 2;\n"
     "    if xs[mid] == target { return mid; }\n"
     "    if xs[mid] < target { lo = mid + 1; } else { hi = mid - 1; }\n"
     "  }\n"
     "  return -1;\n"
     "}\n"
     "let found = 0;\n"
     "for p in range(0, 3000, 7) {\n"
     "  if search(ps, p) >= 0 and bsearch(ps, p) == search(ps, p) { found += 1; }\n"
     "}\n"
     "print(\"primes among the multiples of 7 below 3000:\", found);\n"
     "\n"
     "let grid = [];\n"
     "for y in range(12) {\n"
     "  let row = \"\";\n"
     "  for x in range(40) {\n"
     "    let cx = x - 20;\n"
     "    let cy = (y - 6) * 2;\n"
     "    let d = cx * cx + cy * cy;\n"
     "    if d < 160 { row += \"#\"; } elif d < 260 { row += \"+\"; } else { row += \".\"; }\n"
     "  }\n"
     "  push(grid, row);\n"
     "}\n"
     "print(join(slice(grid, 3, 9), \"\\n\"));\n",
     0},
    {"syntax1",
     "let x = ;\n",
     1},
    {"syntax2",
     "fn f(a, { return a; }\n",
     1},
    {"syntax3",
     "print(\"unterminated);\n",
     1},
    {"syntax4",
     "let ok = 1;\n"
     "if ok {\n"
     "  print(\"the block never ends\");\n",
     1},
    {"syntax5",
     "let 5 = 3;\n",
     1},
    {"syntax6",
     "[1, 2] + 3 = 4;\n",
     1},
    {"uncaught",
     "# An error no try catches ends the script where it happens.\n"
     "let list = [1, 2, 3];\n"
     "print(\"before the error\");\n"
     "print(list[5]);\n"
     "print(\"never printed\");\n",
     1},
    {"thrown",
     "throw {reason: \"a value thrown at the top\", code: 7};\n",
     1},
};

// ---------------------------------------------------------------------------------------------------------------
// Running a script: a fresh heap of names and globals, a handler for the errors it does not catch, and the tree
// freed afterwards, when nothing of the script should be left in the heap.

static void print_error(const char *name, value error) {
  // A buffer of its own, since the value may be of any length.
  text_buffer line = {0};
  buffer_printf(&line, "-- %s: error: ", name);
  // A string is shown bare, as error messages are strings. Must run before the heap is cleared,
  // because the error is still an object in it.
  write_value(&line, error, error.type != T_STR, 0);
  buffer_addc(&line, '\n');
  output_text(line.text, line.length);
  buffer_free(&line);
}

// Runs one script from an empty heap to an empty heap and answers whether it ended the way its
// entry says.
static int run_script(const script *s) {
  value_count = frame_count = call_depth = 0;
  interned = NULL;
  globals = NULL;
  // The names come first, as parsing interns them, and each static is a root from the moment it is
  // set, so making the globals may collect.
  interned = AS_MAP(make_map());
  globals = make_env(NULL);
  long steps_before = evaluation_steps;
  char header[96];
  int n = snprintf(header, sizeof header, "== %s\n", s->name);
  output_text(header, (size_t)n);
  handler top;
  // No handler is left from before, so this one is the outermost: any error that no try takes
  // lands here, from the parser as well as the evaluator.
  handlers = NULL;
  open_handler(&top);
  int failed;
  // The parser state lives inside the branch, so nothing changed after setjmp is needed after the
  // jump.
  if (setjmp(top.jump) == 0) {
    parser ps = {s->source, 1, {0}};
    expression_depth = 0;
    node *program = parse_program(&ps);
    exec(program, globals);
    failed = 0;
  } else {
    // A syntax error leaves its unfinished lists behind. After an error at run time there are
    // none, and this does nothing.
    free_open_lists();
    failed = 1;
  }
  handlers = NULL;
  if (failed) {
    // thrown still holds the error as a root.
    print_error(s->name, thrown);
  } else {
    n = snprintf(header, sizeof header, "-- %s: %ld nodes, %ld steps\n", s->name, tree_nodes,
                 evaluation_steps - steps_before);
    output_text(header, (size_t)n);
  }
  // Before this point functions in the heap may still need the tree. The collection below does
  // not, since tracing does not follow a declaration.
  tree_free();
  tree_nodes = 0;
  // From here on every root is cleared, so the collection frees all objects of this script. A
  // value left in any root would show up as a live object in main's last check.
  globals = NULL;
  interned = NULL;
  thrown = returned = sort_comparator = NIL;
  value_count = frame_count = 0;
  collect_garbage();
  // A script that should fail but does not counts against the result just like the reverse.
  return failed == s->fails;
}

// Works for any table whose structures begin with a name pointer; size is the distance from one to
// the next.
static int sorted_by_name(const void *table, int count, size_t size) {
  for (int i = 1; i < count; i++) {
    const char *before = *(const char *const *)((const char *)table + (size_t)(i - 1) * size);
    const char *after = *(const char *const *)((const char *)table + (size_t)i * size);
    // Equal neighbours fail as well, as a bisection could then find either of them.
    if (strcmp(before, after) >= 0) return 0;
  }
  return 1;
}

int main(void) {
  // The bisections need their tables in order.
  ZRT_CHECK(sorted_by_name(keywords, COUNT_OF(keywords), sizeof keywords[0]));
  ZRT_CHECK(sorted_by_name(natives, COUNT_OF(natives), sizeof natives[0]));
  // TK_GE is the last token, so this holds when there is a text for each. It checks the number and
  // not the order.
  ZRT_CHECK(COUNT_OF(token_names) == TK_GE + 1);
  int big_failures = big_self_check();
  zrt_printf("big number identities: %d failures\n", big_failures);
  int as_meant = 0;
  // Adds 1 for each script that ended as its entry says.
  for (int i = 0; i < COUNT_OF(scripts); i++) as_meant += run_script(&scripts[i]);
  zrt_printf("%d of %d scripts ended as meant\n", as_meant, COUNT_OF(scripts));
  zrt_printf("heap: %ld objects made, %ld collections, %ld objects left\n", heap_counts.objects_made,
             heap_counts.collections, heap_counts.live);
  zrt_printf("output: %ld lines, digest %016llx\n", output_lines, (unsigned long long)output_digest);
  // These buffers outlive the scripts and are freed once, after the last use.
  buffer_free(&output_line);
  buffer_free(&native_text);
  buffer_free(&scratch_text);
  buffer_free(&json_text);
  free(gray);
  // Answers 0 only if the number checks passed, every script ended as meant and the heap is empty.
  // The digest is printed for comparison and does not count here.
  return big_failures == 0 && as_meant == COUNT_OF(scripts) && heap_counts.live == 0 ? 0 : 1;
}
