/* Memory layout of the board: 256 KB flash from 0, 64 KB SRAM from 0x20000000.
   Vector table at 0, globals from the start of SRAM, a 512-byte stack at the top of SRAM, no heap. */
ENTRY(Reset_Handler)

MEMORY
{
  FLASH (rx)  : ORIGIN = 0x00000000, LENGTH = 256K
  SRAM  (rwx) : ORIGIN = 0x20000000, LENGTH = 64K
}

__STACK_SIZE = 512;
__STACK_END = ORIGIN(SRAM) + LENGTH(SRAM);

SECTIONS
{
  .vectors 0x00000000 :
  {
    KEEP(*(.vectors))
  } > FLASH
  ASSERT(SIZEOF(.vectors) == 57 * 4, "the vector table is 57 words")

  .text :
  {
    *(.text .text.*)
    *(.rodata .rodata.*)
    . = ALIGN(4);
  } > FLASH

  .ARM.exidx : { *(.ARM.exidx* .gnu.linkonce.armexidx.*) } > FLASH

  .data : ALIGN(4)
  {
    __data_start = .;
    *(.data .data.*)
    . = ALIGN(4);
    __data_end = .;
  } > SRAM AT > FLASH
  __data_load = LOADADDR(.data);

  .bss (NOLOAD) : ALIGN(4)
  {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(4);
    __bss_end = .;
  } > SRAM

  .stack __STACK_END - __STACK_SIZE (NOLOAD) :
  {
    __stack_start = .;
    . += __STACK_SIZE;
  } > SRAM
  ASSERT(__bss_end <= __stack_start, "globals run into the stack")

  /DISCARD/ : { *(.init) *(.fini) *(.init_array*) *(.fini_array*) *(.preinit_array*) }
}
