// The few C library routines a freestanding program still needs: the compiler emits calls to them.
#include "zrt.h"

void *memcpy(void *destination, const void *source, size_t count) {
  unsigned char *d = destination;
  const unsigned char *s = source;
  while (count--) *d++ = *s++;
  return destination;
}

void *memmove(void *destination, const void *source, size_t count) {
  unsigned char *d = destination;
  const unsigned char *s = source;
  // When the ranges overlap, the direction makes sure that a source byte is read before it is
  // overwritten: upwards if the destination lies lower, otherwise from the last byte down.
  if (d < s) {
    while (count--) *d++ = *s++;
  } else {
    while (count--) d[count] = s[count];
  }
  return destination;
}

void *memset(void *destination, int value, size_t count) {
  unsigned char *d = destination;
  while (count--) *d++ = (unsigned char)value;
  return destination;
}

int memcmp(const void *a, const void *b, size_t count) {
  const unsigned char *p = a, *q = b;
  for (; count > 0; count--, p++, q++) {
    // The bytes compare as unsigned, so 0x80 ranks above 0x7f.
    if (*p != *q) return *p < *q ? -1 : 1;
  }
  return 0;
}

size_t strlen(const char *text) {
  size_t length = 0;
  while (text[length] != '\0') length++;
  return length;
}

int strcmp(const char *a, const char *b) {
  while (*a != '\0' && *a == *b) a++, b++;
  // The casts keep the order right where char is signed; a text that is a prefix of the other
  // ranks lower, as its NUL is 0.
  return (unsigned char)*a - (unsigned char)*b;
}
