// A CoreMark-like kernel in C: linked-list search and sort, integer matrix products, a text state machine and
// CRC-16, repeated over fixed inputs; the CRC of all results is checked against its known value.
#include "zrt.h"

// The CRC tested in main was computed with these sizes, so a change to one of them means computing
// 0x89a8 afresh.
enum { ITERATIONS = 800, LIST_NODES = 200, MATRIX_N = 12, TEXT_LENGTH = 360 };

#ifndef BENCH_SCALE
#define BENCH_SCALE 1
#endif

// Feeds one byte in, lowest bit first, shifting right with the polynomial 0xa001. From a CRC of 0,
// the byte 0x01 gives 0xc0c1.
static uint16_t crc16_step(uint16_t crc, uint8_t byte) {
  for (int bit = 0; bit < 8; bit++) {
    // Taken before the two shifts below, which drop the low bits it compares.
    uint16_t mix = (uint16_t)((crc ^ byte) & 1);
    crc >>= 1;
    if (mix) crc ^= 0xa001;
    byte >>= 1;
  }
  return crc;
}

static uint16_t crc16_word(uint16_t crc, uint32_t value) {
  // Shifts pick the bytes, low byte first, so the CRC does not depend on the byte order of the
  // machine.
  for (int i = 0; i < 4; i++) crc = crc16_step(crc, (uint8_t)(value >> (8 * i)));
  return crc;
}

// ---- Linked list ------------------------------------------------------------------------------------------

struct node {
  struct node *next;
  int32_t key;
  int32_t value;
};

static struct node nodes[LIST_NODES];

// Prepends from the last node to the first, so the list runs through nodes[0] to nodes[199] with
// values 0 to 199 in order. It relinks the same static nodes, so a list built earlier is gone
// after each call.
static struct node *list_build(uint32_t seed) {
  struct node *head = 0;
  for (int i = LIST_NODES - 1; i >= 0; i--) {
    seed = seed * 1103515245u + 12345u;
    // Keys lie in 0 to 1023 and may repeat. Bits 8 to 17 are used because the lowest bits of such
    // a generator repeat after short periods.
    nodes[i].key = (int32_t)((seed >> 8) & 0x3ff);
    nodes[i].value = i;
    nodes[i].next = head;
    head = &nodes[i];
  }
  return head;
}

static struct node *list_find(struct node *head, int32_t key) {
  while (head != 0 && head->key != key) head = head->next;
  return head;
}

// Merge sort of a singly linked list by key, bottom-up, as CoreMark sorts its list.
static struct node *list_sort(struct node *list) {
  // Each pass merges neighbouring sorted runs of this size and then doubles it. For 200 nodes the
  // sizes go from 1 to 128, eight passes, and the last one makes a single merge, which ends the
  // sort.
  for (int size = 1;; size *= 2) {
    struct node *p = list, *tail = 0;
    list = 0;
    int merges = 0;
    while (p != 0) {
      merges++;
      struct node *q = p;
      int psize = 0;
      // Moves q to the start of the second run. Near the end of the list the first run may be
      // shorter than size, which psize records.
      for (int i = 0; i < size && q != 0; i++) {
        psize++;
        q = q->next;
      }
      int qsize = size;
      while (psize > 0 || (qsize > 0 && q != 0)) {
        struct node *e;
        if (psize == 0) {
          e = q;
          q = q->next;
          qsize--;
        } else if (qsize == 0 || q == 0 || p->key <= q->key) {
          // Equal keys are taken from the first run, so nodes with the same key keep their earlier
          // order.
          e = p;
          p = p->next;
          psize--;
        } else {
          e = q;
          q = q->next;
          qsize--;
        }
        if (tail != 0)
          tail->next = e;
        else
          list = e;
        tail = e;
      }
      p = q;
    }
    // The last node taken may still link to a node now placed before it, so the list is cut here.
    // The list must hold at least one node, or tail would be null.
    tail->next = 0;
    if (merges <= 1) return list;
  }
}

static uint16_t bench_list(uint16_t crc, uint32_t seed) {
  struct node *head = list_build(seed);
  for (int32_t key = 0; key < 64; key++) {
    struct node *found = list_find(head, key * 16);
    // A miss feeds 0xffff, which cannot be mistaken for a found value, as those stop at 199.
    crc = crc16_word(crc, found != 0 ? (uint32_t)found->value : 0xffffu);
  }
  head = list_sort(head);
  for (struct node *n = head; n != 0; n = n->next) crc = crc16_step(crc, (uint8_t)n->key);
  return crc;
}

// ---- Matrices ---------------------------------------------------------------------------------------------

static int32_t matrix_a[MATRIX_N][MATRIX_N], matrix_b[MATRIX_N][MATRIX_N], matrix_c[MATRIX_N][MATRIX_N];

