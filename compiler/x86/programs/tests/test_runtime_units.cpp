/*
 * Assembles the Pascal source of a small System unit that compiled test programs run on, and holds
 * the source of an empty SysInit unit beside it. The text is kept in fragments: this part supplies
 * start, halt, run-time errors, console output and short strings, while the long-string and
 * exception fragments are joined in by TestSystemSource. At run time a program enters through
 * _InitExe, which installs the exception filter and then initializes the units; run-time errors go
 * through _RunError into _halt0, which finalizes them and exits. Both directions share InitTable
 * and InitDone, so _InitExe must run before anything can halt properly. The write helpers all end
 * in WriteBytes and return the address of the Text they were given, although that variable does
 * not choose where the bytes go.
 */
#include "test_runtime_units.h"

// The unit initializations run in the order of the table the program's start hands over, their
// finalizations in reverse at the halt. Text goes straight to the standard output, a line ending
// in LF. A run-time error ends the program with the error's number as its exit code: 201 for a
// range, 215 for an overflow.
static const char* const kSystemInterface = R"(unit System;
interface
type
  // The root's virtual method places every instance's class pointer at offset 0, ahead of the
  // descendants' fields.
  TObject = class
    destructor Destroy; virtual;
    constructor Create;
    procedure Free;
  end;
  IInterface = interface end;
  PInitEntry = ^TInitEntry;
  TInitEntry = record Init, FInit: Pointer; end;
  TInitEntries = array[0..1023] of TInitEntry;
  PInitEntries = ^TInitEntries;
  PInitTable = ^TInitTable;
  TInitTable = record UnitCount: Integer; UnitInfo: PInitEntries; end;
  TUnitProc = procedure;
  TInt64Parts = record Lo, Hi: Cardinal; end;
  PInteger = ^Integer;
  // A short string as its bytes: the helpers copy them without calling themselves.
  TStrBytes = array[0..255] of Byte;
var
  IsConsole: Boolean;
  ExitCode: Integer;
  Output: Text;
procedure _InitExe(Table: PInitTable);
procedure _halt0;
procedure _RunError(Code: Integer);
procedure _BoundErr;
procedure _IntOver;
function _write0long(var T: Text; V: Integer): Pointer;
function _write0int64(var T: Text; V: Int64): Pointer;
function _write0char(var T: Text; C: AnsiChar): Pointer;
function _write0wchar(var T: Text; C: WideChar): Pointer;
function _write0string(var T: Text; const S: ShortString): Pointer;
function _write0ustring(var T: Text; const S: UnicodeString): Pointer;
function _write0bool(var T: Text; B: Boolean): Pointer;
function _writeln(var T: Text): Pointer;
function _Flush(var T: Text): Pointer;
procedure __IOTest;
procedure _pstrcpy(var Dest: TStrBytes; const Source: TStrBytes);
procedure _pstrncpy(var Dest: TStrBytes; const Source: TStrBytes; MaxLen: Byte);
procedure _pstrcat(var Dest: TStrBytes; const Source: TStrBytes);
procedure _pstrncat(var Dest: TStrBytes; const Source: TStrBytes; MaxLen: Byte);
procedure _pstrcmp(const Left, Right: TStrBytes);
procedure _astrcmp(const Left, Right: TStrBytes; Count: Integer);
)";

// InitDone moves before each call, in both directions. A unit that halts during its initialization
// is therefore still finalized, and a run-time error raised in a finalization goes on with the
// remaining units instead of repeating that one. _write0int64 divides Hi:Lo by 10 in 16-bit steps,
// which keeps X at most 9 * 65536 + 65535 and Q within 16 bits. For 4294967296 (Hi 1, Lo 0), X is
// 65536, giving Q 6553 and R 6; the next X is 393216, whose remainder 6 is the last digit. When
// negating, Hi takes a carry only if Lo wraps to 0.
static const char* const kSystemImplementation = R"(implementation
function GetStdHandle(Which: Integer): Cardinal; stdcall; external 'kernel32.dll' name 'GetStdHandle';
function WriteFile(Handle: Cardinal; const Buffer; Count: Cardinal; var Written: Cardinal;
  Overlapped: Pointer): LongBool; stdcall; external 'kernel32.dll' name 'WriteFile';
procedure ExitProcess(Code: Cardinal); stdcall; external 'kernel32.dll' name 'ExitProcess';

