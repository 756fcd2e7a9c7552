; A function with a cold fragment whose unwind information is chained to the function's own: the
; fragment pushes r12, then the function's prolog (frame pointer at an offset, a saved register)
; must be undone as well. The register is saved after the frame register is set: before that, the
; system's unwinder under wine takes the frame register as the base for saves all the same.
default rel
section .text
global chained_primary
chained_primary:
    push rbp
    push rbx
    sub rsp, 0x28
    lea rbp, [rsp + 0x20]
    mov [rsp + 0x18], rsi
.prolog_end:
    nop
    mov rsi, [rsp + 0x18]
    lea rsp, [rbp + 8]
    pop rbx
    pop rbp
    ret
chained_fragment:
    push r12
.fragment_prolog_end:
    nop
    pop r12
    lea rsp, [rbp + 8]
    pop rbx
    pop rbp
    ret
chained_end:

section .xdata rdata align=4
primary_info:
    db 1, chained_primary.prolog_end - chained_primary, 6, 0x25
    db 16, 0x64                 ; rsi saved at 8 x 3 from the frame base
    dw 3
    db 11, 0x03                 ; frame register set
    db 6, 0x42                  ; 0x28 allocated
    db 2, 0x30                  ; push rbx
    db 1, 0x50                  ; push rbp
fragment_info:
    db 0x21, chained_fragment.fragment_prolog_end - chained_fragment, 1, 0
    db 2, 0xC0                  ; push r12
    dw 0
    dd chained_primary wrt ..imagebase, chained_fragment wrt ..imagebase, primary_info wrt ..imagebase

section .pdata rdata align=4
    dd chained_primary wrt ..imagebase, chained_fragment wrt ..imagebase, primary_info wrt ..imagebase
    dd chained_fragment wrt ..imagebase, chained_end wrt ..imagebase, fragment_info wrt ..imagebase
