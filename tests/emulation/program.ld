/* SPDX-License-Identifier: Apache-2.0 */
/* The program is loaded at 0x10000, below the firmware's area at 0xa0000;
   its zeroed storage and stack lie above 1 MiB. */
ENTRY(entry)
SECTIONS
{
    . = 0x10000;
    .text : { *(.text.entry) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) *(.got .got.plt) }
    __program_end = .;
    . = 0x200000;
    .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.*) *(COMMON) __bss_end = .; }
    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}
ASSERT(__program_end <= 0x98000, "the program does not fit below the firmware's area")
