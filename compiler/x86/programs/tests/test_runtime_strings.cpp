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
type
  TPointers = array[0..65535] of Pointer;
  PPointers = ^TPointers;
function _GetMem(Size: Integer): Pointer;
function _FreeMem(P: Pointer): Integer;
function _UStrClr(var S: Pointer): Pointer;
procedure _UStrArrayClr(var S: TPointers; Count: Integer);
procedure _UStrAsg(var Dest: Pointer; Source: Pointer);
procedure _UStrLAsg(var Dest: Pointer; Source: Pointer);
procedure _UStrAddRef(S: Pointer);
function _UStrLen(S: Pointer): Integer;
procedure _UStrFromString(var Dest: Pointer; const Source: TStrBytes);
procedure _UStrFromChar(var Dest: Pointer; C: AnsiChar);
procedure _UStrFromWChar(var Dest: Pointer; C: WideChar);
procedure _UStrToString(var Dest: TStrBytes; Source: Pointer; MaxLen: Integer);
procedure _UStrCat(var Dest: Pointer; Source: Pointer);
procedure _UStrCat3(var Dest: Pointer; Left, Right: Pointer);
procedure _UStrCatN;
procedure _UStrEqual(Left, Right: Pointer);
procedure _UStrCmp(Left, Right: Pointer);
function _UStrCopy(const S: UnicodeString; Index, Count: Integer): UnicodeString;
function Pos(const SubStr, S: UnicodeString): Integer;
function _FinalizeArray(P, TypeInfo: Pointer; Count: Integer): Pointer;
function _FinalizeRecord(P, TypeInfo: Pointer): Pointer;
procedure _InitializeArray(P, TypeInfo: Pointer; Count: Integer);
procedure _InitializeRecord(P, TypeInfo: Pointer);
procedure _AddRefArray(P, TypeInfo: Pointer; Count: Integer);
procedure _AddRefRecord(P, TypeInfo: Pointer);
procedure _CopyRecord(Dest, Source, TypeInfo: Pointer);
procedure _CopyArray(Dest, Source, TypeInfo: Pointer; Count: Integer);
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

function GetProcessHeap: Cardinal; stdcall; external 'kernel32.dll' name 'GetProcessHeap';
function HeapAlloc(Heap, Flags, Bytes: Cardinal): Pointer; stdcall; external 'kernel32.dll' name 'HeapAlloc';
function HeapFree(Heap, Flags: Cardinal; Block: Pointer): LongBool; stdcall;
  external 'kernel32.dll' name 'HeapFree';

function _GetMem(Size: Integer): Pointer;
begin
  Result := HeapAlloc(GetProcessHeap, 0, Size);
  if Result = nil then _RunError(203);
end;

function _FreeMem(P: Pointer): Integer;
begin
  Result := 0;
  if not HeapFree(GetProcessHeap, 0, P) then Result := 1;
end;

// A long string is the address of its first character, nil when empty; the 12 bytes before it
// hold its code page, character size, reference count and length. A constant's count is -1: it is
// never counted nor released.
type
  PStrHeader = ^TStrHeader;
  TStrHeader = record
    CodePage, ElemSize: Word;
    RefCnt, Length: Integer;
  end;
  TWideChars = array[0..65535] of WideChar;
  PWideChars = ^TWideChars;

// The helpers are compiled without register variables, as the short-string ones are.
{$O-}
function HeaderOf(S: Pointer): PStrHeader;
begin
  Result := PStrHeader(Cardinal(S) - SizeOf(TStrHeader));
end;

// A string of Count characters counted once, its terminating zero in place.
function NewUStr(Count: Integer): PWideChars;
var H: PStrHeader;
begin
  Result := nil;
  if Count > 0 then
  begin
    H := _GetMem(SizeOf(TStrHeader) + 2 * Count + 2);
    H^.CodePage := 1200;
    H^.ElemSize := 2;
    H^.RefCnt := 1;
    H^.Length := Count;
    Result := PWideChars(Cardinal(H) + SizeOf(TStrHeader));
    Result^[Count] := #0;
  end;
end;

procedure AddRef(S: Pointer);
var H: PStrHeader;
begin
  if S <> nil then
  begin
    H := HeaderOf(S);
    if H^.RefCnt >= 0 then H^.RefCnt := H^.RefCnt + 1;
  end;
