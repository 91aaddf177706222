// A compression library and its test: LZ77 matching over hash chains, canonical Huffman codes for literals,
// lengths and distances, a bit writer and reader, CRC-32 and Adler-32 checks, and a container with a header,
// blocks and a trailer. main compresses generated texts of several kinds, expands them again and prints the sizes
// and checks, so that a wrong constant, table or string anywhere in the program shows in its output.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zrt.h"

// ---------------------------------------------------------------------------------------------------------------
// Checks

static uint32_t crc_table[256];

// Builds the table for the bit-reflected CRC-32, one entry per byte value. It must run before any
// call of crc32, so main calls it first. Entry 128 shifts down to 1 in seven steps, and the eighth
// turns it into 0xedb88320.
static void crc_init(void) {
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    crc_table[n] = c;
  }
}

// The inversion on entry undoes the one on exit, so a result can be passed back in to go on:
// crc32(crc32(0, a), b) is the CRC of a followed by b. main builds its digest this way.
static uint32_t crc32(uint32_t crc, const uint8_t *data, size_t length) {
  crc = ~crc;
  for (size_t i = 0; i < length; i++) crc = crc_table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

// Reducing at each byte keeps both sums below 65521, so each fits in 16 bits of the result. The
// single byte 97 gives a = 98 and b = 98, hence 0x00620062; no bytes give 1.
static uint32_t adler32(const uint8_t *data, size_t length) {
  uint32_t a = 1, b = 0;
  for (size_t i = 0; i < length; i++) {
    a = (a + data[i]) % 65521u;
    b = (b + a) % 65521u;
  }
  return b << 16 | a;
}

// ---------------------------------------------------------------------------------------------------------------
// Length and distance codes: a base and a count of extra bits per code, as the deflate format numbers them.

static const uint16_t length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
static const uint8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
static const uint16_t distance_base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                           193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
static const uint8_t distance_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Picks the highest base that is not above the length; the rest goes into the extra bits. Length
// 20 gives code 12 (base 19) with 1 in two extra bits. Length 258 gets code 28, which has no extra
// bits, although 227 + 31 would reach it too.
static int length_code(int length) {
  int code = 0;
  while (code < 28 && length_base[code + 1] <= length) code++;
  return code;
}

// Distance 100 gives code 13, base 97, with 3 in five extra bits. The last code reaches 24577 +
// 8191 = 32768, which is exactly WINDOW.
static int distance_code(int distance) {
  int code = 0;
  while (code < 29 && distance_base[code + 1] <= distance) code++;
  return code;
}

// ---------------------------------------------------------------------------------------------------------------
// Bits

typedef struct {
  uint8_t *data;
  size_t capacity, length;
  uint64_t bits;
  int count;
} bit_writer;

// Bits fill each byte from the low end. The value must have no bits set above n, since nothing
// masks it here. Fewer than 8 bits are left pending after each call, so the 64-bit store has room
// for 32 more.
static void put_bits(bit_writer *w, uint32_t value, int n) {
  w->bits |= (uint64_t)value << w->count;
  w->count += n;
  while (w->count >= 8) {
    // A full buffer drops the byte but still counts it, so length tells the size that was needed
    // and squeeze can compare it with the capacity afterwards.
    if (w->length < w->capacity) w->data[w->length] = (uint8_t)w->bits;
    w->length++;
    w->bits >>= 8;
    w->count -= 8;
  }
}

static void flush_bits(bit_writer *w) {
  if (w->count > 0) put_bits(w, 0, 8 - w->count);
}

typedef struct {
  const uint8_t *data;
  size_t length, at;
  uint64_t bits;
  int count;
  int overrun;
} bit_reader;

// Loads a byte only when the pending bits run short, so fewer than 8 remain after each call;
// expand relies on this to find the trailer. Past the end it supplies zeros and sets overrun,
// which stays set, so callers may test it later. With n = 0 it returns 0 and loads nothing.
static uint32_t get_bits(bit_reader *r, int n) {
  while (r->count < n) {
    uint64_t byte = 0;
    if (r->at < r->length) byte = r->data[r->at];
    else r->overrun = 1;
    r->at++;
    r->bits |= byte << r->count;
    r->count += 8;
  }
  uint32_t v = (uint32_t)(r->bits & ((1ull << n) - 1));
  r->bits >>= n;
  r->count -= n;
  return v;
}

// ---------------------------------------------------------------------------------------------------------------
// Huffman codes: lengths from frequencies (a heap-free build over a sorted list, then limited to 15 bits),
// canonical codes from lengths, and a decoding table of counts and symbols.

#define MAX_BITS 15
// 256 byte values, the end of block at 256, and 29 length codes from 257 to 285.
#define LITERALS 286
#define DISTANCES 30

typedef struct {
  uint32_t frequency;
  int symbol;
  int parent;
  int depth;
} tree_node;

// The tie on symbol makes the order total, so the result does not depend on how qsort arranges
// equal elements, and equal input gives equal code lengths.
static int by_frequency(const void *a, const void *b) {
  const tree_node *x = a, *y = b;
  if (x->frequency != y->frequency) return x->frequency < y->frequency ? -1 : 1;
  return x->symbol - y->symbol;
}

// A symbol with frequency 0 gets length 0, which means it has no code. The node array holds at
// most count leaves and count - 1 internal nodes, so count must not exceed LITERALS.
static void build_lengths(const uint32_t *frequency, int count, uint8_t *lengths) {
  tree_node nodes[2 * LITERALS];
  int leaves = 0;
  memset(lengths, 0, (size_t)count);
  for (int s = 0; s < count; s++)
    if (frequency[s] != 0) nodes[leaves++] = (tree_node){frequency[s], s, -1, 0};
  if (leaves == 0) return;
  // A lone leaf would be the root at depth 0, and length 0 already means unused, so it gets one
  // bit. This happens for the literal code of an empty block, where just the end of block is
  // counted.
  if (leaves == 1) {
    lengths[nodes[0].symbol] = 1;
    return;
  }
  qsort(nodes, (size_t)leaves, sizeof nodes[0], by_frequency);
  // Two queues: the sorted leaves and the internal nodes in the order they are made.
  int total = leaves, next_leaf = 0, next_inner = leaves;
  // Internal nodes are made in order of rising weight, so the smallest node left is at the front
  // of one of the two queues. Frequencies 1, 1, 2, 5 merge to 2, 4 and 9, giving depths 3, 3, 2,
  // 1. The loop ends when one node, the root, is left.
  while (total - next_inner + (leaves - next_leaf) > 1) {
    int pick[2];
    for (int k = 0; k < 2; k++) {
      // On a tie the leaf is taken first, which keeps the tree shallower.
      if (next_leaf < leaves && (next_inner >= total || nodes[next_leaf].frequency <= nodes[next_inner].frequency))
        pick[k] = next_leaf++;
      else
        pick[k] = next_inner++;
    }
    nodes[total] = (tree_node){nodes[pick[0]].frequency + nodes[pick[1]].frequency, -1, -1, 0};
    nodes[pick[0]].parent = nodes[pick[1]].parent = total;
    total++;
  }
  // A parent has a higher index than its children, so going downwards finds its depth already set.
  // The root at total - 1 keeps depth 0.
  for (int i = total - 2; i >= 0; i--) nodes[i].depth = nodes[nodes[i].parent].depth + 1;
  // Lengths past the limit are shortened, and the code is filled up again from the longest lengths.
  int per_length[64] = {0};
  for (int i = 0; i < leaves; i++) per_length[nodes[i].depth > MAX_BITS ? MAX_BITS : nodes[i].depth]++;
  int overflow = 0;
  for (int i = 0; i < leaves; i++)
    if (nodes[i].depth > MAX_BITS) overflow++;
  while (overflow > 0) {
    int bits = MAX_BITS - 1;
    while (per_length[bits] == 0) bits--;
    per_length[bits]--;
    per_length[bits + 1] += 2;
    per_length[MAX_BITS]--;
    overflow -= 2;
  }
  // The longest codes go to the least frequent symbols.
  int at = 0;
  for (int bits = MAX_BITS; bits >= 1; bits--)
    for (int k = 0; k < per_length[bits]; k++) lengths[nodes[at++].symbol] = (uint8_t)bits;
}

// Gives codes of one length consecutive values in symbol order, after those of shorter lengths.
// Lengths 2, 1, 3, 3 yield 10, 0, 110, 111. make_decoder orders its symbols the same way, so the
// lengths are all that a block has to carry.
static void canonical_codes(const uint8_t *lengths, int count, uint16_t *codes) {
  int per_length[MAX_BITS + 1] = {0};
  for (int s = 0; s < count; s++) per_length[lengths[s]]++;
  // Unused symbols take no code space; counted here, they would push up the first code of length
  // 1.
  per_length[0] = 0;
  int next[MAX_BITS + 1];
  int code = 0;
  for (int bits = 1; bits <= MAX_BITS; bits++) {
    code = (code + per_length[bits - 1]) << 1;
    next[bits] = code;
  }
  for (int s = 0; s < count; s++) {
    if (lengths[s] == 0) continue;
    // The code's bits go out first bit first: reverse them for the little-endian bit writer.
    int c = next[lengths[s]]++, r = 0;
    // The 3-bit code 110 becomes 011, so decode_symbol, which reads single bits, meets the top bit
    // of the code first.
    for (int b = 0; b < lengths[s]; b++) r |= ((c >> b) & 1) << (lengths[s] - 1 - b);
    codes[s] = (uint16_t)r;
  }
}

typedef struct {
  int16_t counts[MAX_BITS + 1];
  int16_t symbols[LITERALS];
} decoder;

// Refuses lengths that claim more codes than exist, but accepts incomplete sets: a block without
// matches has no distance codes at all, and a lone symbol uses half of the one-bit space. Lengths
// must not exceed MAX_BITS, which the 4-bit fields in the stream ensure.
static int make_decoder(decoder *d, const uint8_t *lengths, int count) {
  memset(d->counts, 0, sizeof d->counts);
  for (int s = 0; s < count; s++) d->counts[lengths[s]]++;
  int offsets[MAX_BITS + 2];
  offsets[1] = 0;
  for (int bits = 1; bits <= MAX_BITS; bits++) offsets[bits + 1] = offsets[bits] + d->counts[bits];
  // Tracks the codes still free at each length: they double with every bit and shrink by those
  // used. Three codes of length 1 give 2 - 3 = -1 and are refused.
  int left = 1;
  for (int bits = 1; bits <= MAX_BITS; bits++) {
    left <<= 1;
    left -= d->counts[bits];
    if (left < 0) return 0;  // over-subscribed
  }
  for (int s = 0; s < count; s++)
    if (lengths[s] != 0) d->symbols[offsets[lengths[s]]++] = (int16_t)s;
  return 1;
}

// first is the lowest code of the current length, and index is where its symbols start. With
// lengths 2, 1, 3, 3 the symbols are stored as 1, 0, 2, 3; the bits 1, 1, 0 reach code 6 with
// first = 6 and index = 2, so the result is symbol 2.
static int decode_symbol(bit_reader *r, const decoder *d) {
  int code = 0, first = 0, index = 0;
  for (int bits = 1; bits <= MAX_BITS; bits++) {
    code |= (int)get_bits(r, 1);
    int count = d->counts[bits];
    if (code - count < first) return d->symbols[index + (code - first)];
    index += count;
    first += count;
    first <<= 1;
    code <<= 1;
  }
  // Fifteen bits matched no code, which an incomplete or empty set allows.
  return -1;
}

// ---------------------------------------------------------------------------------------------------------------
// Matching

#define WINDOW 32768
#define MIN_MATCH 3
#define MAX_MATCH 258
#define HASH_BITS 13

typedef struct {
  uint16_t length;  // 0: a literal
  uint16_t distance;
  uint8_t literal;
} symbol;

typedef struct {
  int chain_limit;
  int lazy;
  const char *name;
} level;

static const level levels[] = {
    {4, 0, "fast"},
    {32, 1, "default"},
    {256, 1, "best"},
};

// Reads three bytes, so callers check that they exist. The mask drops high bits of p[0], so
// different triples may share a chain, and longest_match has to compare the bytes themselves.
static uint32_t hash3(const uint8_t *p) { return ((uint32_t)p[0] << 10 ^ (uint32_t)p[1] << 5 ^ p[2]) & ((1u << HASH_BITS) - 1); }

// Returns 0 when fewer than MIN_MATCH bytes agree. *distance may have been written even then, so
// it counts only with a nonzero result.
static int longest_match(const uint8_t *data, size_t length, size_t at, const int32_t *head, const int32_t *prev,
                         int chain_limit, int *distance) {
  int best = 0;
  if (at + MIN_MATCH > length) return 0;
  int32_t candidate = head[hash3(data + at)];
  int limit = (int)(length - at < MAX_MATCH ? length - at : MAX_MATCH);
  // Chains run from the newest position to the oldest, and only a longer match replaces the best,
  // so the nearest of equals wins. The distance test also guards the links: the slot in prev of a
  // position outside the window may belong to a newer one.
  while (candidate >= 0 && chain_limit-- > 0 && at - (size_t)candidate <= WINDOW) {
    const uint8_t *a = data + candidate, *b = data + at;
    // A candidate can beat the best only if it agrees at this index too, which saves most full
    // comparisons. best is below limit here, since a match of full length leaves the loop, so the
    // read stays inside the data.
    if (a[best] == b[best]) {
      int n = 0;
      while (n < limit && a[n] == b[n]) n++;
      if (n > best) {
        best = n;
        *distance = (int)(at - (size_t)candidate);
        if (n == limit) break;
      }
    }
    candidate = prev[candidate % WINDOW];
  }
  return best >= MIN_MATCH ? best : 0;
}

// prev is a ring with one slot per position in the window. Positions must come in rising order,
// each once, for the chains to run backwards. The last two positions of the data start no triple
// and are left out.
static void insert_position(const uint8_t *data, size_t length, size_t at, int32_t *head, int32_t *prev) {
  if (at + MIN_MATCH > length) return;
  uint32_t h = hash3(data + at);
  prev[at % WINDOW] = head[h];
  head[h] = (int32_t)at;
}

// Each symbol covers at least one byte, so out needs room for at most length entries.
static size_t find_symbols(const uint8_t *data, size_t length, const level *lv, symbol *out) {
  int32_t *head = malloc(sizeof(int32_t) << HASH_BITS);
  int32_t *prev = malloc(sizeof(int32_t) * WINDOW);
  for (int i = 0; i < 1 << HASH_BITS; i++) head[i] = -1;
  size_t count = 0, at = 0;
  while (at < length) {
    int distance = 0;
    int match = longest_match(data, length, at, head, prev, lv->chain_limit, &distance);
    size_t inserted = at;  // positions before this one are in the chains
    if (match != 0 && lv->lazy && at + 1 + MIN_MATCH <= length) {
      // Lazy matching: a longer match one byte later wins over this one, which becomes a literal.
      insert_position(data, length, at, head, prev);
      inserted = at + 1;
      int later_distance = 0;
      int later = longest_match(data, length, at + 1, head, prev, lv->chain_limit, &later_distance);
      if (later > match) {
        out[count++] = (symbol){0, 0, data[at]};
        at++;
        match = later;
        distance = later_distance;
      }
    }
    size_t step = match != 0 ? (size_t)match : 1;
    out[count++] = match != 0 ? (symbol){(uint16_t)match, (uint16_t)distance, 0} : (symbol){0, 0, data[at]};
    // Positions inside a match are chained as well, so later matches can start there. Starting
    // from inserted keeps the position added by the lazy step from going in twice, which would
    // make its link point to itself.
    for (size_t k = inserted > at ? inserted : at; k < at + step; k++) insert_position(data, length, k, head, prev);
    at += step;
  }
  free(head);
  free(prev);
  return count;
}

// ---------------------------------------------------------------------------------------------------------------
// The container: "SQZ1", the level, the original length and its CRC, then blocks, then the Adler-32 of the data.
// A block: a last-block bit, the code lengths of literals and distances (4 bits each), the symbols, end of block.

#define BLOCK_SYMBOLS 16384

typedef struct {
  size_t compressed;
  int blocks;
  int matches, literals;
} stats;

static void put_u32(bit_writer *w, uint32_t v) {
  for (int i = 0; i < 4; i++) put_bits(w, (v >> (8 * i)) & 0xff, 8);
}

static uint32_t get_u32(bit_reader *r) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= get_bits(r, 8) << (8 * i);
  return v;
}

