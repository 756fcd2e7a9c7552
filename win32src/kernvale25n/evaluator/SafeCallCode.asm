; The routine through which the evaluator's calls into the debuggee are made, written once per
; process at the base of its stack-area page. Entered with ebx = the function, esi = the number of
; argument double words (negative: one extended value at edi goes onto the FPU stack), edi = the
; arguments, ebp = the address to return to; eax, edx and ecx reach the function as the evaluator
; set them (a register convention's first three arguments), so the set-up works in ebp alone. It
; returns there with the function's eax and edx and ecx 0; an exception escaping the function is
; unwound and returns there with ecx = its code, edx = its second parameter and eax = its address
; (its first parameter for code 0x0EEDFACE). The routine is position independent; the kernel fills
; the RtlUnwind call's operand (offset 123).
bits 32

safeCall:
    push ebp                    ; the return address, for the final ret
    call .pic
.pic:
    pop ebp
    add ebp, handler - .pic
    push ebp                    ; the exception frame: handler ...
    push dword [fs:0]           ; ... and the previous frame
    mov [fs:0], esp
    mov ebp, esi
    mov esi, esp                ; the frame, kept across the call and the unwind
    test ebp, ebp
    jz .call
    js .extended
.push:
    push dword [edi + ebp*4 - 4]
    dec ebp
    jnz .push
    jmp .call
.extended:
    fld tword [edi]
.call:
    xor ebp, ebp                ; the function's frame chain ends here
    call ebx
    xor ecx, ecx
.restore:
    mov esp, esi
    pop dword [fs:0]            ; the previous frame is current again
    add esp, 4
    ret                         ; to the address that was in ebp

; handler(record, frame, context, dispatcher context)
handler:
    fninit
    push dword 0x1332
    fldcw [esp]
    add esp, 4
    mov eax, [esp + 4]
    test dword [eax + 4], 6     ; an unwind pass: go on searching
    jz .first
    mov eax, 1
    ret
.first:
    or dword [eax + 4], 2
    mov edi, eax                ; the record
    mov esi, [esp + 8]          ; our frame
    call .pic2
.pic2:
    pop edx
    add edx, continuation - .pic2
    push dword 0
    push edi
    push edx
    push esi
    times 122 - ($ - $$) nop
    db 0xE8                     ; call RtlUnwind(frame, continuation, record, 0)
rtlUnwindOperand:
    dd 0
continuation:
    mov ecx, [edi]              ; the exception code
    mov edx, [edi + 0x18]       ; its second parameter
    mov eax, [edi + 0x0C]       ; its address ...
    cmp ecx, 0x0EEDFACE
    jne .done
    mov eax, [edi + 0x14]       ; ... or its first parameter
.done:
    jmp safeCall.restore

    times 171 - ($ - $$) int3
