// SPDX-License-Identifier: Apache-2.0
// The first sector of the disk image: the PC's firmware runs it in real
// mode at 0x7c00. It reads the program that follows it on the disk to
// 0x100000 (32 KiB at a time to 0x10000, then copied up by the firmware's
// block move), identity-maps the first gigabyte with 2 MiB pages, switches
// to 64-bit mode and jumps to the program's entry at 0x100000.
        .code16
        .section .text
        .globl boot
boot:
        cli
        xorw    %ax, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss
        movw    $0x7c00, %sp
        movb    %dl, drive

        // The fast A20 gate, so that addresses above 1 MiB are not wrapped.
        inb     $0x92, %al
        orb     $2, %al
        andb    $0xfe, %al
        outb    %al, $0x92

        // PROGRAM_CHUNKS reads of 64 sectors (32 KiB) each, by the extended
        // disk read that takes a logical block address, each moved above
        // 1 MiB.
read_chunk:
        movw    $packet, %si
        movb    drive, %dl
        movb    $0x42, %ah
        int     $0x13
        jc      read_failed
        movw    $move_table, %si
        movw    $0x4000, %cx            // 16384 words
        movb    $0x87, %ah
        int     $0x15
        jc      read_failed
        addl    $64, packet_lba
        // The destination's base (24 bits) stays below 16 MiB, so the
        // carry never reaches the access byte above it.
        addl    $0x8000, destination_base
        decw    chunks_left
        jnz     read_chunk

        lgdtl   gdt_descriptor
        movl    %cr0, %eax
        orl     $1, %eax
        movl    %eax, %cr0
        ljmpl   $0x08, $protected_mode

read_failed:
        movw    $0x3f8, %dx
        movb    $'!', %al
        outb    %al, %dx
1:      hlt
        jmp     1b

        .code32
protected_mode:
        movw    $0x10, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss

        // Page tables at 0x1000 (level 4), 0x2000 (level 3), 0x3000 (one
        // directory of 512 pages of 2 MiB).
        movl    $0x1000, %edi
        xorl    %eax, %eax
        movl    $3 * 1024, %ecx
        rep stosl
        movl    $0x2003, 0x1000
        movl    $0x3003, 0x2000
        movl    $0x3000, %edi
        movl    $0x83, %eax
        movl    $512, %ecx
1:      movl    %eax, (%edi)
        addl    $0x200000, %eax
        addl    $8, %edi
        loop    1b

        movl    $0x1000, %eax
        movl    %eax, %cr3
        movl    %cr4, %eax
        orl     $0x20, %eax             // physical address extension
        movl    %eax, %cr4
        movl    $0xc0000080, %ecx       // EFER: long mode enable
        rdmsr
        orl     $0x100, %eax
        wrmsr
        movl    %cr0, %eax
        orl     $0x80000000, %eax       // paging
        movl    %eax, %cr0
        ljmpl   $0x18, $long_mode

        .code64
long_mode:
        movl    $0x100000, %eax
        jmp     *%rax

        .balign 8
gdt:
        .quad   0
        .quad   0x00cf9a000000ffff      // 0x08: 32-bit code
        .quad   0x00cf92000000ffff      // 0x10: data
        .quad   0x00af9a000000ffff      // 0x18: 64-bit code
gdt_descriptor:
        .word   gdt_descriptor - gdt - 1
        .long   gdt

packet:
        .byte   16, 0
        .word   64                      // sectors per read
        .word   0                       // offset
        .word   0x1000                  // segment
packet_lba:
        .quad   1
// The block move's descriptors: two empty ones, source, destination, two
// that the firmware fills in.
move_table:
        .quad   0, 0
        .word   0xffff, 0x0000
        .byte   0x01, 0x93, 0, 0        // source: 0x10000
        .word   0xffff
destination_base:
        .word   0x0000
        .byte   0x10, 0x93, 0, 0        // destination: 0x100000, moving up
        .quad   0, 0
chunks_left:
        .word   PROGRAM_CHUNKS
drive:
        .byte   0

        .org    510
        .byte   0x55, 0xaa