// Works in two passes: the first counts the symbols to build the codes, the second writes them.
// The lengths cost 316 fields of 4 bits, so each block carries 1265 bits before its first symbol.
static void write_block(bit_writer *w, const symbol *symbols, size_t count, int last, stats *st) {
  uint32_t lf[LITERALS] = {0}, df[DISTANCES] = {0};
  for (size_t i = 0; i < count; i++) {
    if (symbols[i].length == 0) {
      lf[symbols[i].literal]++;
    } else {
      lf[257 + length_code(symbols[i].length)]++;
      df[distance_code(symbols[i].distance)]++;
    }
  }
  // The end of block is written once per block and needs a code even when there are no other
  // symbols.
  lf[256] = 1;
  uint8_t ll[LITERALS], dl[DISTANCES];
  uint16_t lc[LITERALS] = {0}, dc[DISTANCES] = {0};
  build_lengths(lf, LITERALS, ll);
  build_lengths(df, DISTANCES, dl);
  canonical_codes(ll, LITERALS, lc);
  canonical_codes(dl, DISTANCES, dc);
  put_bits(w, (uint32_t)last, 1);
  for (int s = 0; s < LITERALS; s++) put_bits(w, ll[s], 4);
  for (int s = 0; s < DISTANCES; s++) put_bits(w, dl[s], 4);
  for (size_t i = 0; i < count; i++) {
    const symbol *y = &symbols[i];
    if (y->length == 0) {
      put_bits(w, lc[y->literal], ll[y->literal]);
      st->literals++;
      continue;
    }
    // expand reads the four parts in this same order: length code, its extra bits, distance code,
    // its extra bits.
    int l = length_code(y->length), d = distance_code(y->distance);
    put_bits(w, lc[257 + l], ll[257 + l]);
    put_bits(w, (uint32_t)(y->length - length_base[l]), length_extra[l]);
    put_bits(w, dc[d], dl[d]);
    put_bits(w, (uint32_t)(y->distance - distance_base[d]), distance_extra[d]);
    st->matches++;
  }
  put_bits(w, lc[256], ll[256]);
  st->blocks++;
}

