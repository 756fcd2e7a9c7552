// Values read from the stopped debuggee: a value record filled from a symbol, its value fetched
// from registers or memory by the type's form, and the strings, open arrays and 48-bit reals that
// need reads of their own.
#pragma once

#include <cstdint>

struct ExprValue;
struct Node;
struct Symbol;
struct TypeRecord;
struct ValueLocation;

// Internal errors of the evaluator (tag "B").
enum : int {
    kBFetchForm = 1601,        // a form no value of the debuggee has
    kBFetchRangeClass = 1602,  // an ordinal range class of no known width
    kBFetchRealKind = 1603,
    kBLengthForm = 1604,
    kBStackMarkMissing = 1605,
    kBOptionsTooLong = 1606,
    kBModifiableValue = 1607,
};

// At most this many characters of a string, and elements of an open array, are read at once.
constexpr std::int32_t kMaxReadElements = 16384;

// An instantiated type stands for its underlying type; null when it has none.
TypeRecord* UnderlyingType(TypeRecord* type);

// The 8-byte cell of a pointer-sized value, from the expression zone.
void VDSetValue64(ExprValue* value, std::uint64_t word);
std::uint64_t VDGetValue64(const ExprValue& value);

ExprValue* SymToValDesc(Symbol* sym, ExprValue* value);
// A module-relative link address as a debuggee memory location: 0, or 1 when the symbol's module
// is not loaded (location kind 0).
int CvtLinkAddrToAddress(Symbol* sym, std::uint64_t linkAddress, ValueLocation* location);
// The body of the folder's FetchValue: reads a located value into the record; failures become
// its error code.
void FetchValueImpl(ExprValue* value);
// The element count of an open array parameter; negative when its high bound cannot be read.
std::int64_t OpenArrayCnt(TypeRecord* openArray);
// A 48-bit real (six bytes) as the 10-byte extended format.
void BReal2Ext(void* extendedOut, const void* real48);
// Length of a string or dynamic array in the evaluator mode.
void EvaluateStrLength(Node* argument, ExprValue* value);
void EvaluateDynArrayLength(Node* argument, ExprValue* value);
// Installs the reads above as the folder's evaluator services.
void InstallDebuggeeValueServices();
