; Stand-ins for the run-time helpers the evaluator calls in the debuggee. Each one appends
; {its own address, RCX, RDX, R8, R9} to helper_log (a count, then the entries) and does the
; least of its job that a test can observe.

bits 64
default rel

section .data
global helper_log
helper_log:
    dq 0
    times 5 * 64 dq 0
; The heap "@GetMem" hands out, 16 bytes at a time.
heap_next:
    dq 0
heap:
    times 64 * 16 db 0
; What "@VarToLStr" makes of every Variant: a constant AnsiString (code page, element size,
; reference count -1, length, characters).
variant_text:
    dw 1252, 1
    dd -1, 10
variant_text_chars:
    db "17.12.2026", 0

section .text

%macro logged 1
global %1
%1:
    push rax
    push r10
    mov rax, [helper_log]
    and rax, 63
    imul rax, rax, 40
    lea r10, [helper_log + 8]
    add r10, rax
    lea rax, [%1]
    mov [r10], rax
    mov [r10 + 8], rcx
    mov [r10 + 16], rdx
    mov [r10 + 24], r8
    mov [r10 + 32], r9
    inc qword [helper_log]
    pop r10
    pop rax
%endmacro

; Clearing a string variable leaves nil in it.
logged FakeUStrClr
    mov qword [rcx], 0
    ret
logged FakeUStrArrayClr
    ret
logged FakeLStrClr
    mov qword [rcx], 0
    ret
logged FakeFinalizeArray
    ret
logged FakeFinalizeRecord
    ret

; The "is" test: nil is no instance of anything; else whether the instance's class is RDX.
logged FakeIsClass
    xor eax, eax
    test rcx, rcx
    jz .done
    cmp [rcx], rdx
    sete al
.done:
    ret

; Assigning an interface: the source is stored in the destination.
logged FakeIntfCast
    mov [rcx], rdx
    ret

logged FakeGetMem
    mov rax, [heap_next]
    lea r10, [heap]
    add rax, r10
    add qword [heap_next], 16
    ret

; Assignments: the source is stored in the destination as it is.
logged FakeIntfCopy
    mov [rcx], rdx
    ret
logged FakeUStrAsg
    mov [rcx], rdx
    ret
logged FakeLStrAsg
    mov [rcx], rdx
    ret

; UnicodeString to ShortString: at most R8 characters, each narrowed to its low byte.
logged FakeUStrToString
    xor eax, eax
    test rdx, rdx
    jz .store
    mov eax, [rdx - 4]
    cmp rax, r8
    cmova rax, r8
    xor r10d, r10d
.copy:
    cmp r10, rax
    jae .store
    mov r11w, [rdx + 2 * r10]
    mov [rcx + 1 + r10], r11b
    inc r10
    jmp .copy
.store:
    mov [rcx], al
    ret

logged FakeVarToLStr
    lea rax, [variant_text_chars]
    mov [rcx], rax
    ret

; Conversions whose registers are all a test looks at.
%macro only_logged 1
logged %1
    ret
%endmacro
only_logged FakeLStrFromUStr
only_logged FakeLStrFromString
only_logged FakeUStrFromArray
only_logged FakeUStrFromWArray
only_logged FakeUStrFromPCharLen
only_logged FakeUStrFromPWCharLen
only_logged FakeVarFromInt
only_logged FakeVarFromInt64
only_logged FakeVarFromCurr
only_logged FakeVarFromReal
only_logged FakeVarCopy
