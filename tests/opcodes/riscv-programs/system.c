// Privileged and system code for the RISC-V disassembler comparison: CSR accesses by name and number, the
// floating-point CSR forms, fences, trap returns and atomics, as a kernel's trap and start-up paths write them.
typedef unsigned long word_t;

// A GNU statement expression, so the read can stand inside a larger expression and yields v. The #
// operator turns the argument into text, which lets it be a CSR name or a plain number such as
// 0x7c0. Because the asm is volatile, the compiler keeps every read.
#define CSR_READ(name) ({ word_t v; __asm__ volatile("csrr %0, " #name : "=r"(v)); v; })
#define CSR_WRITE(name, v) __asm__ volatile("csrw " #name ", %0" ::"r"(v))

// Exclusive-or folds the reads into one result, so each has a use. Numbered runs are sampled at
// both ends, for instance mhpmcounter3 and mhpmcounter31.
word_t machine_state(void) {
  return CSR_READ(mstatus) ^ CSR_READ(misa) ^ CSR_READ(mtvec) ^ CSR_READ(mepc) ^ CSR_READ(mcause) ^
         CSR_READ(mtval) ^ CSR_READ(mip) ^ CSR_READ(mie) ^ CSR_READ(mscratch) ^ CSR_READ(mhartid) ^
         CSR_READ(mvendorid) ^ CSR_READ(marchid) ^ CSR_READ(mimpid) ^ CSR_READ(medeleg) ^ CSR_READ(mideleg) ^
         CSR_READ(mcounteren) ^ CSR_READ(mcountinhibit) ^ CSR_READ(mhpmevent3) ^ CSR_READ(mhpmevent31) ^
         CSR_READ(mcycle) ^ CSR_READ(minstret) ^ CSR_READ(mhpmcounter3) ^ CSR_READ(mhpmcounter31);
}

word_t supervisor_state(void) {
  return CSR_READ(sstatus) ^ CSR_READ(stvec) ^ CSR_READ(sepc) ^ CSR_READ(scause) ^ CSR_READ(stval) ^
         CSR_READ(sip) ^ CSR_READ(sie) ^ CSR_READ(sscratch) ^ CSR_READ(satp) ^ CSR_READ(scounteren);
}

// The last two are given by number: 0x7c0 has no name to print, and 0xfff is the largest value the
// twelve-bit field holds.
word_t counters(void) {
  return CSR_READ(cycle) ^ CSR_READ(time) ^ CSR_READ(instret) ^ CSR_READ(hpmcounter3) ^ CSR_READ(hpmcounter17) ^
         CSR_READ(0x7c0) ^ CSR_READ(0xfff);
}

word_t debug_state(void) {
  return CSR_READ(tselect) ^ CSR_READ(tdata1) ^ CSR_READ(tdata2) ^ CSR_READ(tdata3) ^ CSR_READ(dcsr) ^
         CSR_READ(dpc) ^ CSR_READ(dscratch0) ^ CSR_READ(dscratch1) ^ CSR_READ(mcontext);
}

void protection(word_t v) {
  CSR_WRITE(pmpcfg0, v);
  CSR_WRITE(pmpaddr0, v);
  CSR_WRITE(pmpaddr15, v);
  CSR_WRITE(satp, v);
  __asm__ volatile("csrs mstatus, %0" ::"r"(v));
  __asm__ volatile("csrc mstatus, %0" ::"r"(v));
  __asm__ volatile("csrsi mie, 8");
  // The immediate forms hold five unsigned bits, so 31 is the largest value possible.
  __asm__ volatile("csrci mie, 31");
  __asm__ volatile("csrwi mscratch, 5");
  // A destination other than zero keeps the full csrrw form; csrw is the spelling for a discarded
  // old value. The "+r" constraint makes one register both source and destination.
  __asm__ volatile("csrrw %0, mscratch, %0" : "+r"(v));
  __asm__ volatile("csrrs %0, mip, %0" : "+r"(v));
  __asm__ volatile("csrrci %0, mstatus, 2" : "=r"(v));
}

word_t float_control(word_t v) {
  word_t a, b, c;
  __asm__ volatile("frflags %0" : "=r"(a));
  __asm__ volatile("frrm %0" : "=r"(b));
  __asm__ volatile("frcsr %0" : "=r"(c));
  __asm__ volatile("fsflags %0" ::"r"(v));
  __asm__ volatile("fsrm %0" ::"r"(v));
  // With two operands this swaps: the old register contents come back in v and go into the result.
  __asm__ volatile("fscsr %0, %0" : "+r"(v));
  __asm__ volatile("fsrmi 2");
  __asm__ volatile("fsflagsi 0");
  return a ^ b ^ c ^ v;
}

void ordering(void) {
  __asm__ volatile("fence");
  __asm__ volatile("fence rw, rw");
  __asm__ volatile("fence r, w");
  __asm__ volatile("fence iorw, ow");
  __asm__ volatile("fence.tso");
  __asm__ volatile("fence.i");
  __asm__ volatile("sfence.vma");
  // The registers are named in the text without operands, so their contents are whatever they
  // happen to be; only the encoding matters.
  __asm__ volatile("sfence.vma a0");
  __asm__ volatile("sfence.vma a0, a1");
}

void traps(void) {
  __asm__ volatile("ecall");
  __asm__ volatile("ebreak");
  // The explicit prefix asks for the two-byte encoding.
  __asm__ volatile("c.ebreak");
  __asm__ volatile("wfi");
  __asm__ volatile("mret");
  __asm__ volatile("sret");
  __asm__ volatile("unimp");
}

// The memory orders select the acquire and release suffixes, and long and int operands select the
// doubleword and word forms. The compare-and-exchange calls add load-reserved and
// store-conditional pairs.
long atomics(long* p, int* q, long v) {
  long r = __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
  r ^= __atomic_fetch_and(p, v, __ATOMIC_ACQUIRE);
  r ^= __atomic_fetch_or(p, v, __ATOMIC_RELEASE);
  r ^= __atomic_fetch_xor(p, v, __ATOMIC_RELAXED);
  r ^= __atomic_exchange_n(q, (int)v, __ATOMIC_ACQ_REL);
  long expected = 3;
  r ^= __atomic_compare_exchange_n(p, &expected, v, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  int e32 = 7;
  r ^= __atomic_compare_exchange_n(q, &e32, (int)v, 0, __ATOMIC_ACQUIRE, __ATOMIC_ACQUIRE);
  return r;
}
