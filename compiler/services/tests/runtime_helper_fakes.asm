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
