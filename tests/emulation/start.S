// SPDX-License-Identifier: Apache-2.0
// The program's entry, reached in 64-bit mode with the first gigabyte
// identity-mapped: a stack, zeroed static storage, the SSE, AVX and
// AVX-512 state enabled as far as the processor has it, then main; at the
// end the emulator's shutdown port.
        .section .text.entry, "ax"
        .globl  entry
entry:
        movq    $stack_top, %rsp
        movq    $__bss_start, %rdi
        movq    $__bss_end, %rcx
        subq    %rdi, %rcx
        xorl    %eax, %eax
        rep stosb

        // SSE: no emulation of the x87, FXSAVE and SIMD exceptions allowed.
        movq    %cr0, %rax
        andq    $~4, %rax
        orq     $2, %rax
        movq    %rax, %cr0
        movq    %cr4, %rax
        orq     $0x600, %rax
        movq    %rax, %cr4

        // With XSAVE: enable it, then every state component of x87, SSE,
        // AVX and AVX-512 that the processor offers (CPUID leaf 13).
        movl    $1, %eax
        cpuid
        btl     $26, %ecx
        jnc     1f
        movq    %cr4, %rax
        orq     $0x40000, %rax
        movq    %rax, %cr4
        movl    $13, %eax
        xorl    %ecx, %ecx
        cpuid
        andl    $0xe7, %eax
        xorl    %edx, %edx
        xorl    %ecx, %ecx
        xsetbv
1:
        call    emulated_main

        // Bochs powers off on this string written to port 0x8900.
        movw    $0x8900, %dx
        movq    $shutdown, %rsi
        movl    $8, %ecx
        rep outsb
2:      cli
        hlt
        jmp     2b

        .section .rodata
shutdown:
        .ascii  "Shutdown"

        .section .bss
        .balign 64
        .space  1 << 20
stack_top:
