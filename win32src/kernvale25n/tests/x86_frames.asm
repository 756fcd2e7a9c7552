; Recursions for the frame-pointer walker, assembled flat at 0x401000. start keeps no frame and
; calls main; main keeps one and calls rec with a depth of 4; rec recurses down to depth 1. The
; table at the start gives the test its places: start, rec, rec_mov, rec_body, rec_leaf, rec_ret,
; rec_link (a push of ebp inside the body, as a static link is passed to a nested routine).
bits 32
org 0x00401000

table:
    dd start, rec, rec_mov, rec_body, rec_leaf, rec_ret, rec_link

start:
    xor ebp, ebp
    call main
    hlt

main:
    push ebp
    mov ebp, esp
    push 4
    call rec
    add esp, 4
    pop ebp
    ret

rec:
    push ebp
rec_mov:
    mov ebp, esp
rec_body:
    mov eax, [ebp + 8]
rec_link:
    push ebp
    pop ecx
    dec eax
    jz rec_leaf
    push eax
    call rec
    add esp, 4
rec_leaf:
    nop
    pop ebp
rec_ret:
    ret