static uint16_t bench_matrix(uint16_t crc, int32_t seed) {
  for (int i = 0; i < MATRIX_N; i++)
    for (int j = 0; j < MATRIX_N; j++) {
      // The mask keeps entries in 0 to 255 even where the sum is negative: seed 0, i 0, j 1 gives
      // -3, stored as 253. A product sum is thus at most 12 * 255 * 255 = 780300, and no total
      // overflows 32 bits.
      matrix_a[i][j] = (seed + i * 7 - j * 3) & 0xff;
      matrix_b[i][j] = (seed * 3 + i - j * 5) & 0xff;
    }
  for (int i = 0; i < MATRIX_N; i++)
    for (int j = 0; j < MATRIX_N; j++) {
      int32_t sum = 0;
      for (int k = 0; k < MATRIX_N; k++) sum += matrix_a[i][k] * matrix_b[k][j];
      matrix_c[i][j] = sum;
    }
  int32_t total = 0;
  for (int i = 0; i < MATRIX_N; i++)
    for (int j = 0; j < MATRIX_N; j++) {
      int32_t v = matrix_c[i][j] + seed;
      total += (v > 0x4000) ? (v >> 2) : v;
    }
  return crc16_word(crc, (uint32_t)total);
}

// ---- State machine ----------------------------------------------------------------------------------------

enum state { START, INTEGER, FRACTION, EXPONENT, SCIENTIFIC, INVALID, STATES };

// INVALID has no way out until the caller resets the state. A sign leads straight to INTEGER, so
// "++" fails on its second character, while "4.5e+7" passes through FRACTION and EXPONENT to
// SCIENTIFIC.
static enum state next_state(enum state s, char c) {
  int digit = c >= '0' && c <= '9';
  switch (s) {
    case START:
      if (digit) return INTEGER;
      if (c == '+' || c == '-') return INTEGER;
      if (c == '.') return FRACTION;
      return INVALID;
    case INTEGER:
      if (digit) return INTEGER;
      if (c == '.') return FRACTION;
      if (c == 'e' || c == 'E') return EXPONENT;
      return INVALID;
    case FRACTION:
      if (digit) return FRACTION;
      if (c == 'e' || c == 'E') return EXPONENT;
      return INVALID;
    case EXPONENT:
      if (digit || c == '+' || c == '-') return SCIENTIFIC;
      return INVALID;
    case SCIENTIFIC:
      return digit ? SCIENTIFIC : INVALID;
    default:
      return INVALID;
  }
}

static char text[TEXT_LENGTH];

static void text_build(void) {
  static const char *const words[] = {"5012", "1.234", "-874", "+122", "4.5e+7", ".23e-3", "T0.3e-1F", "-.5e",
                                      "7", "-3.141", "++", "9e9"};
  int at = 0;
  // The longest word takes 8 characters and a comma, so a word begun at 349 ends at 358, leaving
  // room for the terminator.
  for (unsigned w = 0; at < TEXT_LENGTH - 10; w++) {
    const char *word = words[w % (sizeof words / sizeof words[0])];
    while (*word != 0) text[at++] = *word++;
    text[at++] = ',';
  }
  text[at] = 0;
}

static uint16_t bench_state(uint16_t crc) {
  uint32_t counts[STATES] = {0};
  enum state s = START;
  for (const char *p = text; *p != 0; p++) {
    if (*p == ',') {
      // Counts the state in which a word ended. The text ends with a comma, so the last word is
      // counted too.
      counts[s]++;
      s = START;
    } else {
      s = next_state(s, *p);
    }
  }
  for (int i = 0; i < STATES; i++) crc = crc16_word(crc, counts[i]);
  return crc;
}

// The whole kernel, from a zero CRC.
static uint16_t coremark(void) {
  text_build();
  uint16_t crc = 0;
  for (uint32_t iteration = 0; iteration < ITERATIONS; iteration++) {
    // Each part continues the CRC of the one before, so their order is part of the expected
    // result.
    crc = bench_list(crc, iteration);
    crc = bench_matrix(crc, (int32_t)iteration);
    crc = bench_state(crc);
  }
  return crc;
}

int main(void) {
  uint16_t crc = 0;
  // The longer variants of the bench run the whole kernel BENCH_SCALE times, each time to the same CRC.
  for (int round = 0; round < BENCH_SCALE; round++) {
    crc = coremark();
    // Stopping here keeps the wrong CRC for the report below.
    if (crc != 0x89a8) break;
  }
  zrt_printf("coremark: result %04x\n", crc);
  // The value the same code computed under QEMU: a simulator that gets any step wrong fails here.
  if (crc != 0x89a8) {
    zrt_eprintf("coremark: expected 89a8\n");
    return 1;
  }
  return 0;
}