// Returns the size of the stream, or 0 when it did not fit in capacity. level_index must be a
// valid index into levels.
static size_t squeeze(const uint8_t *data, size_t length, int level_index, uint8_t *out, size_t capacity, stats *st) {
  memset(st, 0, sizeof *st);
  bit_writer w = {out, capacity, 0, 0, 0};
  put_bits(&w, 'S', 8), put_bits(&w, 'Q', 8), put_bits(&w, 'Z', 8), put_bits(&w, '1', 8);
  put_bits(&w, (uint32_t)level_index, 8);
  put_u32(&w, (uint32_t)length);
  put_u32(&w, crc32(0, data, length));
  // The extra element keeps the request above zero bytes for empty input.
  symbol *symbols = malloc(sizeof(symbol) * (length + 1));
  size_t count = find_symbols(data, length, &levels[level_index], symbols);
  size_t done = 0;
  // The body runs at least once, so empty input still gets a block marked as last. 24000 literals
  // would make one block of 16384 and a last one of 7616.
  do {
    size_t n = count - done < BLOCK_SYMBOLS ? count - done : BLOCK_SYMBOLS;
    write_block(&w, symbols + done, n, done + n == count, st);
    done += n;
  } while (done < count);
  free(symbols);
  // Pads to a whole byte, so that the checksum starts on a byte boundary, where expand looks for
  // it.
  flush_bits(&w);
  put_u32(&w, adler32(data, length));
  st->compressed = w.length;
  return w.length <= capacity ? w.length : 0;
}

