; The enumeration callbacks a version-5 evaluator library is given. Such a library pushes a
; callback's arguments first to last and leaves their removal to the callback; the kernel's
; callbacks take them the C way (pushed last to first, removed by the caller). Each trampoline
; pushes the arguments again in the C order, a record argument (a CodePos) as one block of
; double words in its memory order, calls the kernel's callback from the table of the adapter
; whose enumeration runs, removes what it pushed and returns to the library with the library's
; arguments removed. The callback's result stays in eax.
;
; Assembled with -f win32 into the i686 kernel. With -DEVALV5_FLAT=<table pointer address> it is
; assembled as a flat image for the tests: the image starts with the trampolines' offsets and reads
; the table's address from the given place.
bits 32

%ifdef EVALV5_FLAT
    %define EVALV5_TABLE EVALV5_FLAT
    dd _evalV5TrampLineCodes, _evalV5TrampSrcLines, _evalV5TrampUnitNames, _evalV5TrampFuncEntries
    dd _evalV5TrampCodeRanges, _evalV5TrampCodePosRanges, _evalV5TrampScopes, _evalV5TrampVarInfo
    %macro evalv5_export 1
    %endmacro
%else
    section .data
    global _evalV5Callbacks
_evalV5Callbacks:           ; the current adapter's table of the kernel's callbacks, or 0
    dd 0
    %define EVALV5_TABLE _evalV5Callbacks
    section .text
    %macro evalv5_export 1
        global %1
    %endmacro
%endif

; evalv5_trampoline name, table slot, size of each argument in double words (in declared order)
%macro evalv5_trampoline 3-*
    evalv5_export %1
%1:
    %assign %%slot %2
    push ebp
    mov ebp, esp
    %assign %%off 8
    %rep %0 - 2
        %rotate -1
        ; the last argument not yet passed lies lowest; its highest double word goes first
        %assign %%k %1 - 1
        %rep %1
            push dword [ebp + %%off + 4 * %%k]
            %assign %%k %%k - 1
        %endrep
        %assign %%off %%off + 4 * %1
    %endrep
    mov eax, [EVALV5_TABLE]
    call [eax + 4 * %%slot]
    add esp, %%off - 8
    pop ebp
    ret %%off - 8
%endmacro

; The slots of the adapter's table of saved callbacks, in its order.
evalv5_trampoline _evalV5TrampLineCodes, 0, 1                         ; (ADDRESS)
evalv5_trampoline _evalV5TrampSrcLines, 1, 1                          ; (unsigned)
evalv5_trampoline _evalV5TrampUnitNames, 2, 1, 1, 1, 1                ; (char*, int, int, int)
evalv5_trampoline _evalV5TrampFuncEntries, 3, 1, 1, 1, 1              ; (char*, ADDRESS, ulong, ulong)
evalv5_trampoline _evalV5TrampCodeRanges, 4, 1, 1                     ; (ADDRESS, int)
evalv5_trampoline _evalV5TrampCodePosRanges, 5, 3, 1                  ; (CodePos, ADDRESS)
evalv5_trampoline _evalV5TrampScopes, 6, 1, 1                         ; (DebugScope*, void*)
evalv5_trampoline _evalV5TrampVarInfo, 7, 1, 1, 1, 1, 1, 1, 1         ; (char*, char*, char*, ADDRESS, class, int, void*)
