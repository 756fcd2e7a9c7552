#include "test_runtime_units.h"

// Long strings and the heap they live in, and Int64 division and multiplication.
const char* const kTestSystemStringsInterface = R"(procedure __llmul;
procedure __lldiv;
procedure __llmod;
procedure __lludiv;
procedure __llumod;
procedure __llshl;
procedure __llushr;
function _write0uint64(var T: Text; V: UInt64): Pointer;
)";

// The Int64 routines take the left operand in EDX:EAX and the right one pushed (its low half
// nearer), which they remove; the result comes back in EDX:EAX. The shifts take their count in CL
// and nothing on the stack. Every other register keeps its value.
const char* const kTestSystemStringsImplementation = R"(
// The low 64 bits of the product, the same for signed and unsigned operands.
procedure __llmul;
asm
  PUSH EBX
  PUSH ECX
  MOV EBX, EAX
  MOV ECX, EDX
  IMUL ECX, [ESP+12]
  MOV EDX, [ESP+16]
  IMUL EDX, EBX
  ADD ECX, EDX
  MUL DWORD PTR [ESP+12]
  ADD EDX, ECX
  POP ECX
  POP EBX
  RET 8
end;

// EDX:EAX divided by EDI:ESI, both unsigned, bit by bit: the quotient in EDX:EAX, the remainder
// in EDI:ESI. EBX and ECX are lost.
procedure DivModUnsigned;
asm
  XOR EBX, EBX
  XOR ECX, ECX
  PUSH 64
@@next:
  SHL EAX, 1
  RCL EDX, 1
  RCL EBX, 1
  RCL ECX, 1
  JC @@subtract
  CMP ECX, EDI
  JB @@skip
  JA @@subtract
  CMP EBX, ESI
  JB @@skip
@@subtract:
  SUB EBX, ESI
  SBB ECX, EDI
  INC EAX
@@skip:
  DEC DWORD PTR [ESP]
  JNZ @@next
  ADD ESP, 4
  MOV ESI, EBX
  MOV EDI, ECX
end;

procedure __lludiv;
asm
  PUSH EBX
  PUSH ESI
  PUSH EDI
  PUSH ECX
  MOV ESI, [ESP+20]
  MOV EDI, [ESP+24]
  CALL DivModUnsigned
  POP ECX
  POP EDI
  POP ESI
  POP EBX
  RET 8
end;

procedure __llumod;
asm
  PUSH EBX
  PUSH ESI
  PUSH EDI
  PUSH ECX
  MOV ESI, [ESP+20]
  MOV EDI, [ESP+24]
  CALL DivModUnsigned
  MOV EAX, ESI
  MOV EDX, EDI
  POP ECX
  POP EDI
  POP ESI
  POP EBX
  RET 8
end;

// The magnitudes of EDX:EAX and EDI:ESI divided as DivModUnsigned does; the callers give the
// quotient the sign of the two signs' difference and the remainder the dividend's sign (division
// truncates toward zero), each kept in the top bit of a pushed copy.
procedure DivModSigned;
asm
  TEST EDX, EDX
  JNS @@left
  NEG EDX
  NEG EAX
  SBB EDX, 0
@@left:
  TEST EDI, EDI
  JNS @@right
  NEG EDI
  NEG ESI
  SBB EDI, 0
@@right:
  CALL DivModUnsigned
end;

procedure __lldiv;
asm
  PUSH EBX
  PUSH ESI
  PUSH EDI
  PUSH ECX
  MOV ESI, [ESP+20]
  MOV EDI, [ESP+24]
  MOV ECX, EDX
  XOR ECX, EDI
  PUSH ECX
  CALL DivModSigned
  POP ECX
  TEST ECX, ECX
  JNS @@done
  NEG EDX
  NEG EAX
  SBB EDX, 0
@@done:
  POP ECX
  POP EDI
  POP ESI
  POP EBX
  RET 8
end;

procedure __llmod;
asm
  PUSH EBX
  PUSH ESI
  PUSH EDI
  PUSH ECX
  MOV ESI, [ESP+20]
  MOV EDI, [ESP+24]
  PUSH EDX
  CALL DivModSigned
  MOV EAX, ESI
  MOV EDX, EDI
  POP ECX
  TEST ECX, ECX
  JNS @@done
  NEG EDX
  NEG EAX
  SBB EDX, 0
@@done:
  POP ECX
  POP EDI
  POP ESI
  POP EBX
  RET 8
end;

// EDX:EAX shifted by CL (below 64): the hardware shifts a register by CL's low five bits alone.
procedure __llshl;
asm
  CMP CL, 32
  JAE @@far
  SHLD EDX, EAX, CL
  SHL EAX, CL
  RET
@@far:
  MOV EDX, EAX
  XOR EAX, EAX
  SHL EDX, CL
end;

procedure __llushr;
asm
  CMP CL, 32
  JAE @@far
  SHRD EAX, EDX, CL
  SHR EDX, CL
  RET
@@far:
  MOV EAX, EDX
  XOR EDX, EDX
  SHR EAX, CL
end;

function _write0uint64(var T: Text; V: UInt64): Pointer;
var
  Digits: array[0..23] of AnsiChar;
  At: Integer;
begin
  At := 24;
  repeat
    At := At - 1;
    Digits[At] := AnsiChar(Ord('0') + V mod 10);
    V := V div 10;
  until V = 0;
  WriteBytes(Digits[At], 24 - At);
  Result := @T;
end;
)";
