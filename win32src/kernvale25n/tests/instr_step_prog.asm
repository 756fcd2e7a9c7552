; Code for the instruction steps: a call, a recursion, a repeated string move and a jump. At the
; loader breakpoint a test puts a scene's address into EAX, which the thread then starts at; the
; table after the first jump gives the tests the addresses they need.
bits 32

extern __imp__ExitThread@4
extern __imp__OutputDebugStringA@4

section .text
global _start
_start:
    jmp near scene_call

align 4
table:
    dd scene_call, call_insn, after_call, scene_recurse, recurse_call, recurse_ret
    dd scene_rep, rep_insn, after_rep, src_buf, dst_buf, scene_jump, jump_target, scene_exit, exit_call, scene_spin, recurse
    dd scene_ods, scene_count, callee, recurse_outer_ret
    dd recurse_outer_call, scene_straight, straight_line, straight_next, scene_loop, loop_top, loop_after
    dd scene_nosrc, nosrc_call, nosrc_add, nosrc_next, nosrc_func, scene_end
    dd scene_thunk, thunk_call, thunk_after, thunk

; A call whose callee leaves 7 in EAX; the exit code shows it ran once.
scene_call:
    xor eax, eax
call_insn:
    call callee
after_call:
    push eax
    call [__imp__ExitThread@4]

callee:
    mov eax, 5
    add eax, 2
    ret

; recurse(ecx): ECX activations deep, each through the same call; the exit code counts the returns.
scene_recurse:
    xor eax, eax
    mov ecx, 2
recurse_outer_call:
    call recurse
recurse_outer_ret:
    push eax
    call [__imp__ExitThread@4]

recurse:
    inc eax
    test ecx, ecx
    jz recurse_done
    dec ecx
recurse_call:
    call recurse
recurse_ret:
    add eax, 0x10
recurse_done:
    ret

scene_rep:
    mov esi, src_buf
    mov edi, dst_buf
    mov ecx, 16
rep_insn:
    rep movsb
after_rep:
    push 0
    call [__imp__ExitThread@4]

scene_jump:
    xor eax, eax
    jmp short jump_target
    push 1
    call [__imp__ExitThread@4]
jump_target:
    push 0
    call [__imp__ExitThread@4]

scene_exit:
    push 4
exit_call:
    call [__imp__ExitThread@4]

; For the step benchmark: ECX debug strings (ECX set by the benchmark), and a loop to step through.
scene_ods:
    nop
ods_loop:
    push ecx
    push ods_text
    call [__imp__OutputDebugStringA@4]
    pop ecx
    loop ods_loop
    push 0
    call [__imp__ExitThread@4]

scene_count:
    inc eax
    jmp scene_count

; For the statement steps, with the line table the tests write: a one-instruction line, then a
; line of four straight instructions.
scene_straight:
    nop
straight_line:
    mov eax, 1
    add eax, 2
    add eax, 3
    add eax, 4
straight_next:
    push eax
    call [__imp__ExitThread@4]

; A line that is a loop by itself.
scene_loop:
    mov ecx, 3
loop_top:
    dec ecx
    jnz loop_top
loop_after:
    push ecx
    call [__imp__ExitThread@4]

; A line that calls code without lines and goes on after the call.
scene_nosrc:
    xor eax, eax
nosrc_call:
    call nosrc_func
nosrc_add:
    add eax, 1
nosrc_next:
    push eax
    call [__imp__ExitThread@4]

nosrc_func:
    mov eax, 0x20
    ret
scene_end:

; A call through a thunk that jumps through a pointer, as an import thunk does, into the callee.
scene_thunk:
    xor eax, eax
thunk_call:
    call thunk
thunk_after:
    push eax
    call [__imp__ExitThread@4]

thunk:
    jmp [thunk_slot]

; A second thread that keeps the process alive.
scene_spin:
    jmp scene_spin

section .data
src_buf: db "sixteen bytes ok"
dst_buf: times 16 db 0
ods_text: db "step bench", 0
thunk_slot: dd callee
