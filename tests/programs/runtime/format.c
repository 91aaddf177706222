// printf-style formatter of the test programs: integers, characters, texts, hex and (with FP) floats.
#include "zrt.h"

// Where formatted characters go: a bounded buffer, or a console stream through a small chunk buffer
// so that an unbuffered stream gets one write per chunk rather than per character.
enum { CHUNK_SIZE = 256 };
// The stream field picks the mode: 0 uses buffer and size, any other value uses chunk and pending.
// The length is kept in both modes, as it is what the formatter answers.
typedef struct {
  char *buffer;
  size_t size;
  size_t length;  // characters produced so far, stored or not
  int stream;     // 0 for a buffer
  // Bytes waiting in chunk; below CHUNK_SIZE whenever sink_put returns.
  size_t pending;
  char chunk[CHUNK_SIZE];
} sink;

static void sink_drain(sink *out) {
  zrt_write(out->stream, out->chunk, out->pending);
  out->pending = 0;
}

static void sink_put(sink *out, char c) {
  if (out->stream != 0) {
    out->chunk[out->pending++] = c;
    if (out->pending == CHUNK_SIZE) sink_drain(out);
  } else if (out->length + 1 < out->size) {
    // The test above holds back the last byte for the NUL: with size 5, indexes 0 to 3 are stored
    // and the rest is dropped. With size 0 nothing is stored.
    out->buffer[out->length] = c;
  }
  // Counts dropped characters too, so a caller can learn the size the full text needs.
  out->length++;
}

static void sink_repeat(sink *out, char c, int count) {
  for (; count > 0; count--) sink_put(out, c);
}

// parse_spec fills this with a positional initializer, so the order of the fields matters there.
typedef struct {
  int left;   // '-'
  int zero;   // '0'
  int plus;   // '+'
  int space;  // ' '
  int alt;    // '#'
  int width;
  int precision;  // -1 when none
} spec;

// Writes prefix and digits padded to the field width as the flags ask.
static void put_field(sink *out, const spec *s, const char *prefix, const char *digits, int digit_count) {
  int prefix_length = (int)strlen(prefix);
  // A precision sets the least number of digits. For "%5.3d" and 12, zeros is 1, total is 3 and
  // pad is 2, which gives two spaces and then 012.
  int zeros = s->precision > digit_count ? s->precision - digit_count : 0;
  int total = prefix_length + zeros + digit_count;
  int pad = s->width > total ? s->width - total : 0;
  // Spaces go before the sign, zeros after it, hence two separate steps: "%5d" of -12 gives "
  // -12", "%05d" gives "-0012". A precision cancels the '0' flag, and '-' overrides it.
  if (!s->left && !(s->zero && s->precision < 0)) sink_repeat(out, ' ', pad);
  for (int i = 0; i < prefix_length; i++) sink_put(out, prefix[i]);
  if (!s->left && s->zero && s->precision < 0) sink_repeat(out, '0', pad);
  sink_repeat(out, '0', zeros);
  for (int i = 0; i < digit_count; i++) sink_put(out, digits[i]);
  if (s->left) sink_repeat(out, ' ', pad);
}

// Digits of value in base, most significant first; answers their count.
static int unsigned_digits(char *digits, uint64_t value, unsigned base, int upper) {
  const char *table = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // Octal is the longest form in use: a 64-bit value takes at most 22 digits.
  char reversed[24];
  int count = 0;
  // The body runs at least once, so that 0 yields the digit "0". Digits come out lowest first and
  // are turned round below; no NUL is added, so callers need the count.
  do {
    reversed[count++] = table[value % base];
    value /= base;
  } while (value != 0);
  for (int i = 0; i < count; i++) digits[i] = reversed[count - 1 - i];
  return count;
}

static void put_integer(sink *out, const spec *s, uint64_t magnitude, int negative, unsigned base, int upper,
                        int is_signed) {
  char digits[24];
  int count = unsigned_digits(digits, magnitude, base, upper);
  // An explicit precision of 0 prints no digits for the value 0, though sign and padding still
  // apply.
  if (s->precision == 0 && magnitude == 0) count = 0;
  const char *prefix = "";
  if (is_signed) {
    prefix = negative ? "-" : s->plus ? "+" : s->space ? " " : "";
  } else if (s->alt && magnitude != 0) {
    // Zero gets no prefix, so "%#x" of 0 is "0", and so is "%p" of a null pointer.
    prefix = base == 16 ? (upper ? "0X" : "0x") : base == 8 ? "0" : "";
  }
  put_field(out, s, prefix, digits, count);
}

