// The standard names the compiler looks up by index, with their one-byte hashes.

#include "standard_names.h"

#include "name_hash.h"

// Holds the names the compiler addresses by position, and InitStdNames fills a parallel array with
// their hashes, so one index serves both. The numbers in the trailing comments count from "Result"
// as 0, four less than the array index: "Create" is marked 35 and sits at 39, the value of
// kStdNameCreate. Inserting, removing or moving an entry shifts those behind it, so the StdName
// constants and kStdNameCount must change with it. "String" stands at both 23 and 125, so a name
// does not always lead back to a single index.
const char* const stdNameList[kStdNameCount] = {
    "System",
    "SysInit",
    "System.Variants",
    "Rtti",
    "Result",  // 0
    "Self",
    "Char",
    "WideChar",
    "AnsiChar",
    "ShortString",  // 5
    "file",
    "TObject",
    "Integer",
    "Boolean",
    "AnsiString",  // 10
    "PROGRAM",
    "@AddExitProc",
    "@FinalizationRec",
    "TDateTime",
    "Finalization",  // 15
    "IInterface",
    "IDispatch",
    "TGUID",
    "String",
    "WideString",  // 20
    "UnicodeString",
    "@AbstractError",
    "HInstance",
    "TClassHelperBase",
    "TCustomAttribute",  // 25
    "TClass",
    "TVisibilityClasses",
    "TRttiType",
    "WeakAttribute",
    "UnsafeAttribute",  // 30
    "RefAttribute",
    "VolatileAttribute",
    "AlignAttribute",
    "TTypeKind",
    "Create",  // 35
    "Assigned",
    "Default",
    "SizeOf",
    "TypeInfo",
    "Initialize",  // 40
    "Finalize",
    "@GetClassType",
    "_GetClassType",
    "@_NewMem",
    "Dispose",  // 45
    "@_GetVMTPtrOffset",
    "IsConstValue",
    "HasWeakRef",
    "IsManagedType",
    "GetTypeKind",  // 50
    "Output",
    "Input",
    "assembly",
    "delegate",
    "enum",  // 55
    "event",
    "field",
    "method",
    "module",
    "package",  // 60
    "parameter",
    "return",
    "struct",
    "genericparameter",
    "GetEnumerator",  // 65
    "MoveNext",
    "Current",
    "GetCurrent",
    "Destroy",
    "Invoke",  // 70
    "TInterfacedObject",
    "&op_Explicit",
    "&op_Implicit",
    "&op_Addition",
    "&op_Subtraction",  // 75
    "&op_Multiply",
    "&op_Division",
    "&op_Modulus",
    "&op_LogicalAnd",
    "&op_LogicalOr",  // 80
    "&op_ExclusiveOr",
    "&op_LeftShift",
    "&op_RightShift",
    "&op_BitwiseAnd",
    "&op_BitwiseOr",  // 85
    "&op_Equality",
    "&op_GreaterThan",
    "&op_LessThan",
    "&op_Inequality",
    "&op_GreaterThanOrEqual",  // 90
    "&op_LessThanOrEqual",
    "&op_Increment",
    "&op_Decrement",
    "&op_UnaryNegation",
    "&op_UnaryPlus",  // 95
    "&op_LogicalNot",
    "&op_BitwiseXOR",
    "&op_OnesComplement",
    "&op_Trunc",
    "&op_Round",  // 100
    "&op_IntDivide",
    "&op_True",
    "&op_False",
    "&op_Include",
    "&op_Exclude",  // 105
    "&op_In",
    "ShortInt",
    "SmallInt",
    "Int64",
    "Byte",  // 110
    "Word",
    "Cardinal",
    "UInt64",
    "Single",
    "Double",  // 115
    "NativeInt",
    "NativeUInt",
    "Comp",
    "Currency",
    "Extended",  // 120
    "String",
    "Text",
    "Pointer",
    "ToString",
    "$ClassInit",  // 125
    "$ClassInitFlag",
    "TVarRec",
    "FInstance",
    "ProfileEntry",
    "LoadResString",  // 130
    "Real",
    "Real48",
    "Extended80",
    "MulDivInt64",
    "@MulDivInt64",  // 135
    "@MulDivModInt64",
    "@MulDivComp",
    "@_MulDivComp",
    "@CompDiv",
    "TlsLast",  // 140
    "FSSegBase",
    "GSSegBase",
    "_GLOBAL_OFFSET_TABLE_",
    "ImageBase",
    "__ImageBase",  // 145
};

// All zeros until InitStdNames has run, so comparing a name's hash with an entry before that gives
// false mismatches.
std::uint8_t stdHashList[kStdNameCount];

// Must run before the first use of stdHashList. Each string goes to HashName whole, with its "@",
// "&op_" or "$" prefix and any dots. The loop covers kStdNameCount entries, so the table needs
// exactly that many names: with fewer, the last pointers would be null and reach HashName as such.
void InitStdNames() {
    for (int i = 0; i < kStdNameCount; ++i) stdHashList[i] = HashName(stdNameList[i]);
}