end;

procedure Release(S: Pointer);
var H: PStrHeader;
begin
  if S <> nil then
  begin
    H := HeaderOf(S);
    if H^.RefCnt > 0 then
    begin
      H^.RefCnt := H^.RefCnt - 1;
      if H^.RefCnt = 0 then _FreeMem(H);
    end;
  end;
end;

function _UStrLen(S: Pointer): Integer;
begin
  Result := 0;
  if S <> nil then Result := HeaderOf(S)^.Length;
end;

// Count characters of Source to Dest from At on.
procedure MoveChars(Dest: PWideChars; At: Integer; Source: PWideChars; Count: Integer);
var I: Integer;
begin
  I := 0;
  while I < Count do
  begin
    Dest^[At + I] := Source^[I];
    I := I + 1;
  end;
end;

// The two joined, counted once for the caller; an empty side answers the other, counted again.
function Joined(Left, Right: Pointer): Pointer;
var LeftCount, RightCount: Integer; P: PWideChars;
begin
  LeftCount := _UStrLen(Left);
  RightCount := _UStrLen(Right);
  if RightCount = 0 then
  begin
    AddRef(Left);
    Result := Left;
  end
  else if LeftCount = 0 then
  begin
    AddRef(Right);
    Result := Right;
  end
  else
  begin
    P := NewUStr(LeftCount + RightCount);
    MoveChars(P, 0, Left, LeftCount);
    MoveChars(P, LeftCount, Right, RightCount);
    Result := P;
  end;
end;

// Dest takes over New (counted for it) and lets its old value go: New may have been built from it.
procedure Replace(var Dest: Pointer; New: Pointer);
var Old: Pointer;
begin
  Old := Dest;
  Dest := New;
  Release(Old);
end;

function _UStrClr(var S: Pointer): Pointer;
begin
  Replace(S, nil);
  Result := @S;
end;

procedure _UStrArrayClr(var S: TPointers; Count: Integer);
var I: Integer;
begin
  I := 0;
  while I < Count do
  begin
    Replace(S[I], nil);
    I := I + 1;
  end;
end;

procedure _UStrAsg(var Dest: Pointer; Source: Pointer);
begin
  AddRef(Source);
  Replace(Dest, Source);
end;

procedure _UStrLAsg(var Dest: Pointer; Source: Pointer);
begin
  AddRef(Source);
  Replace(Dest, Source);
end;

procedure _UStrAddRef(S: Pointer);
begin
  AddRef(S);
end;

// The programs' characters are ASCII: a byte widens to the character of the same code.
procedure _UStrFromString(var Dest: Pointer; const Source: TStrBytes);
var P: PWideChars; I: Integer;
begin
  P := NewUStr(Source[0]);
  I := 0;
  while I < Source[0] do
  begin
    P^[I] := WideChar(Source[I + 1]);
    I := I + 1;
  end;
  Replace(Dest, P);
end;

procedure _UStrFromWChar(var Dest: Pointer; C: WideChar);
var P: PWideChars;
begin
  P := NewUStr(1);
  P^[0] := C;
  Replace(Dest, P);
end;

procedure _UStrFromChar(var Dest: Pointer; C: AnsiChar);
begin
  _UStrFromWChar(Dest, WideChar(Ord(C)));
end;

// The first MaxLen (ECX) characters, each as its low byte.
procedure _UStrToString(var Dest: TStrBytes; Source: Pointer; MaxLen: Integer);
var Count, I: Integer; P: PWideChars;
begin
  Count := _UStrLen(Source);
  if Count > MaxLen then Count := MaxLen;
  P := Source;
  I := 0;
  while I < Count do
  begin
    Dest[I + 1] := Ord(P^[I]);
    I := I + 1;
  end;
  Dest[0] := Count;
end;

procedure _UStrCat(var Dest: Pointer; Source: Pointer);
begin
  Replace(Dest, Joined(Dest, Source));
end;

procedure _UStrCat3(var Dest: Pointer; Left, Right: Pointer);
begin
  Replace(Dest, Joined(Left, Right));
end;

