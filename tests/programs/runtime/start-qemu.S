// Start-up code for QEMU's virt board at EL1: enable FP/SIMD, install fault vectors, set the stack.
    .section .text.boot, "ax"
    .globl _start
    .type _start, %function
_start:
    // CPACR_EL1.FPEN = 0b11: FP/SIMD instructions do not trap at EL1 and EL0.
    mrs x0, cpacr_el1
    orr x0, x0, #(3 << 20)
    msr cpacr_el1, x0
    adr x0, zrt_vectors
    msr vbar_el1, x0
    isb
    ldr x0, =__stack_top
    mov sp, x0
    mov x29, #0
    mov x30, #0
    bl zrt_start
1:  b 1b
    .size _start, . - _start

// Sixteen vector entries of 0x80 bytes each; every one reports its number and the fault registers.
    .macro vector kind
    .balign 0x80
    mov x0, #\kind
    b unexpected
    .endm

    .balign 0x800
zrt_vectors:
    .irp kind, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    vector \kind
    .endr

unexpected:
    ldr x1, =__stack_top
    mov sp, x1
    mrs x1, esr_el1
    mrs x2, elr_el1
    mrs x3, far_el1
    bl zrt_unexpected_exception
2:  b 2b
