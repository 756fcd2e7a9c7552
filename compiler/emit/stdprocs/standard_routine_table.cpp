// The standard routine table of each build, one row per id, and its columns as the tables other
// files index by id.

#include "standard_routine_table.h"

#include <array>
#include <cstddef>

#include "standard_routine_ids.h"

namespace {

// Keeps the facts about each standard routine together in one constant row, then splits the rows
// at compile time into six parallel arrays that the rest of the compiler indexes by routine id.
// The id is nothing but the row's position, so inserting, removing or moving a row renumbers
// routines, and the id constants must change with it. InitStdProc walks the name and declaration
// columns to declare the routines, while the query functions read the texts, flags and side
// effects. The target switch alters the texts of rows 30 and 66 and the set of rows from 92 on, so
// later ids differ between builds: GetTypeKind is 107 on x86 and 102 elsewhere.
struct StdRoutineRow {
    // Stored with a leading "@" that InitStdProc skips, so "@Abs" is declared as Abs. What follows
    // the "@" has to match the name in each heading of decls, since InitStdProc compares the two
    // after parsing and stops with internal error 228 when they differ. It must not be null,
    // because a null name is what ends that loop.
    const char* name;
    // Text for display, returned by GetStdProcTypeText and not parsed by InitStdProc. Square
    // brackets enclose optional arguments and angle brackets describe a choice of types, neither
    // of which would be a valid heading. It may therefore be looser than the declaration: FillChar
    // shows Count as Integer here, while its heading takes a NativeInt. Null when there are no
    // arguments to show, as for Break.
    const char* args;
    // Display text too, handed out by GetStdProcRetVal; null for a routine declared as a
    // procedure. Changing it does not change the type the compiler gives the declared routine,
    // which comes from the heading in decls.
    const char* result;
    // Source text that InitStdProc scans and declares. Several headings need a leading count byte,
    // and that count must equal the number of headings: too small a count would leave the last
    // overloads undeclared. The byte sits in a literal of its own because a hexadecimal escape
    // takes every hex digit after it, so "\x03" joined directly to "function" would swallow the
    // "f" and read as 0x3F. A single heading needs no count, since its first letter lies above the
    // 0x2D limit. Null makes the name a predefined symbol of the untyped type, with no heading
    // parsed.
    const char* decls;
    // A set of bits, zero for a routine that needs neither. kStdIoTest marks file and text
    // routines such as Reset and Read; kStdAtomic marks the four Atomic functions, rows 84 to 87,
    // and is the bit CanDropStdProcResult tests. Since the field is a mask, readers have to test a
    // bit rather than compare the whole value.
    std::uint8_t flags;
    // Decides the answer of IsSideEffectStdProcCall. kSideNo and kSideYes are fixed answers;
    // kSideAbs, used by Abs alone, and kSideMulDiv, used by MulDivInt64 alone, make it look at the
    // call node itself. kSideNever does not mean "no side effect": it says that the question must
    // not come up for this routine, and asking it ends the compile with internal error 8000 plus
    // the id. A routine that starts to survive as an intrinsic call node therefore needs another
    // value here.
    StdSideEffect sideEffect;
};

// The count byte of a text with several declarations is written as a hexadecimal escape, apart
// from the text that follows it.
constexpr StdRoutineRow kSrtRows[] = {
    // 0
    {"@Abs", "X: <Real Int64 or Integer>", "<Real Int64 or Integer>",
     "\x03"
     "function Abs(X: Real): Real; overload;"
     "function Abs(X: Int64): Int64; overload;"
     "function Abs(X: Integer): Integer; overload;",
     0, kSideAbs},
    // 1
    {"@Addr", "var X", "Pointer", "function Addr(var X): Pointer;", 0, kSideNever},
    // 2
    {"@Append", "var F: Text", "Integer", "function Append(var F: Text): Integer;", kStdIoTest, kSideNever},
    // 3
    {"@Assign", "var F: File; FileName: String; [CodePage: Word]", "Integer",
     "\x03"
     "function Assign(var F: File; FileName: String): Integer; overload;"
     "function Assign(var F: TextFile; FileName: String): Integer; overload;"
     "function Assign(var F: TextFile; FileName: String; CodePage: Word): Integer; overload;",
     0, kSideNever},
    // 4
    {"@Assigned", "var P", "Boolean", "function Assigned(var P): Boolean;", 0, kSideNo},
    // 5
    {"@BlockRead", "var F: File; var Buf; Count: Integer; [var Result: Integer]", "Integer",
     "\x02"
     "function BlockRead(var F: File; var Buf; Count: Integer): Integer; overload;"
     "function BlockRead(var F: File; var Buf; Count: Integer; var Result: Integer): Integer; overload;",
     kStdIoTest, kSideNever},
    // 6
    {"@BlockWrite", "var F: File; const Buf; Count: Integer; [var Result: Integer]", "Integer",
     "\x02"
     "function BlockWrite(var F: File; const Buf; Count: Integer): Integer; overload;"
     "function BlockWrite(var F: File; const Buf; Count: Integer; var Result: Integer): Integer; overload;",
     kStdIoTest, kSideNever},
    // 7
    {"@Break", nullptr, nullptr, "procedure Break;", 0, kSideNever},
    // 8
    {"@Chr", "X: Byte", "Char", "function Chr(X: Byte): Char;", 0, kSideNever},
    // 9
    {"@Close", "var F: File", "Integer", "function Close(var F: File): Integer;", kStdIoTest, kSideNever},
    // 10
    {"@Concat", "S1: <string or dynamic array>; S2: <string or dynamic array>; [ ..., SN: <string or dynamic array>]",
     "<string or dynamic array>", "function Concat(S1: String; S2: String): String; overload;", 0, kSideNever},
    // 11
    {"@Continue", nullptr, nullptr, "procedure Continue;", 0, kSideNever},
    // 12
    {"@Dec", "var X: Ordinal; [ N: Integer]", "Integer",
     "\x02"
     "function Dec(var X: Integer): Integer; overload;"
     "function Dec(var X: Integer; N: Integer): Integer; overload;",
     0, kSideNever},
    // 13
    {"@Dispose", "var P: Pointer", nullptr, "procedure Dispose(var P: Pointer);", 0, kSideYes},
    // 14
    {"@Eof", "[var F: File]", "Boolean",
     "\x02"
     "function Eof(): Boolean; overload;"
     "function Eof(var F: File): Boolean; overload;",
     kStdIoTest, kSideNever},
    // 15
    {"@Eoln", "[var F: Text]", "Boolean",
     "\x02"
     "function Eoln(): Boolean; overload;"
     "function Eoln(var F: Text): Boolean; overload;",
     kStdIoTest, kSideNever},
    // 16
    {"@Erase", "var F: File", nullptr, "procedure Erase(var F: File);", kStdIoTest, kSideNever},
    // 17
    {"@Exclude", "var S: Set; I: Ordinal", nullptr, "procedure Exclude(var S; I: Integer);", 0, kSideNever},
    // 18
    {"@Exit", nullptr, nullptr, "procedure Exit;", 0, kSideNever},
    // 19
    {"@Fail", nullptr, nullptr, "procedure Fail;", 0, kSideYes},
    // 20
    {"@FilePos", "var F: File", "Integer", "function FilePos(var F: File): Integer;", kStdIoTest, kSideNever},
    // 21
    {"@FileSize", "var F: File", "Integer", "function FileSize(var F: File): Integer;", kStdIoTest, kSideNever},
    // 22
    {"@FillChar", "var X; Count: Integer; Value: Ordinal", nullptr,
     "procedure FillChar(var X; Count: NativeInt; Value: Integer);", 0, kSideNever},
    // 23
    {"@FreeMem", "var P: Pointer; [ Size: Integer]", nullptr,
     "\x02"
     "procedure FreeMem(var P: Pointer); overload;"
     "procedure FreeMem(var P: Pointer; Size: NativeInt); overload;",
     0, kSideNever},
    // 24
    {"@GetMem", "var P: Pointer; Size: Integer", nullptr, "procedure GetMem(var P: Pointer; Size: NativeInt);", 0,
     kSideNever},
    // 25
    {"@Halt", "[ExitCode: Integer]", nullptr,
     "\x02"
     "procedure Halt(); overload;"
     "procedure Halt(ExitCode: Integer); overload;",
     0, kSideNever},
    // 26
    {"@Hi", "X: Integer", "Byte", "function Hi(X: Integer): Byte;", 0, kSideNever},
    // 27
    {"@High", "var X", "Ordinal", "function High(var X): Integer;", 0, kSideNever},
    // 28
    {"@Inc", "var X: Ordinal; [ N: Integer]", nullptr,
     "\x02"
     "procedure Inc(var X: Integer); overload;"
     "procedure Inc(var X: Integer; N: Integer); overload;",
     0, kSideNever},
    // 29
    {"@Include", "var S: Set; I: Ordinal", nullptr, "procedure Include(var S; I: Integer);", 0, kSideNever},
#ifdef QX_TARGET_X86
    // 30
    {"@Length", "S: <string or dynamic array>", "Integer", "function Length(S: String): Integer;", 0, kSideNever},
#else
    // 30
    {"@Length", "S: <string or dynamic array>", "<Integer or NativeInt>", "function Length(S: String): Integer;", 0,
     kSideNever},
#endif
    // 31
    {"@Lo", "X: Integer", "Byte", "function Lo(X: Integer): Byte;", 0, kSideNever},
    // 32
    {"@Low", "var X", "Ordinal", "function Low(var X): Integer;", 0, kSideNever},
    // 33
    {"@New", "var X: Pointer", nullptr, "procedure New(var X: Pointer);", 0, kSideNo},
    // 34
    {"@Odd", "X: Integer", "Boolean", "function Odd(X: Integer): Boolean;", 0, kSideNever},
    // 35
    {"@Ord", "X: Ordinal", "Ordinal", "function Ord(X: Char): Byte;", 0, kSideNever},
    // 36
    {"@Pi", nullptr, "Extended", "function Pi: Extended;", 0, kSideNever},
    // 37
    {"@Pred", "X: Ordinal", "Ordinal", "function Pred(X: Integer): Integer;", 0, kSideNever},
    // 38
    {"@Ptr", "Address: Integer", "Pointer", "function Ptr(Address: Integer): Pointer;", 0, kSideNever},
    // 39
    {"@Read", "var F: File; V1; [ ..., VN]", nullptr, "procedure Read(var F: File; V1: Pointer);", kStdIoTest,
     kSideNever},
    // 40
    {"@Readln", "var F: File; [ ..., VN]", nullptr,
     "\x02"
     "procedure Readln(var F: File); overload;"
     "procedure Readln(var F: File; V1: Pointer); overload;",
     kStdIoTest, kSideNever},
    // 41
    {"@Rename", "var F: File; Newname: String", nullptr, "procedure Rename(var F: File; Newname: String);", kStdIoTest,
     kSideNever},
    // 42
    {"@Reset", "var F: File; [ RecSize: Integer]", nullptr,
     "\x02"
     "procedure Reset(var F: File); overload;"
     "procedure Reset(var F: File; RecSize: Integer); overload;",
     kStdIoTest, kSideNever},
    // 43
    {"@Rewrite", "var F: File; [ RecSize: Integer]", nullptr,
     "\x02"
     "procedure Rewrite(var F: File); overload;"
     "procedure Rewrite(var F: File; RecSize: Integer); overload;",
     kStdIoTest, kSideNever},
    // 44
    {"@RunError", "[ErrorCode: Byte]", nullptr,
     "\x02"
     "procedure RunError; overload;"
     "procedure RunError(ErrorCode: Byte); overload;",
     0, kSideNever},
    // 45
    {"@Seek", "var F: File; N: Integer", nullptr, "procedure Seek(var F: File; N: Integer);", kStdIoTest, kSideNever},
    // 46
    {"@SeekEof", "[var F: Text]", "Boolean",
     "\x02"
     "function SeekEof(): Boolean; overload;"
     "function SeekEof(var F: Text): Boolean; overload;",
     kStdIoTest, kSideNever},
    // 47
    {"@SeekEoln", "[var F: Text]", "Boolean",
     "\x02"
     "function SeekEoln(): Boolean; overload;"
     "function SeekEoln(var F: Text): Boolean; overload;",
     kStdIoTest, kSideNever},
    // 48
    {"@SetTextBuf", "var F: Text; var Buf; [ Size: Integer]", nullptr,
     "\x02"
     "procedure SetTextBuf(var F: Text; var Buf); overload;"
     "procedure SetTextBuf(var F: Text; var Buf; Size: Integer); overload;",
     0, kSideNever},
    // 49
    {"@SizeOf", "var X", "Integer", "function SizeOf(var X): Integer;", 0, kSideNo},
    // 50
    {"@Sqr", "X: <Real Int64 or Integer> ", "<Real Int64 or Integer>",
     "\x03"
     "function Sqr(X: Real): Extended; overload;"
     "function Sqr(X: Int64): Int64; overload;"
     "function Sqr(X: Integer): Integer; overload;",
     0, kSideNo},
    // 51
    {"@Succ", "X: Ordinal", "Ordinal", "function Succ(X: Integer): Integer;", 0, kSideNever},
    // 52
    {"@Str", "const X [: Width [:Decimals]]; var S: String", nullptr, "procedure Str(const X; var S: String);", 0,
     kSideNever},
    // 53
    {"@Swap", "X: Integer", "Integer", "function Swap(X: Integer): Integer;", 0, kSideNever},
    // 54
    {"@Truncate", "var F: File", nullptr, "procedure Truncate(var F: File);", kStdIoTest, kSideNever},
    // 55
    {"@TypeHandle", "T: TypeIdentifier", "Pointer", "function TypeHandle(const T): Pointer;", 0, kSideNo},
    // 56
    {"@TypeInfo", "T: TypeIdentifier", "Pointer", "function TypeInfo(const T): Pointer;", 0, kSideNo},
    // 57
    {"@TypeOf", "X: object", "Pointer", "function TypeOf(const T): Pointer;", 0, kSideNo},
    // 58
    {"@Val", "S: String; var V; var Code: Integer", nullptr, "procedure Val(S: String; var V; var Code: Integer);", 0,
     kSideNever},
    // 59
    {"@Write", "[var F: File]; P1; [ ..., PN]", nullptr,
     "\x02"
     "procedure Write(P1: Pointer); overload;"
     "procedure Write(var F: File; P1: Pointer); overload;",
     kStdIoTest, kSideNever},
    // 60
    {"@Writeln", "[var F: File]; [ P1; [ ..., PN] ]", nullptr,
     "\x03"
     "procedure Writeln(); overload;"
     "procedure Writeln(var F: File); overload;"
     "procedure Writeln(var F: File; P1: Pointer); overload;",
     kStdIoTest, kSideNever},
    // 61
    {"@Round", "X: Real", "Int64", "function Round(X: Real): Int64;", 0, kSideNo},
    // 62
    {"@Trunc", "X: Real", "Int64", "function Trunc(X: Real): Int64;", 0, kSideNo},
    // 63
    {"@Copy", "S: <string or dynamic array>; Index: Integer; Count: Integer", "<string or dynamic array>",
     "function Copy(S: String; Index: Integer; Count: Integer): String;", 0, kSideNo},
    // 64
    {"@Delete", "var S: <string or dynamic array>; Index: Integer; Count: Integer", nullptr,
     "procedure Delete(var S: String; Index: Integer; Count: Integer);", 0, kSideNever},
    // 65
    {"@Insert", "Source: <string or dynamic array>; var Dest: <string or dynamic array>; Index: Integer", nullptr,
     "procedure Insert(Substr: String; var Dest: String; Index: Integer);", 0, kSideNever},
#ifdef QX_TARGET_X86
    // 66
    {"@SetLength", "var S: <string or dynamic array>; NewLength: Integer", nullptr,
     "procedure SetLength(var S: String; NewLength: Integer);", 0, kSideYes},
#else
    // 66
    {"@SetLength", "var S: <string or dynamic array>; NewLength: NativeInt", nullptr,
     "procedure SetLength(var S: String; NewLength: NativeInt);", 0, kSideYes},
#endif
    // 67
    {"@Initialize", "var V; [ Count: NativeUInt]", nullptr,
     "\x02"
     "procedure Initialize(var V); overload;"
     "procedure Initialize(var V; Count: NativeUInt); overload;",
     0, kSideYes},
    // 68
    {"@Finalize", "var V; [ Count: NativeUInt]", nullptr,
     "\x02"
     "procedure Finalize(var V); overload;"
     "procedure Finalize(var V; Count: NativeUInt); overload;",
     0, kSideYes},
    // 69
    {"@ReallocMem", "var P: Pointer; Size: Integer", nullptr, "procedure ReallocMem(var P: Pointer; Size: NativeInt);",
     0, kSideNever},
    // 70
    {"@SetString", "var S: String; Buffer: PChar; Length: Integer", nullptr,
     "procedure SetString(var S: String; Buffer: PChar; Length: Integer);", 0, kSideNever},
    // 71
    {"@AssignFile", "var F: File; FileName: String; [CodePage: Word]", "Integer",
     "\x03"
     "function AssignFile(var F: File; FileName: String): Integer; overload;"
     "function AssignFile(var F: TextFile; FileName: String): Integer; overload;"
     "function AssignFile(var F: TextFile; FileName: String; CodePage: Word): Integer; overload;",
     kStdIoTest, kSideNever},
    // 72
    {"@CloseFile", "var F: File", nullptr, "procedure CloseFile(var F: File);", kStdIoTest, kSideNever},
    // 73
    {"@GetDir", "Drive: Byte; var S: String", nullptr, "procedure GetDir(Drive: Byte; var S: String);", 0, kSideNever},
    // 74
    {"@Slice", "var A: array; Count: Integer", "array", "function Slice(var A; Count: Integer): Pointer;", 0, kSideNo},
    // 75
    {"@Assert", "Condition: Boolean; [ Message: String ]", nullptr,
     "\x02"
     "procedure Assert(Condition: Boolean); overload;"
     "procedure Assert(Condition: Boolean; Message: String); overload;",
     0, kSideNever},
    // 76
    {"@VarClear", "var V: Variant", nullptr, "procedure VarClear(var V: Variant);", 0, kSideNever},
    // 77
    {"@VarCopy", "var Dest: Variant; Source: Variant", nullptr,
     "procedure VarCopy(var Dest: Variant; Source: Variant);", 0, kSideNever},
    // 78
    {"@VarCast", "var Dest: Variant; Source: Variant; VarType: Integer", nullptr,
     "procedure VarCast(var Dest: Variant; Source: Variant; VarType: Integer);", 0, kSideNever},
    // 79
    {"@VarArrayRedim", "var A: Variant; HighBound: Integer", nullptr,
     "procedure VarArrayRedim(var A: Variant; HighBound: Integer);", 0, kSideNever},
    // 80
    {"@Default", "X: TypeIdentifier", "<Value of TypeIdentifier>", nullptr, 0, kSideNo},
    // 81
    {"@_GetClassType", "X: TObject", "TClass", nullptr, 0, kSideNo},
    // 82
    {"@ReturnAddress", nullptr, "Pointer", nullptr, 0, kSideNo},
    // 83
    {"@AddressOfReturnAddress", nullptr, "Pointer", nullptr, 0, kSideNo},
    // 84
    {"@AtomicCmpExchange",
     "var Target; NewValue: <Integer or NativeInt or Pointer>; Comparand: <Integer or NativeInt or Pointer>; [out "
     "Succeeded: Boolean]",
     "<Integer or NativeInt or Pointer>",
     "\x08"
     "function AtomicCmpExchange(var Target: Integer; NewValue: Integer; Comparand: Integer): Integer; overload;"
     "function AtomicCmpExchange(var Target: Int64; NewValue: Int64; Comparand: Int64): Int64; overload;"
     "function AtomicCmpExchange(var Target: Pointer; NewValue: Pointer; Comparand: Pointer): Pointer; overload;"
     "function AtomicCmpExchange(var Target: NativeInt; NewValue: NativeInt; Comparand: NativeInt): NativeInt; "
     "overload;"
     "function AtomicCmpExchange(var Target: Integer; NewValue: Integer; Comparand: Integer; out Succeeded: Boolean): "
     "Integer; overload;"
     "function AtomicCmpExchange(var Target: Int64; NewValue: Int64; Comparand: Int64; out Succeeded: Boolean): Int64; "
     "overload;"
     "function AtomicCmpExchange(var Target: Pointer; NewValue: Pointer; Comparand: Pointer; out Succeeded: Boolean): "
     "Pointer; overload;"
     "function AtomicCmpExchange(var Target: NativeInt; NewValue: NativeInt; Comparand: NativeInt; out Succeeded: "
     "Boolean): NativeInt; overload;",
     kStdAtomic, kSideYes},
    // 85
    {"@AtomicExchange", "var Target; Value: <Integer or NativeInt or Pointer>", "<Integer or NativeInt or Pointer>",
     "\x04"
     "function AtomicExchange(var Target: Integer; Value: Integer): Integer; overload;"
     "function AtomicExchange(var Target: Int64; Value: Int64): Int64; overload;"
     "function AtomicExchange(var Target: Pointer; Value: Pointer): Pointer; overload;"
     "function AtomicExchange(var Target: NativeInt; Value: NativeInt): NativeInt; overload;",
     kStdAtomic, kSideYes},
    // 86
    {"@AtomicIncrement", "var Target; [Increment]", "Integer or NativeInt",
     "\x02"
     "function AtomicIncrement(var Target: Integer; Increment: Integer): Integer; overload;"
     "function AtomicIncrement(var Target: Int64; Increment: Int64): Int64; overload;",
     kStdAtomic, kSideYes},
    // 87
    {"@AtomicDecrement", "var Target; [Decrement]", "Integer or NativeInt",
     "\x02"
     "function AtomicDecrement(var Target: Integer; Decrement: Integer): Integer; overload;"
     "function AtomicDecrement(var Target: Int64; Decrement: Int64): Int64; overload;",
     kStdAtomic, kSideYes},
    // 88
    {"@MemoryBarrier", nullptr, nullptr, nullptr, 0, kSideYes},
    // 89
    {"@MulDivInt64", "AValue, AMul, ADiv: Int64; [out Remainder: Int64]", "Int64",
     "\x02"
     "function MulDivInt64(AValue, AMul, ADiv: Int64): Int64; overload;"
     "function MulDivInt64(AValue, AMul, ADiv: Int64; out Remainder: Int64): Int64; overload;",
     0, kSideMulDiv},
    // 90
    {"@__MulDivInt64", "AValue, AMul, ADiv: Int64", "Int64",
     "function __MulDivInt64(AValue, AMul, ADiv: Int64): Int64;", 0, kSideNever},
    // 91
    {"@__MulDivModInt64", "AValue, AMul, ADiv: Int64; out Remainder: Int64", "Int64",
     "function __MulDivModInt64(AValue, AMul, ADiv: Int64; out Remainder: Int64): Int64;", 0, kSideNever},
#ifdef QX_TARGET_X86
    // 92
    {"@__NewMem", "X: Ptr_To_TypeIdentifier", "Pointer", nullptr, 0, kSideYes},
    // 93
    {"@BuiltInArcTan", "X: Real", "Real",
     "\x03"
     "function BuiltInArcTan(X: Extended): Extended; overload;"
     "function BuiltInArcTan(X: Double): Double; overload;"
     "function BuiltInArcTan(X: Single): Single; overload;",
     0, kSideNo},
    // 94
    {"@BuiltInArcTan2", "Y, X: Real", "Real",
     "\x03"
     "function BuiltInArcTan2(Y, X: Extended): Extended; overload;"
     "function BuiltInArcTan2(Y, X: Double): Double; overload;"
     "function BuiltInArcTan2(Y, X: Single): Single; overload;",
     0, kSideNo},
    // 95
    {"@BuiltInCos", "X: Real", "Real",
     "\x03"
     "function BuiltInCos(X: Extended): Extended; overload;"
     "function BuiltInCos(X: Double): Double; overload;"
     "function BuiltInCos(X: Single): Single; overload;",
     0, kSideNo},
    // 96
    {"@BuiltInLn", "X: Real", "Real",
     "\x03"
     "function BuiltInLn(X: Extended): Extended; overload;"
     "function BuiltInLn(X: Double): Double; overload;"
     "function BuiltInLn(X: Single): Single; overload;",
     0, kSideNo},
    // 97
    {"@BuiltInLnXPlus1", "X: Real", "Real",
     "\x03"
     "function BuiltInLnXPlus1(X: Extended): Extended; overload;"
     "function BuiltInLnXPlus1(X: Double): Double; overload;"
     "function BuiltInLnXPlus1(X: Single): Single; overload;",
     0, kSideNo},
    // 98
    {"@BuiltInLog10", "X: Real", "Real",
     "\x03"
     "function BuiltInLog10(X: Extended): Extended; overload;"
     "function BuiltInLog10(X: Double): Double; overload;"
     "function BuiltInLog10(X: Single): Single; overload;",
     0, kSideNo},
    // 99
    {"@BuiltInLog2", "X: Real", "Real",
     "\x03"
     "function BuiltInLog2(X: Extended): Extended; overload;"
     "function BuiltInLog2(X: Double): Double; overload;"
     "function BuiltInLog2(X: Single): Single; overload;",
     0, kSideNo},
    // 100
    {"@BuiltInSin", "X: Real", "Real",
     "\x03"
     "function BuiltInSin(X: Extended): Extended; overload;"
     "function BuiltInSin(X: Double): Double; overload;"
     "function BuiltInSin(X: Single): Single; overload;",
     0, kSideNo},
    // 101
    {"@BuiltInSqrt", "X: Real", "Real",
     "\x03"
     "function BuiltInSqrt(X: Extended): Extended; overload;"
     "function BuiltInSqrt(X: Double): Double; overload;"
     "function BuiltInSqrt(X: Single): Single; overload;",
     0, kSideNo},
    // 102
    {"@BuiltInTan", "X: Real", "Real",
     "\x03"
     "function BuiltInTan(X: Extended): Extended; overload;"
     "function BuiltInTan(X: Double): Double; overload;"
     "function BuiltInTan(X: Single): Single; overload;",
     0, kSideNo},
    // 103
    {"@__GetVMTPtrOffset", "X: Pointer", "Integer", nullptr, 0, kSideNo},
    // 104
    {"@IsConstValue", "const Value", "Boolean", nullptr, 0, kSideNo},
    // 105
    {"@IsManagedType", "T: TypeIdentifier", "Boolean", nullptr, 0, kSideNo},
    // 106
    {"@HasWeakRef", "T: TypeIdentifier", "Boolean", nullptr, 0, kSideNo},
    // 107
    {"@GetTypeKind", "T: TypeIdentifier", "Integer", nullptr, 0, kSideNo},
#else
    // 92
    {"@__MulDivComp", "AValue, AMul, ADiv: Int64", "Int64", "function __MulDivComp(AValue, AMul, ADiv: Int64): Int64;",
     0, kSideNever},
    // 93
    {"@__NewMem", "X: Ptr_To_TypeIdentifier", "Pointer", nullptr, 0, kSideYes},
    // 94
    {"@VarArgStart", "var ArgList: TVarArgList", nullptr, nullptr, 0, kSideYes},
    // 95
    {"@VarArgGetValue", "var ArgList: TVarArgList; T: TypeIdentifier", "<Value of TypeIdentifier>", nullptr, 0,
     kSideYes},
    // 96
    {"@VarArgCopy", "var DestArgList, SrcArgList: TVarArgList", nullptr, nullptr, 0, kSideYes},
    // 97
    {"@VarArgEnd", "var ArgList: TVarArgList", nullptr, nullptr, 0, kSideYes},
    // 98
    {"@__GetVMTPtrOffset", "X: Pointer", "Integer", nullptr, 0, kSideNo},
    // 99
    {"@IsConstValue", "const Value", "Boolean", nullptr, 0, kSideNo},
    // 100
    {"@IsManagedType", "T: TypeIdentifier", "Boolean", nullptr, 0, kSideNo},
    // 101
    {"@HasWeakRef", "T: TypeIdentifier", "Boolean", nullptr, 0, kSideNo},
    // 102
    {"@GetTypeKind", "T: TypeIdentifier", "Integer", nullptr, 0, kSideNo},
#endif
};

// Taken from the array itself, so it follows the rows the target switch selects: 92 shared rows
// plus 16 give 108 on x86, and plus 11 give 103 elsewhere. It has to stay below 256, because
// InitStdProc counts ids in a byte and StdCallRoutineId takes slot values up to 255 for routine
// numbers.
constexpr std::size_t kSrtRowCount = std::size(kSrtRows);
// Ties the rows to the constant that SrqRow checks ids against; with fewer rows than that
// constant, an id could pass the check and read beyond the last row. Only the number is compared,
// not the order: two swapped rows still compile, and each routine would then answer under the
// other's id. After an edit, check the position numbers written above the rows against the id
// constants as well.
static_assert(kSrtRowCount == kStdRoutineRows, "one row per id below Defined");

// One column of the rows, with the entry after the last one zero.
template <typename T, typename Get>
constexpr std::array<T, kSrtRowCount + 1> SrtColumn(Get get) {
    // The braces set every entry to zero, and the loop below leaves the extra last one that way.
    // For the pointer columns this gives a closing null, at index 108 on x86 and 103 elsewhere.
    // Without the braces that entry would be indeterminate, and InitStdProc would have no
    // dependable end to stop at.
    std::array<T, kSrtRowCount + 1> column{};
    // The index is carried over unchanged, which is what keeps the six columns parallel: row 30
    // supplies entry 30 of each, so a single id finds the name, texts, flags and side effect of
    // Length. Leaving out or reordering rows in one column would break that for every reader.
    for (std::size_t i = 0; i < kSrtRowCount; ++i) column[i] = get(kSrtRows[i]);
    // Returned by value and kept in the constants below, which matters because the exported
    // pointers refer to the storage of those constants and not to this local array.
    return column;
}

// The one column whose closing null serves as an end mark: InitStdProc runs until it meets a null
// name. A null in the middle would stop it early and leave all later routines undeclared, without
// any error from that loop. The element type is given explicitly while the type of the lambda is
// deduced, so each column names only what it holds.
constexpr auto kSrtNames = SrtColumn<const char*>([](const StdRoutineRow& r) { return r.name; });
// Nulls occur in the middle of this column, first at row 7 (Break), so it can't be scanned for its
// end as the names can. GetStdProcTypeText returns such a null unchanged, the same answer it gives
// for a symbol that has no row, so its callers can't tell the two cases apart.
constexpr auto kSrtArgs = SrtColumn<const char*>([](const StdRoutineRow& r) { return r.args; });
// Independent of the argument column, so neither null implies the other: ReturnAddress has no
// argument text but the result "Pointer", while Erase has an argument text and no result.
constexpr auto kSrtResults = SrtColumn<const char*>([](const StdRoutineRow& r) { return r.result; });
// Null here selects the other path of InitStdProc, which enters a plain predefined name. In both
// builds that holds for rows 80 to 83 and 88; on x86 also for 92 and 103 to 107, elsewhere for 93
// to 102. Giving one of these rows a text would turn its symbol from an untyped name into a parsed
// routine.
constexpr auto kSrtDecls = SrtColumn<const char*>([](const StdRoutineRow& r) { return r.decls; });
// Plain bytes, so the closing zero looks just like a row without flags, such as row 0. The end
// can't be recognized from this column; a reader needs the row count or an id that has already
// been checked.
constexpr auto kSrtFlags = SrtColumn<std::uint8_t>([](const StdRoutineRow& r) { return r.flags; });
// The closing entry is whichever enumerator has the value zero, not a deliberate answer for an id
// without a row. IsSideEffectStdProcCall does not read it: an id of -1 is turned into kSideNever
// before the column is touched.
constexpr auto kSrtSideEffects = SrtColumn<StdSideEffect>([](const StdRoutineRow& r) { return r.sideEffect; });

}  // namespace