// The reasons an expansion fails.
static const char *const expand_errors[] = {
    "none", "not a squeezed stream", "bad code lengths", "bad symbol", "distance before the start",
    "output larger than announced", "stream ends early", "CRC mismatch", "Adler-32 mismatch",
};

// Returns an index into expand_errors. On success the caller owns *out and must free it; on
// failure the buffer is released here and both outputs stay untouched.
static int expand(const uint8_t *in, size_t length, uint8_t **out, size_t *out_length) {
  bit_reader r = {in, length, 0, 0, 0, 0};
  if (get_bits(&r, 8) != 'S' || get_bits(&r, 8) != 'Q' || get_bits(&r, 8) != 'Z' || get_bits(&r, 8) != '1') return 1;
  (void)get_bits(&r, 8);
  uint32_t total = get_u32(&r), crc = get_u32(&r);
  uint8_t *data = malloc(total + 1);
  size_t at = 0;
  int last = 0;
  decoder *lit = malloc(sizeof *lit), *dist = malloc(sizeof *dist);
  int error = 0;
  while (!last && error == 0) {
    last = (int)get_bits(&r, 1);
    uint8_t ll[LITERALS], dl[DISTANCES];
    for (int s = 0; s < LITERALS; s++) ll[s] = (uint8_t)get_bits(&r, 4);
    for (int s = 0; s < DISTANCES; s++) dl[s] = (uint8_t)get_bits(&r, 4);
    if (!make_decoder(lit, ll, LITERALS) || !make_decoder(dist, dl, DISTANCES)) {
      error = 2;
      break;
    }
    for (;;) {
      int s = decode_symbol(&r, lit);
      // Tested before the symbol is used, because the zeros supplied past the end can decode to a
      // valid one.
      if (r.overrun) {
        error = 6;
        break;
      }
      if (s < 0 || s > 285) {
        error = 3;
        break;
      }
      if (s < 256) {
        if (at >= total) {
          error = 5;
          break;
        }
        data[at++] = (uint8_t)s;
        continue;
      }
      if (s == 256) break;
      int l = s - 257;
      int n = length_base[l] + (int)get_bits(&r, length_extra[l]);
      int d = decode_symbol(&r, dist);
      if (d < 0 || d > 29) {
        error = 3;
        break;
      }
      // The smallest base is 1, so back is never 0, and the test below keeps the source within
      // bytes already written.
      size_t back = distance_base[d] + get_bits(&r, distance_extra[d]);
      if (back > at) {
        error = 4;
        break;
      }
      // Checked for the whole match up front, so the copy loop needs no test of its own.
      if (at + (size_t)n > total) {
        error = 5;
        break;
      }
      // Source and target may overlap, so the copy must go forward one byte at a time: with back =
      // 1 the last byte is repeated n times.
      for (int k = 0; k < n; k++, at++) data[at] = data[at - back];
    }
  }
  free(lit);
  free(dist);
  if (error == 0) {
    // The trailer starts at the next byte.
    r.bits = 0;
    r.count = 0;
    uint32_t adler = get_u32(&r);
    if (r.overrun) error = 6;
    else if (at != total || crc32(0, data, at) != crc) error = 7;
    else if (adler32(data, at) != adler) error = 8;
  }
  if (error != 0) {
    free(data);
    return error;
  }
  *out = data;
  *out_length = at;
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Texts to squeeze

static uint32_t seed = 12345;
// The shift drops the low 8 bits, which repeat after at most 256 steps in such a generator. seed
// is shared by all calls, so each text depends on those made before it.
static uint32_t next_random(void) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

static const char *const words[] = {
    "the",    "quick", "brown",   "fox",      "jumps",   "over",     "lazy",   "dog",     "linker",  "section",
    "symbol", "merge", "string",  "constant", "address", "relocate", "branch", "literal", "segment", "table",
    "entry",  "frame", "unwind",  "archive",  "member",  "object",   "output", "input",   "offset",  "page",
};

// Returns the number of bytes filled, which can be less than length for prose and tables, as they
// stop before a word or line that would not fit. No terminating zero is added.
static size_t make_text(uint8_t *out, size_t length, int kind) {
  size_t at = 0;
  switch (kind) {
    case 0:  // prose of common words
      while (at < length) {
        const char *w = words[next_random() % (sizeof words / sizeof words[0])];
        size_t n = strlen(w);
        if (at + n + 1 > length) break;
        memcpy(out + at, w, n);
        at += n;
        out[at++] = next_random() % 11 == 0 ? '\n' : ' ';
      }
      break;
    case 1:  // random bytes: nothing to gain
      while (at < length) out[at++] = (uint8_t)next_random();
      break;
    case 2:  // one byte over and over
      memset(out, 'z', length);
      at = length;
      break;
    case 3: {  // a table of numbers
      char line[64];
      for (int i = 0; at < length; i++) {
        int n = snprintf(line, sizeof line, "%6d %08x %s\n", i * 37, (unsigned)(i * 2654435761u),
                         words[i % (sizeof words / sizeof words[0])]);
        if (at + (size_t)n > length) break;
        memcpy(out + at, line, (size_t)n);
        at += (size_t)n;
      }
      break;
    }
  }
  return at;
}

static const char *const kind_names[] = {"prose", "random", "repeated", "table"};

int main(void) {
  crc_init();
  const size_t size = 24000;
  uint8_t *text = malloc(size);
  // Random bytes can grow: a literal code takes up to 15 bits, and each block adds its table of
  // lengths.
  uint8_t *packed = malloc(size * 2 + 1024);
  int failures = 0;
  uint32_t digest = 0;
  for (int kind = 0; kind < 4; kind++) {
    size_t n = make_text(text, size, kind);
    for (int lv = 0; lv < (int)(sizeof levels / sizeof levels[0]); lv++) {
      stats st;
      size_t m = squeeze(text, n, lv, packed, size * 2 + 1024, &st);
      uint8_t *back = NULL;
      size_t back_length = 0;
      int error = m != 0 ? expand(packed, m, &back, &back_length) : 5;
      // The comparison runs only after a successful expansion, since back is still NULL otherwise.
      int same = error == 0 && back_length == n && memcmp(back, text, n) == 0;
      if (!same) failures++;
      digest = crc32(digest, packed, m);
      char line[160];
      snprintf(line, sizeof line, "%-8s %-7s %6zu -> %6zu bytes, %d blocks, %5d matches, %5d literals, crc %08x: %s\n",
               kind_names[kind], levels[lv].name, n, m, st.blocks, st.matches, st.literals,
               (unsigned)crc32(0, text, n), same ? "round trip" : expand_errors[error]);
      zrt_puts(line);
      free(back);
    }
  }
  // Damaged streams must be refused, not expanded into garbage.
  size_t n = make_text(text, 4000, 0);
  stats st;
  size_t m = squeeze(text, n, 1, packed, size * 2 + 1024, &st);
  // Offset 0 hits the signature; 9 is the first byte of the CRC, after 4 bytes of signature, 1 of
  // level and 4 of length; m / 2 is the middle of the stream, and m - 2 lies in the Adler-32
  // trailer.
  const size_t damage[] = {0, 9, m / 2, m - 2};
  for (size_t i = 0; i < sizeof damage / sizeof damage[0]; i++) {
    packed[damage[i]] ^= 0x5a;
    uint8_t *back = NULL;
    size_t back_length = 0;
    int error = expand(packed, m, &back, &back_length);
    zrt_printf("damaged at %zu: %s\n", damage[i], expand_errors[error]);
    if (error == 0) failures++;
    free(back);
    // The same XOR again restores the byte, so each round tests one damaged place alone.
    packed[damage[i]] ^= 0x5a;
  }
  zrt_printf("digest of every stream %08x, %d failures\n", (unsigned)digest, failures);
  free(text);
  free(packed);
  return failures;
}
