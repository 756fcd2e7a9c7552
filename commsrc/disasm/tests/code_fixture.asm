; Code the disassembler tests read from their fake debuggee, loaded at 0x401000.
; Rebuild code_fixture.inc with:  python3 gen_code_fixture.py
bits 32
org 0x401000

func:
    push ebp                    ; 401000
    mov ebp, esp                ; 401001
    sub esp, 8                  ; 401003
    nop                         ; 401006
    nop                         ; 401007
    nop                         ; 401008
    mov eax, [ebp-8]            ; 401009
    cmp eax, ecx                ; 40100c
    je .skip                    ; 40100e
    call func                   ; 401010
    call dword [eax+4]          ; 401015
    lock add [eax], ecx         ; 401018
.skip:
    mov esi, [ebp+8]            ; 40101b
    rep movsb                   ; 40101e
    loop .skip                  ; 401020
    jmp dword [ebx*4+0x402000]  ; 401022
    mov byte [esi], 1           ; 401029
    leave                       ; 40102c
    ret                         ; 40102d
    db 0xd6, 0xd6               ; 40102e  bytes that do not decode