#if ZRT_FP
// Fixed-point digits of a finite, non-negative value below 1e18 with the given number of decimals.
static int fixed_digits(char *digits, double value, int precision) {
  // The limit of 1e18 keeps this conversion within 64 bits; put_float sends larger values to the
  // exponent form.
  uint64_t whole = (uint64_t)value;
  double fraction = value - (double)whole;
  char decimals[40];
  for (int i = 0; i < precision; i++) {
    fraction *= 10.0;
    int digit = (int)fraction;
    decimals[i] = (char)('0' + digit);
    fraction -= digit;
  }
  // Round half up on the remainder, carrying through the decimals into the whole part.
  if (fraction >= 0.5) {
    // For 9.996 with two decimals, both are '9' and the remainder is about 0.6: they turn into
    // "00", i ends at -1 and whole becomes 10, giving "10.00". With precision 0 the loop does not
    // run and the carry goes straight to whole.
    int i = precision - 1;
    for (; i >= 0; i--) {
      if (decimals[i] == '9') {
        decimals[i] = '0';
      } else {
        decimals[i]++;
        break;
      }
    }
    if (i < 0) whole++;
  }
  int count = unsigned_digits(digits, whole, 10, 0);
  if (precision > 0) {
    digits[count++] = '.';
    for (int i = 0; i < precision; i++) digits[count++] = decimals[i];
  }
  return count;
}

// Scales a finite, positive value into [1, 10) and answers the decimal exponent.
static int decimal_exponent(double *value) {
  int exponent = 0;
  while (*value >= 10.0) {
    *value /= 10.0;
    exponent++;
  }
  while (*value < 1.0) {
    *value *= 10.0;
    exponent--;
  }
  return exponent;
}

static int exponent_digits(char *digits, double value, int precision, int upper) {
  int exponent = 0;
  if (value != 0.0) exponent = decimal_exponent(&value);
  int count = fixed_digits(digits, value, precision);
  if (digits[0] == '1' && digits[1] == '0' && (count == 2 || digits[2] == '.')) {
    // Rounding carried into a second whole digit: 9.99.. became 10.0..
    value /= 10.0;
    exponent++;
    // With "%.2e", 9.996 first gives "10.00"; divided by ten it is formatted again as "1.00" with
    // exponent 1, so "1.00e+01" results.
    count = fixed_digits(digits, value, precision);
  }
  digits[count++] = upper ? 'E' : 'e';
  digits[count++] = exponent < 0 ? '-' : '+';
  unsigned magnitude = (unsigned)(exponent < 0 ? -exponent : exponent);
  // The exponent has at least two digits: e+05, but e+100.
  if (magnitude < 10) digits[count++] = '0';
  count += unsigned_digits(digits + count, magnitude, 10, 0);
  return count;
}

static void put_float(sink *out, const spec *s, double value, char conversion) {
  int upper = conversion == 'F' || conversion == 'E';
  // Reads the sign bit because a comparison with 0 would miss negative zero, which prints as
  // "-0.000000".
  int negative = __builtin_signbit(value) != 0;
  if (negative) value = -value;
  const char *prefix = negative ? "-" : s->plus ? "+" : s->space ? " " : "";
  spec field = *s;
  // The precision is used up on the decimals. Passed on, it would make put_field add leading zeros
  // and ignore the '0' flag.
  field.precision = -1;
  if (value != value || value == __builtin_inf()) {
    // Infinity and NaN are padded with spaces, never with zeros.
    field.zero = 0;
    const char *text = value != value ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
    put_field(out, &field, prefix, text, 3);
    return;
  }
  // The cap of 30 keeps the decimals within the 40 bytes of fixed_digits and the whole text within
  // the 80 below.
  int precision = s->precision < 0 ? 6 : s->precision > 30 ? 30 : s->precision;
  char digits[80];
  int count;
  if (conversion == 'e' || conversion == 'E' || value >= 1e18) {
    count = exponent_digits(digits, value, precision, upper);
  } else {
    count = fixed_digits(digits, value, precision);
  }
  put_field(out, &field, prefix, digits, count);
}
#endif

// Takes the argument list by pointer, so that a '*' read here moves the caller on to the value
// that follows it. Answers the first character after the precision, where a length modifier or the
// conversion stands.
static const char *parse_spec(const char *p, spec *s, va_list *args) {
  *s = (spec){0, 0, 0, 0, 0, 0, -1};
  // Flags may come in any order and repeat. A leading 0 is taken here, before the width: "05"
  // means the zero flag and width 5.
  for (;; p++) {
    if (*p == '-') s->left = 1;
    else if (*p == '0') s->zero = 1;
    else if (*p == '+') s->plus = 1;
    else if (*p == ' ') s->space = 1;
    else if (*p == '#') s->alt = 1;
    else break;
  }
  if (*p == '*') {
    s->width = va_arg(*args, int);
    if (s->width < 0) {
      s->left = 1;
      s->width = -s->width;
    }
    p++;
  } else {
    while (*p >= '0' && *p <= '9') s->width = s->width * 10 + (*p++ - '0');
  }
  if (*p == '.') {
    p++;
    // A '.' without digits means precision 0, not none.
    s->precision = 0;
    if (*p == '*') {
      // A negative argument stays negative and so counts as no precision.
      s->precision = va_arg(*args, int);
      p++;
    } else {
      while (*p >= '0' && *p <= '9') s->precision = s->precision * 10 + (*p++ - '0');
    }
  }
  return p;
}

