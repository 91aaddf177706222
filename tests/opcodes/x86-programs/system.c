/* Hand-written instructions for the x86 disassembler's program sweep: string, atomic, x87 control, flags and
 * system instructions that compilers seldom emit. */
#include <stdint.h>

/* Small wrappers around inline assembly, each tying C variables to the registers its instructions
   use implicitly. The memory clobbers stop the compiler from keeping memory values cached across
   the block. The last functions depend on the target: 64-bit builds get one set, other builds
   another. */
void copy_bytes(void* d, const void* s, unsigned long n) {
  __asm__ volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
}

int compare_exchange(int* p, int expected, int desired) {
  /* When *p equals eax, desired is stored; otherwise *p is loaded into eax. Either way the old
     value is returned, so the exchange happened exactly when the result equals expected. */
  __asm__ volatile("lock cmpxchgl %2, %1" : "+a"(expected), "+m"(*p) : "r"(desired) : "memory");
  return expected;
}

int fetch_add(int* p, int v) {
  /* xadd leaves the old *p in v's register, so the value before the addition is returned. */
  __asm__ volatile("lock xaddl %0, %1" : "+r"(v), "+m"(*p) : : "memory");
  return v;
}

unsigned read_timestamp_low(void) {
  unsigned lo, hi;
  __asm__ volatile("rdtsc" : "=a"(lo), "=d"(hi));
  return lo ^ hi;
}

void x87_control(void) {
  unsigned short cw;
  __asm__ volatile("fninit\n\tfnstcw %0\n\tfldcw %0\n\tfwait\n\tfnclex" : "=m"(cw));
}

void spin(void) { __asm__ volatile("pause\n\tnop\n\tnopw 0(%%eax,%%eax,1)\n\tlfence\n\tmfence\n\tsfence" : : : "memory"); }

int bit_tests(unsigned* p, int b) {
  unsigned char c;
  /* btsl puts the bit's old value in the carry flag, which setc must read before anything changes
     it. */
  __asm__ volatile("btsl %2, %0\n\tsetc %1" : "+m"(*p), "=q"(c) : "r"(b) : "cc");
  return c;
}

void string_ops(unsigned* d, unsigned n, unsigned v) {
  __asm__ volatile("cld\n\trep stosl" : "+D"(d), "+c"(n) : "a"(v) : "memory");
}

unsigned cpuid_max(void) {
  unsigned a = 0, b, c = 0, d;
  /* eax and ecx select the leaf and subleaf and are then overwritten, hence the "+" constraints. */
  __asm__ volatile("cpuid" : "+a"(a), "=b"(b), "+c"(c), "=d"(d));
  return a + b + c + d;
}

void flags_and_misc(void) { __asm__ volatile("pushf\n\tpopf\n\tcmc\n\tclc\n\tstc\n\tlahf\n\tsahf" : : : "eax", "cc"); }

#ifdef __x86_64__
uint64_t wide_ops(uint64_t a, uint64_t b) {
  uint64_t hi;
  __asm__("mulq %2" : "+a"(a), "=d"(hi) : "r"(b) : "cc");
  __asm__("xchgq %0, %1" : "+r"(a), "+r"(hi));
  /* xorq takes no 64-bit immediate, so the constant goes through rcx. */
  __asm__("movabsq $0x1122334455667788, %%rcx\n\txorq %%rcx, %0" : "+r"(a) : : "rcx");
  return a ^ hi;
}

void cet_and_tsx(void) { __asm__ volatile("endbr64\n\txtest\n\trdpid %%rax\n\tswapgs" : : : "rax", "cc"); }
#else
void segment_ops(void) { __asm__ volatile("push %%es\n\tpop %%es\n\tpusha\n\tpopa\n\tdaa\n\taaa" : : : "eax", "cc"); }
#endif
