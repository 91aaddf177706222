// The compiler support routines the C library's objects call for 128-bit shifts (a compiler's runtime library
// brings them; clang expands the same shifts inline here).
typedef unsigned __int128 u128;

u128 __lshrti3(u128 value, int shift);
u128 __ashlti3(u128 value, int shift);

u128 __lshrti3(u128 value, int shift) { return value >> shift; }
u128 __ashlti3(u128 value, int shift) { return value << shift; }