// Integer argument sizes named by the length modifiers.
enum { SIZE_INT, SIZE_CHAR, SIZE_SHORT, SIZE_LONG };

static int format_to(sink *out, const char *format, va_list args) {
  va_list ap;
  // The copy is a true va_list object whose address can be passed on; where va_list is an array
  // type, the parameter itself would be just a pointer.
  va_copy(ap, args);
  for (const char *p = format; *p != '\0'; p++) {
    if (*p != '%') {
      sink_put(out, *p);
      continue;
    }
    spec s;
    p = parse_spec(p + 1, &s, &ap);
    int size = SIZE_INT;
    // The doubled letters are tested first, or "hh" would be taken for 'h' with a stray conversion
    // 'h'.
    if (p[0] == 'h' && p[1] == 'h') size = SIZE_CHAR, p += 2;
    else if (*p == 'h') size = SIZE_SHORT, p++;
    else if (p[0] == 'l' && p[1] == 'l') size = SIZE_LONG, p += 2;
    else if (*p == 'l' || *p == 'z' || *p == 'j' || *p == 't') size = SIZE_LONG, p++;
    char c = *p;
    switch (c) {
      case 'd':
      case 'i': {
        // Variadic calls promote char and short to int, so they are read as int and narrowed
        // afterwards: "%hhd" of 511 prints -1.
        int64_t v = size == SIZE_LONG ? va_arg(ap, int64_t) : va_arg(ap, int);
        if (size == SIZE_CHAR) v = (signed char)v;
        if (size == SIZE_SHORT) v = (short)v;
        // Negating as unsigned is defined for the smallest value too, where negating v itself
        // would overflow.
        uint64_t magnitude = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
        put_integer(out, &s, magnitude, v < 0, 10, 0, 1);
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        uint64_t v = size == SIZE_LONG ? va_arg(ap, uint64_t) : va_arg(ap, unsigned);
        if (size == SIZE_CHAR) v = (unsigned char)v;
        if (size == SIZE_SHORT) v = (unsigned short)v;
        unsigned base = c == 'u' ? 10 : c == 'o' ? 8 : 16;
        put_integer(out, &s, v, 0, base, c == 'X', 0);
        break;
      }
      case 'p': {
        s.alt = 1;
        put_integer(out, &s, (uint64_t)(uintptr_t)va_arg(ap, void *), 0, 16, 0, 0);
        break;
      }
      case 'c': {
        char ch = (char)va_arg(ap, int);
        spec field = s;
        field.precision = -1;
        field.zero = 0;
        put_field(out, &field, "", &ch, 1);
        break;
      }
      case 's': {
        const char *text = va_arg(ap, const char *);
        if (text == 0) text = "(null)";
        // The scan stops at the precision before it reads the next character, so a text with no
        // NUL works if the precision covers no more than its length.
        int length = 0;
        while (text[length] != '\0' && (s.precision < 0 || length < s.precision)) length++;
        spec field = s;
        field.precision = -1;
        field.zero = 0;
        put_field(out, &field, "", text, length);
        break;
      }
#if ZRT_FP
      case 'f':
      case 'F':
      case 'e':
      case 'E':
        put_float(out, &s, va_arg(ap, double), c);
        break;
#endif
      case '%':
        sink_put(out, '%');
        break;
      case '\0':
        // The loop's own step then lands on the NUL again and ends; without this it would read
        // past the format.
        p--;  // a lone '%' at the end
        break;
      default:
        // An unknown conversion is echoed without its flags and width and takes no value argument:
        // "%5q" prints "%q".
        sink_put(out, '%');
        sink_put(out, c);
        break;
    }
  }
  va_end(ap);
  // The chunk lives in the caller's local sink, so what is left in it must go out before that sink
  // ends.
  if (out->stream != 0 && out->pending > 0) sink_drain(out);
  return (int)out->length;
}

int zrt_vsnprintf(char *buffer, size_t size, const char *format, va_list args) {
  sink out = {.buffer = buffer, .size = size};
  int length = format_to(&out, format, args);
  // With size 5, a text of 11 characters gets its NUL at index 4 and one of 3 at index 3; with
  // size 0 nothing is written.
  if (size > 0) buffer[out.length < size ? out.length : size - 1] = '\0';
  return length;
}

int zrt_snprintf(char *buffer, size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int length = zrt_vsnprintf(buffer, size, format, args);
  va_end(args);
  return length;
}

int zrt_vprintf(int stream, const char *format, va_list args) {
  // The fields not named are zero. The stream must not be 0, which would select the buffer mode.
  sink out = {.stream = stream};
  return format_to(&out, format, args);
}

int zrt_printf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int length = zrt_vprintf(ZRT_STDOUT, format, args);
  va_end(args);
  return length;
}

int zrt_eprintf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int length = zrt_vprintf(ZRT_STDERR, format, args);
  va_end(args);
  return length;
}