// Count pieces, the last one first in Pieces, joined into Dest.
procedure CatPieces(var Dest: Pointer; Count: Integer; Pieces: PPointers);
var Total, At, I: Integer; P: PWideChars;
begin
  Total := 0;
  I := 0;
  while I < Count do
  begin
    Total := Total + _UStrLen(Pieces^[I]);
    I := I + 1;
  end;
  P := NewUStr(Total);
  At := 0;
  I := Count;
  while I > 0 do
  begin
    I := I - 1;
    MoveChars(P, At, Pieces^[I], _UStrLen(Pieces^[I]));
    At := At + _UStrLen(Pieces^[I]);
  end;
  Replace(Dest, P);
end;

// Dest's address in EAX, the count in EDX, the pieces pushed first first; the routine removes them.
procedure _UStrCatN;
asm
  PUSH EDX
  LEA ECX, [ESP+8]
  CALL CatPieces
  POP EDX
  POP ECX
  LEA ESP, [ESP+EDX*4]
  JMP ECX
end;

// The order of the two: 0 below, 1 equal, 2 above, by their characters' codes, then by length.
function Order(Left, Right: PWideChars): Integer;
var LeftCount, RightCount, I: Integer;
begin
  LeftCount := _UStrLen(Left);
  RightCount := _UStrLen(Right);
  Result := 1;
  I := 0;
  while (Result = 1) and (I < LeftCount) and (I < RightCount) do
  begin
    if Ord(Left^[I]) < Ord(Right^[I]) then
      Result := 0
    else if Ord(Left^[I]) > Ord(Right^[I]) then
      Result := 2;
    I := I + 1;
  end;
  if Result = 1 then
    if LeftCount < RightCount then
      Result := 0
    else if LeftCount > RightCount then
      Result := 2;
end;

// The comparisons answer in the flags, as _pstrcmp does.
procedure _UStrCmp(Left, Right: Pointer);
var Answer: Integer;
begin
  Answer := Order(Left, Right);
  asm
    CMP Answer, 1
  end;
end;

procedure _UStrEqual(Left, Right: Pointer);
var Answer: Integer;
begin
  Answer := Order(Left, Right);
  asm
    CMP Answer, 1
  end;
end;

// The strings are handled through their addresses: as strings here they would be counted by
// the helpers of this unit that the code for them calls.
function _UStrCopy(const S: UnicodeString; Index, Count: Integer): UnicodeString;
var Length: Integer; P: PWideChars;
begin
  Length := _UStrLen(Pointer(S));
  if Index < 1 then Index := 1;
  if Count > Length - Index + 1 then Count := Length - Index + 1;
  P := nil;
  if Count > 0 then
  begin
    P := NewUStr(Count);
    MoveChars(P, 0, PWideChars(Cardinal(Pointer(S)) + Cardinal(2 * (Index - 1))), Count);
  end;
  Replace(Pointer(Result), P);
end;

// The first position at which SubStr stands in S, counted from 1; 0 where it stands nowhere.
function Pos(const SubStr, S: UnicodeString): Integer;
var Sub, Text: PWideChars; SubCount, Count, At, I: Integer;
begin
  Sub := Pointer(SubStr);
  Text := Pointer(S);
  SubCount := _UStrLen(Sub);
  Count := _UStrLen(Text);
  Result := 0;
  At := 0;
  while (Result = 0) and (SubCount > 0) and (At + SubCount <= Count) do
  begin
    I := 0;
    while (I < SubCount) and (Text^[At + I] = Sub^[I]) do I := I + 1;
    if I = SubCount then Result := At + 1;
    At := At + 1;
  end;
end;

// Values with managed parts, by their type information: a type's record starts with its kind byte
// and its name as a short string; a record's data is its size, the count of its managed fields
// and for each the cell of the field type's record (nil for the separator before the weak fields)
// and the field's offset; an array's is its size, its element count over every dimension and the
// cell of the innermost element type's record. The helpers get the record itself, read from its
// cell.
const
  KindStaticArray = 13;
  KindRecord = 14;
  KindUnicodeString = 18;
  OpFinalize = 0;
  OpInitialize = 1;
  OpCountAgain = 2;
type
  PCell = ^Cardinal;
  PByteCell = ^Byte;

function Cell(At: Cardinal): Cardinal;
begin
  Result := PCell(At)^;
