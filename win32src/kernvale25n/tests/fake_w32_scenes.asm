; Scenes the native kernel's tests run in the fake debuggee. At the loader breakpoint a test puts a
; scene's address into EAX, which the thread then starts at; each scene ends the thread with an
; exit code. The table after the first jump gives the tests the addresses they need.
bits 32

extern __imp__ExitThread@4
extern __imp__RaiseException@16
extern __imp__RtlUnwind@16

section .text
global _start
_start:
    jmp near scene_int3

align 4
table:
    dd scene_int3, steps, steps_end, ro_data, scene_ro_write, rw_data, scene_dr_write, dr_write_end
    dd scene_div_handled, scene_div_unhandled, scene_spin, scene_context, context_int3, out_data
    dd scene_raise, raise_return, raise_args, scene_unwind, unwind_seen, scene_loop, loop_body

scene_int3:
    int3
    push 0
    call [__imp__ExitThread@4]

; Instructions of different lengths for single steps.
steps:
    mov eax, 1
    add eax, 0x12345678
    lea ecx, [eax + ebx * 4 + 8]
    push ecx
    pop edx
    xor ecx, ecx
    nop
    movzx ebx, byte [esp - 1]
    imul esi, edx, 1000
steps_end:
    push 0
    call [__imp__ExitThread@4]

scene_ro_write:
    mov dword [ro_data], 0x11223344
    push 1
    call [__imp__ExitThread@4]

scene_dr_write:
    mov dword [rw_data], 0x55667788
dr_write_end:
    nop
    push 2
    call [__imp__ExitThread@4]

; A divide error under an fs:[0] handler that steps over the division and resumes.
scene_div_handled:
    push div_handler
    push dword [fs:0]
    mov [fs:0], esp
    xor edx, edx
    xor ecx, ecx
    mov eax, 1
    div ecx
    mov eax, [esp]
    mov [fs:0], eax
    add esp, 8
    push 77
    call [__imp__ExitThread@4]

div_handler:
    mov eax, [esp + 12]            ; the context
    add dword [eax + 184], 2       ; Eip past "div ecx"
    xor eax, eax                   ; ExceptionContinueExecution
    ret

scene_div_unhandled:
    xor edx, edx
    xor ecx, ecx
    mov eax, 1
    div ecx
    push 3
    call [__imp__ExitThread@4]

scene_spin:
    jmp scene_spin

; Three rounds over the same instructions, for a breakpoint met again; each round adds 0x11 to the
; exit code, so that an instruction run twice or skipped shows.
scene_loop:
    xor eax, eax
    mov ecx, 3
loop_body:
    add eax, 0x11
    dec ecx
    jnz loop_body
    push eax
    call [__imp__ExitThread@4]

scene_raise:
    push raise_args
    push 2
    push 0
    push 0xE0001234
    call [__imp__RaiseException@16]
raise_return:
    push 6
    call [__imp__ExitThread@4]

; Two fs:[0] frames: the inner handler passes the divide error on, the outer one unwinds the inner
; frame with RtlUnwind (the inner handler sees the unwinding flag) and resumes past both frames.
; The exit code is 88 plus 1 when the inner handler saw the unwind.
scene_unwind:
    push outer_handler
    push dword [fs:0]
    mov [fs:0], esp
    mov [outer_frame], esp
    push inner_handler
    push dword [fs:0]
    mov [fs:0], esp
    xor edx, edx
    xor ecx, ecx
    mov eax, 1
    div ecx
    push 9
    call [__imp__ExitThread@4]

inner_handler:
    mov eax, [esp + 4]
    test dword [eax + 4], 2        ; EXCEPTION_UNWINDING
    jz .search
    mov dword [unwind_seen], 1
.search:
    mov eax, 1                     ; ExceptionContinueSearch
    ret

outer_handler:
    mov eax, [esp + 4]
    test dword [eax + 4], 6
    jnz .search
    push 0
    push eax
    push unwound
    push dword [outer_frame]
    call [__imp__RtlUnwind@16]
    mov esp, [outer_frame]
    pop dword [fs:0]
    add esp, 4
    jmp unwound
.search:
    mov eax, 1
    ret

unwound:
    mov eax, [unwind_seen]
    add eax, 88
    push eax
    call [__imp__ExitThread@4]

; Registers the context tests read and change: ST(0) = 1.0, XMM0-7 with known words, MXCSR with
; flush-to-zero; after the breakpoint the thread stores EAX, ST(0), its trace flag's effect.
scene_context:
    fld1
    mov eax, 0x3F800000
    movd xmm0, eax
    mov eax, 0x40000000
    movd xmm1, eax
    mov eax, 0x40400000
    movd xmm2, eax
    mov eax, 0x40800000
    movd xmm3, eax
    mov eax, 0x40A00000
    movd xmm4, eax
    mov eax, 0x40C00000
    movd xmm5, eax
    mov eax, 0x40E00000
    movd xmm6, eax
    mov eax, 0x41000000
    movd xmm7, eax
    ldmxcsr [mxcsr_value]
    mov eax, 0x11111111
context_int3:
    int3
    mov [out_data], eax
    fstp qword [out_data + 8]
    nop
    nop
    push 4
    call [__imp__ExitThread@4]

section .rdata
align 4
ro_data:
    dd 0xA5A5A5A5
mxcsr_value:
    dd 0x9F80
raise_args:
    dd 0xAAAA0001, 0xBBBB0002

section .data
align 16
rw_data:
    dd 0
    dd 0
out_data:
    times 16 db 0
outer_frame:
    dd 0
unwind_seen:
    dd 0
