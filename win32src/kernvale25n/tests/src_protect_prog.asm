; A program for source page protection in the fake debuggee: at the loader breakpoint a test puts
; the address of its call into EAX, which the thread then starts at. The called routine fills the
; second page of code, so that protecting that page makes the call fault there. The table after the
; first jump gives the tests the addresses they need; the exit code is (5 + 3) * 2.
bits 32

extern __imp__ExitThread@4

section .text
global _start
_start:
    jmp near protect_call

align 4
table:
    dd protect_call, src_func, src_line2, src_line3, src_ret

protect_call:
    mov ebx, 5
    call src_func
    push eax
    call [__imp__ExitThread@4]

    times 4096 - ($ - $$) db 0xCC

src_func:
    mov eax, ebx
src_line2:
    add eax, 3
src_line3:
    shl eax, 1
src_ret:
    ret