end;

// Where the kind data starts: after the kind byte and the name.
function KindData(TypeInfo: Pointer): Cardinal;
begin
  Result := Cardinal(TypeInfo) + 2 + PByteCell(Cardinal(TypeInfo) + 1)^;
end;

function ValueSize(TypeInfo: Pointer): Cardinal;
var Kind: Byte;
begin
  Kind := PByteCell(TypeInfo)^;
  if (Kind = KindStaticArray) or (Kind = KindRecord) then
    Result := Cell(KindData(TypeInfo))
  else
    Result := 4;
end;

// Finalizes, initializes or counts again the managed parts of Count values at P; a kind the test
// System does not know stops the program.
procedure Manage(P: Cardinal; TypeInfo: Pointer; Count: Integer; Op: Integer);
var Kind: Byte; Data, Size, Fields, Entry, J: Cardinal; I: Integer;
begin
  Kind := PByteCell(TypeInfo)^;
  Data := KindData(TypeInfo);
  Size := ValueSize(TypeInfo);
  I := 0;
  while I < Count do
  begin
    if Kind = KindUnicodeString then
    begin
      if Op = OpFinalize then
        Replace(PPointers(P)^[0], nil)
      else if Op = OpInitialize then
        PPointers(P)^[0] := nil
      else
        AddRef(PPointers(P)^[0]);
    end
    else if Kind = KindRecord then
    begin
      Fields := Cell(Data + 4);
      Entry := Data + 8;
      J := 0;
      while J < Fields do
      begin
        if Cell(Entry) <> 0 then
          Manage(P + Cell(Entry + 4), Pointer(Cell(Cell(Entry))), 1, Op);
        Entry := Entry + 8;
        J := J + 1;
      end;
    end
    else if Kind = KindStaticArray then
    begin
      if Cell(Data + 8) <> 0 then
        Manage(P, Pointer(Cell(Cell(Data + 8))), Integer(Cell(Data + 4)), Op);
    end
    else
      _RunError(204);
    P := P + Size;
    I := I + 1;
  end;
end;

function _FinalizeArray(P, TypeInfo: Pointer; Count: Integer): Pointer;
begin
  Manage(Cardinal(P), TypeInfo, Count, OpFinalize);
  Result := P;
end;

function _FinalizeRecord(P, TypeInfo: Pointer): Pointer;
begin
  Manage(Cardinal(P), TypeInfo, 1, OpFinalize);
  Result := P;
end;

procedure _InitializeArray(P, TypeInfo: Pointer; Count: Integer);
begin
  Manage(Cardinal(P), TypeInfo, Count, OpInitialize);
end;

procedure _InitializeRecord(P, TypeInfo: Pointer);
begin
  Manage(Cardinal(P), TypeInfo, 1, OpInitialize);
end;

procedure _AddRefArray(P, TypeInfo: Pointer; Count: Integer);
begin
  Manage(Cardinal(P), TypeInfo, Count, OpCountAgain);
end;

procedure _AddRefRecord(P, TypeInfo: Pointer);
begin
  Manage(Cardinal(P), TypeInfo, 1, OpCountAgain);
end;

// Count values of Source over those of Dest: the source's parts counted first, so that a value
// copied over itself keeps its strings, then the destination's let go and the bytes moved.
procedure CopyValues(Dest, Source: Cardinal; TypeInfo: Pointer; Count: Integer);
var Size, I: Cardinal;
begin
  Manage(Source, TypeInfo, Count, OpCountAgain);
  Manage(Dest, TypeInfo, Count, OpFinalize);
  Size := ValueSize(TypeInfo) * Cardinal(Count);
  I := 0;
  while I < Size do
  begin
    PByteCell(Dest + I)^ := PByteCell(Source + I)^;
    I := I + 1;
  end;
end;

procedure _CopyRecord(Dest, Source, TypeInfo: Pointer);
begin
  CopyValues(Cardinal(Dest), Cardinal(Source), TypeInfo, 1);
end;

// The count is the routine's stack argument, removed on return.
procedure _CopyArray(Dest, Source, TypeInfo: Pointer; Count: Integer);
begin
  CopyValues(Cardinal(Dest), Cardinal(Source), TypeInfo, Count);
end;
{$O+}
)";
