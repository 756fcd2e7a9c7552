/* An i686 program whose start address holds the maker's start-up block: a jump over it, the
   signature text from byte 16 and, at byte 32, the address of the program's own code. Sections
   start on 64 KB boundaries, so that address ends in 0x0031: its low bytes close the text with
   "1" and the terminator. The own code returns to the thread's start, which ends the thread. */
__asm__(
    ".text\n"
    ".globl _entry\n"
    "_entry:\n"
    "  jmp _own_start\n"
    "  .org _entry + 16, 0x90\n"
    "  .ascii \"Tovrandel image \"\n"
    "  .long _own_start\n"
    "  .org _entry + 68, 0\n"
    ".section .own,\"xr\"\n"
    "  .fill 0x31, 1, 0xcc\n"
    ".globl _own_start\n"
    "_own_start:\n"
    "  xorl %eax, %eax\n"
    "  ret\n");
