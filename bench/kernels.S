// Benchmark kernels with fixed instruction counts per iteration, so that a run's instruction count is known.
    .text

// uint64_t bench_integer(uint64_t iterations): 10 instructions per iteration, all integer data processing.
    .globl bench_integer
    .type bench_integer, %function
    .balign 16
bench_integer:
    mov x1, #1
    mov x2, #0x9e37
    mov x3, #0
1:  add x1, x1, x2
    eor x3, x3, x1, ror #7
    mul x4, x1, x2
    sub x3, x3, x4, lsr #3
    orr x5, x3, x2, lsl #1
    and x2, x5, #0xffffffffff
    add x2, x2, #1
    ubfx x6, x3, #5, #17
    subs x0, x0, #1
    b.ne 1b
    add x0, x3, x6
    ret
    .size bench_integer, . - bench_integer

// uint64_t bench_memory(uint64_t iterations, uint64_t *buffer): 11 instructions per iteration, four of them
// memory accesses (a load, a store, a load pair and a store pair), strided over 256 KiB.
    .globl bench_memory
    .type bench_memory, %function
    .balign 16
bench_memory:
    mov x2, #0
    mov x8, #0
1:  and x3, x2, #0x3fff0
    ldr x4, [x1, x3]
    add x4, x4, x2
    str x4, [x1, x3]
    add x7, x1, x3
    ldp x5, x6, [x7]
    eor x8, x8, x5
    stp x6, x5, [x7]
    add x2, x2, #0x238
    subs x0, x0, #1
    b.ne 1b
    mov x0, x8
    ret
    .size bench_memory, . - bench_memory

// uint64_t bench_interpreter(uint64_t steps): a byte-code dispatch loop over 64 codes of four kinds, every step
// a load of the code, a table jump, a two-instruction handler and the loop test: 9 instructions per step.
    .globl bench_interpreter
    .type bench_interpreter, %function
    .balign 16
bench_interpreter:
    adr x1, byte_codes
    adr x2, handlers
    mov x9, #0
    mov x10, #1
1:  ldrb w3, [x1, x9]
    add x9, x9, #1
    and x9, x9, #63
    ldr x4, [x2, x3, lsl #3]
    br x4
op_add:
    add x10, x10, #3
    b next
op_shift:
    eor x10, x10, x10, lsl #1
    b next
op_multiply:
    mul x10, x10, x9
    b next
op_select:
    csinc x10, x10, x9, ne
    b next
next:
    subs x0, x0, #1
    b.ne 1b
    mov x0, x10
    ret
    .size bench_interpreter, . - bench_interpreter

    .section .rodata
    .balign 8
handlers:
    .quad op_add, op_shift, op_multiply, op_select
byte_codes:
    .byte 0, 1, 2, 3, 1, 1, 0, 2, 3, 3, 0, 1, 2, 0, 1, 3
    .byte 2, 2, 1, 0, 3, 1, 0, 0, 2, 1, 3, 0, 1, 2, 3, 1
    .byte 0, 3, 3, 1, 2, 0, 1, 1, 0, 2, 1, 3, 0, 0, 2, 3
    .byte 1, 0, 2, 1, 3, 2, 0, 1, 3, 1, 2, 0, 0, 3, 1, 2