const
  TrueText: array[0..3] of AnsiChar = 'TRUE';
  FalseText: array[0..4] of AnsiChar = 'FALSE';

constructor TObject.Create;
begin
end;

destructor TObject.Destroy;
begin
end;

procedure TObject.Free;
begin
  if Self <> nil then Destroy;
end;

var
  InitTable: PInitTable;
  InitDone: Integer;

procedure WriteBytes(const Buffer; Count: Integer);
var Written: Cardinal;
begin
  if Count > 0 then WriteFile(GetStdHandle(-11), Buffer, Count, Written, nil);
end;

procedure _InitExe(Table: PInitTable);
var P: Pointer;
begin
  InitTable := Table;
  InitDone := 0;
  InitExceptions;
  while InitDone < Table^.UnitCount do
  begin
    P := Table^.UnitInfo^[InitDone].Init;
    InitDone := InitDone + 1;
    if P <> nil then TUnitProc(P);
  end;
end;

procedure _halt0;
var P: Pointer;
begin
  while InitDone > 0 do
  begin
    InitDone := InitDone - 1;
    P := InitTable^.UnitInfo^[InitDone].FInit;
    if P <> nil then TUnitProc(P);
  end;
  ExitProcess(ExitCode);
end;

procedure _RunError(Code: Integer);
begin
  ExitCode := Code;
  _halt0;
end;

procedure _BoundErr;
begin
  _RunError(201);
end;

procedure _IntOver;
begin
  _RunError(215);
end;

// Digits by 32-bit divisions alone: the Int64 division is itself a helper of this unit.
function _write0int64(var T: Text; V: Int64): Pointer;
var
  Digits: array[0..23] of AnsiChar;
  At: Integer;
  Lo, Hi, Q, R, X: Cardinal;
begin
  Lo := TInt64Parts(V).Lo;
  Hi := TInt64Parts(V).Hi;
  if V < 0 then
  begin
    Lo := not Lo;
    Hi := not Hi;
    Lo := Lo + 1;
    if Lo = 0 then Hi := Hi + 1;
  end;
  At := 24;
  repeat
    R := Hi mod 10;
    Hi := Hi div 10;
    X := R * 65536 + (Lo shr 16);
    Q := X div 10;
    R := X mod 10;
    X := R * 65536 + (Lo and $FFFF);
    Lo := (Q shl 16) + X div 10;
    R := X mod 10;
    At := At - 1;
    Digits[At] := AnsiChar(Ord('0') + R);
  until (Lo = 0) and (Hi = 0);
  if V < 0 then
  begin
    At := At - 1;
    Digits[At] := '-';
  end;
  WriteBytes(Digits[At], 24 - At);
  Result := @T;
end;

function _write0long(var T: Text; V: Integer): Pointer;
begin
  Result := _write0int64(T, V);
end;

function _write0char(var T: Text; C: AnsiChar): Pointer;
begin
  WriteBytes(C, 1);
  Result := @T;
end;

// The programs write ASCII alone: a character's low byte is its code.
function _write0wchar(var T: Text; C: WideChar): Pointer;
var B: AnsiChar;
begin
  B := AnsiChar(Ord(C));
  WriteBytes(B, 1);
  Result := @T;
end;

function _write0ustring(var T: Text; const S: UnicodeString): Pointer;
type
  TWideChars = array[0..65535] of WideChar;
  PWideChars = ^TWideChars;
var
  Chars: PWideChars;
  Count, I: Integer;
  B: AnsiChar;
begin
  Chars := PWideChars(Pointer(S));
  if Chars <> nil then
  begin
    Count := PInteger(Cardinal(Chars) - 4)^;
    I := 0;
    while I < Count do
    begin
      B := AnsiChar(Ord(Chars^[I]));
      WriteBytes(B, 1);
      I := I + 1;
    end;
  end;
  Result := @T;
end;

function _write0string(var T: Text; const S: ShortString): Pointer;
begin
  WriteBytes(S[1], Length(S));
  Result := @T;
end;

function _write0bool(var T: Text; B: Boolean): Pointer;
begin
  if B then
    WriteBytes(TrueText, 4)
  else
    WriteBytes(FalseText, 5);
  Result := @T;
end;

function _writeln(var T: Text): Pointer;
var LF: AnsiChar;
begin
  LF := #10;
  WriteBytes(LF, 1);
  Result := @T;
end;

function _Flush(var T: Text): Pointer;
begin
  Result := @T;
end;