// The three consts protect the characters, the entries and the pointer itself, so no user can
// redirect the table. In C++ a const at namespace scope is local to its file unless it was
// declared extern before, so these definitions depend on the declarations in the included header
// to be visible to other files.
const char* const* const magicName = kSrtNames.data();
// The address of a constexpr array with static storage is a constant expression, so this pointer
// and its neighbours are set before any run-time initialization. Code that runs during program
// startup can therefore read the tables without depending on the order in which files are
// initialized.
const char* const* const stdProcArgs = kSrtArgs.data();
// The entries point at string literals, which live as long as the program. A caller may keep a
// text that GetStdProcRetVal returned, but must neither free nor modify it.
const char* const* const stdProcRetVals = kSrtResults.data();
// A reader has to deal with the count byte before using an entry as source text. InitStdProc steps
// over it on its own copy of the pointer: for Abs it reads 3, moves one character on and opens the
// text at "function Abs(X: Real)". The table entry still points at the count byte afterwards.
const char* const* const stdProcDecls = kSrtDecls.data();
// Despite its name it carries the atomic bit as well as the I/O one, so a nonzero entry alone does
// not mean that an I/O check is wanted: AtomicExchange is nonzero only because of kStdAtomic. Like
// the other tables it is a bare pointer without a length, and an unchecked id of -1 would read in
// front of the array.
const std::uint8_t* const ioTestTab = kSrtFlags.data();
// Index it only with an id that has passed a range check, as SrqRow does. For SizeOf, id 49, the
// entry is kSideNo and the query answers 0; for SetLength, id 66, it is kSideYes and the answer is
// 1, in both builds, as these ids lie below the rows that differ.
const StdSideEffect* const stdProcSideEffects = kSrtSideEffects.data();
