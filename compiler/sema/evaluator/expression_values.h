#pragma once
// The value record of the constant folder and of the debugger's evaluator, and the small routines
// that make constant values in the expression arena, compare strings and narrow integers. The
// layouts of the values are those constant nodes carry (constant_values.h); the folder reads them
// through the value word of an ExprValue.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;

// Where a value lives.
enum : std::uint8_t {
    kLocNowhere = 0,   // the value is in the value word
    kLocRegister = 1,  // a debuggee register (registerNo, address an offset into it)
    kLocDebuggee = 2,  // debuggee memory at address
    kLocCompiler = 3,  // compiler memory at address
};

struct ValueLocation {
    std::uint8_t kind;
    std::uint32_t registerNo;
    std::uint64_t address;
};

// Error codes of a value record; the evaluator's services add their own.
enum : std::int32_t {
    kValueKnown = 0,
    kValueNotAvailable = 1,  // no location here, or calls not allowed
    kValueNotConstant = 3,   // not a constant in this mode
    kValueNoDebugInfo = 4,   // the symbol has no debug location
};

struct ExprValue {
    Symbol* node;  // the symbol the value came from, when the tree was a symbol reference
    TypeRecord* type;
    ValueLocation location;
    std::uint64_t value;  // the value itself (up to 4 bytes, or a pointer on the x86 target) or a pointer to it
    std::int32_t error;
    std::uint32_t errorArg1;
    std::uint32_t errorArg2;
    std::uint8_t isReference;  // a type, class reference or constant's address: nothing to read
    char name[27];             // display name of a computed sub-item ("[5]", "^", "Code", "Length")
};

// Modes of GetValueEx.
enum : std::uint8_t {
    kFoldAllowCalls = 0x01,
    kFoldEvaluator = 0x02,
    kFoldOptimiser = 0x04,
};

// Internal-error numbers of constant folding (tag "F").
enum : int {
    kFRealOperandForm = 1501,
    kFIsConstValueTree = 1502,
};

// The node kinds the folder dispatches on beyond those tree_nodes.h names.
enum FoldKind : std::uint8_t {
    kFoldField = 29,
    kFoldIndir = 30,
    kFoldIndex = 32,
    kFoldAddressOf = 33,
    kFoldArgList = 34,
    kFoldLongStrAssign = 39,
    kFoldStdCall = 172,
    kFoldCall = 173,
    kFoldConvert = 174,
    kFoldIs = 199,
    kFoldListLiteral = 201,
    kFoldWeakRef = 209,
    kFoldIntfToClass = 218,
};

// ---- value words --------------------------------------------------------------------------

inline void* ValuePtr(const ExprValue& v) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(v.value)); }
inline void SetValuePtr(ExprValue* v, const void* p) { v->value = reinterpret_cast<std::uintptr_t>(p); }
inline std::uint32_t ValueLow32(const ExprValue& v) { return static_cast<std::uint32_t>(v.value); }
// An instantiated type stands for its actual type.
TypeRecord* ActualType(TypeRecord* type);
// Whether the type's integer range lies within Integer's, and within UInt64's.
bool RangeWithinInteger(const TypeRecord* type);
bool RangeWithinUInt64(const TypeRecord* type);
bool IsOrdinalForm(const TypeRecord* type);

// ---- making values ------------------------------------------------------------------------

std::int64_t* MakeLong(std::int64_t value);
std::uint64_t* MakeULong(std::uint64_t value);
// A zeroed 32-byte set image (with three bytes to spare for 4-byte reads at its end).
std::uint8_t* MakeSet();
constexpr std::int32_t kSetImageSize = 35;
// A 16-byte cell holding the 10-byte extended value.
void* MakeReal(long double x);
// x rounded to the real kind of the type, in a zero-filled 16-byte cell.
void* MakeRealEx(TypeRecord* type, long double x);
long double RoundToRealKind(TypeRecord* type, long double x);
long double FReal2Ext(const void* real48);
// An operand as an extended value: Int64 from its cell, Real copied, Integer as signed.
long double RealVal(const ExprValue& v);

// ---- strings and sets ---------------------------------------------------------------------

int StrCmp(const std::uint8_t* a, std::int32_t lenA, const std::uint8_t* b, std::int32_t lenB);
int PStrCmp(const std::uint8_t* a, const std::uint8_t* b);
int WStrCmp(const void* a, const void* b);
int UStrCmp(const void* a, const void* b);
int XStrCmp(const ExprValue& left, const ExprValue& right);
// ShortString concatenation into out (256 bytes at least): the length is capped at 255.
void Concat(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b);
int SubSet(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n);

// ---- integers -----------------------------------------------------------------------------

std::uint32_t MakeShiftValue(std::uint32_t count, std::int32_t size);
std::uint32_t MakeShiftValueLong(std::uint64_t count, std::int32_t size);
std::int32_t NarrowIntConst(const TypeRecord* type, std::int32_t v);
std::int32_t NarrowLongConstToInt(const TypeRecord* type, const std::int64_t* cell);
int IsNarrowableIntConst(const TypeRecord* type, const TypeRecord* srcType, std::int32_t v);
int IsNarrowableLongConst(const TypeRecord* type, const TypeRecord* srcType, const std::int64_t* cell);
// The x87 integer-indefinite value, given for reals that no Int64 holds.
constexpr std::int64_t kIntegerIndefinite = INT64_MIN;
// x truncated (or rounded to nearest even) to an Int64; false for NaN, infinities and values out
// of range, which give kIntegerIndefinite.
bool RealToInt64(double x, bool round, std::int64_t* out);