// Writing to the standard output does not fail here: there is no I/O result to test.
procedure __IOTest;
begin
end;

// Dest (EAX) takes the first MaxLen (CL: the code loads the byte alone) characters of Source (EDX).
procedure _pstrncpy(var Dest: TStrBytes; const Source: TStrBytes; MaxLen: Byte);
var Count, I: Integer;
begin
  Count := Source[0];
  if Count > MaxLen then Count := MaxLen;
  I := 1;
  while I <= Count do
  begin
    Dest[I] := Source[I];
    I := I + 1;
  end;
  Dest[0] := Count;
end;

procedure _pstrcpy(var Dest: TStrBytes; const Source: TStrBytes);
begin
  _pstrncpy(Dest, Source, 255);
end;

// Source appended to Dest, which holds MaxLen characters at most.
procedure _pstrncat(var Dest: TStrBytes; const Source: TStrBytes; MaxLen: Byte);
var At, I: Integer;
begin
  At := Dest[0];
  I := 1;
  while (I <= Source[0]) and (At < MaxLen) do
  begin
    At := At + 1;
    Dest[At] := Source[I];
    I := I + 1;
  end;
  Dest[0] := At;
end;

procedure _pstrcat(var Dest: TStrBytes; const Source: TStrBytes);
begin
  _pstrncat(Dest, Source, 255);
end;

// The comparison answers in the flags, as CMP of the two strings' bytes would: below, equal or
// above. The frame's end leaves the flags as the last instruction set them.
procedure _pstrcmp(const Left, Right: TStrBytes);
var Order, I: Integer;
begin
  Order := 1;
  I := 1;
  while (Order = 1) and (I <= Left[0]) and (I <= Right[0]) do
  begin
    if Left[I] < Right[I] then
      Order := 0
    else if Left[I] > Right[I] then
      Order := 2;
    I := I + 1;
  end;
  if Order = 1 then
    if Left[0] < Right[0] then
      Order := 0
    else if Left[0] > Right[0] then
      Order := 2;
  asm
    CMP Order, 1
  end;
end;

// The first Count (ECX) bytes of the two, answered in the flags as _pstrcmp does: the equality
// of two short strings compares their lengths and characters at once.
procedure _astrcmp(const Left, Right: TStrBytes; Count: Integer);
var Order, I: Integer;
begin
  Order := 1;
  I := 0;
  while (Order = 1) and (I < Count) do
  begin
    if Left[I] < Right[I] then
      Order := 0
    else if Left[I] > Right[I] then
      Order := 2;
    I := I + 1;
  end;
  asm
    CMP Order, 1
  end;
end;
)";

// Returns the complete unit as a new string on each call. The order of the pieces matters: every
// interface fragment has to stand before kSystemImplementation, because that one opens with the
// word "implementation".
std::string TestSystemSource() {
    // Goes first because it holds the unit heading and the types the later fragments use, such as
    // TStrBytes, PInteger and TObject.
    std::string text = kSystemInterface;
    text += kTestSystemStringsInterface;
    // Declaring InitExceptions here lets _InitExe call it even though its body comes later in the
    // text.
    text += kTestSystemExceptionsInterface;
    // Precedes the string routines because WriteBytes is declared only in this implementation part
    // and _write0uint64 calls it. The short-string helpers here write Dest[0] last, so a string
    // appended to itself still reads its old length: 'AB' onto 'AB' copies bytes 1 and 2 to 3 and
    // 4, then sets the length to 4. The comparisons end in CMP Order, 1, so 0, 1 and 2 become
    // below, equal and above; 'AB' against 'ABC' ties on characters, then 2 < 3 gives 0, below.
    text += kSystemImplementation;
    // Tied to _write0ustring by layout: that routine reads the length 4 bytes before the first
    // character, which is where TStrHeader, 12 bytes with Length last, puts it. A change to the
    // header has to be made in both places.
    text += kTestSystemStringsImplementation;
    // Relies on TObject.Free testing Self for nil and on Destroy being virtual, since the handlers
    // free raised objects knowing them only as plain pointers.
    text += kTestSystemExceptionsImplementation;
    // Closes the unit without an initialization part, so its setup happens only through the
    // explicit calls in _InitExe.
    text += "\nend.\n";
    return text;
}

// Declares nothing and has no initialization code; it provides just a valid unit of that name.
const char* const kTestSysInitSource = "unit SysInit; interface implementation end.";
