// Start-up code for zulsim: set the stack at the simulator's stack top and enter the runtime.
    .section .text.boot, "ax"
    .globl _start
    .type _start, %function
_start:
    ldr x0, =__stack_top
    mov sp, x0
    mov x29, #0
    mov x30, #0
    bl zrt_start
1:  b 1b
    .size _start, . - _start
