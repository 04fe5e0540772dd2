/* SPDX-License-Identifier: Apache-2.0 */
/* The program is loaded at 1 MiB, and may take 2 MiB; its zeroed storage
   and stack lie above that. */
ENTRY(entry)
SECTIONS
{
    . = 0x100000;
    .text : { *(.text.entry) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) *(.got .got.plt) }
    __program_end = .;
    . = 0x300000;
    .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.*) *(COMMON) __bss_end = .; }
    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}
ASSERT(__program_end <= 0x300000, "the program is larger than the 2 MiB that the boot sector reads")
