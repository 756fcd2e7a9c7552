#pragma once
// Text forms of types, members and routine signatures for diagnostics, the location of a
// symbol's declaration for the next diagnostic, and small operations that report one numbered
// message about a type or member.

#include <cstdint>

#include "diagnostics.h"

struct Symbol;
struct StrBuf;
struct TypeRecord;
struct UnitRecord;

// The name of the type's symbol; "" for an anonymous type or none.
const char* TypeSymbolName(const TypeRecord* t);
void AppendTypeName(StrBuf* sb, TypeRecord* type);
void AppendTypeNameWithScope(StrBuf* sb, TypeRecord* type, TypeRecord* scope);
void AppendTypeNameDetail(StrBuf* sb, TypeRecord* type);
void AppendTypeNameEx(StrBuf* sb, TypeRecord* type, TypeRecord* scope, bool detail);
void AppendPrimitiveIntegerTypeName(StrBuf* sb, TypeRecord* type);
void AppendMemberName(StrBuf* sb, Symbol* member);
void AppendFullSymName(StrBuf* sb, Symbol* member);
void AppendProcParams(StrBuf* sb, TypeRecord* routineType);
void AppendMethodSig(StrBuf* sb, Symbol* sym);
void AppendFullMethodSig(StrBuf* sb, Symbol* sym);
void AppendMethodSigEx(StrBuf* sb, Symbol* sym, bool full);
void AppendMemberSig(StrBuf* sb, Symbol* sym);
void AppendAnonTypeName(StrBuf* sb, const char* text, const char* end);
void AppendAnonBlockNumbers(StrBuf* sb, const char* text, const char* end);
void AppendU64Str(StrBuf* sb, std::uint64_t value);
void AppendI64Str(StrBuf* sb, std::int64_t value);
const char* VisibilityName(std::uint8_t visibility);

// The type whose member a symbol is: a routine's owner type, else the recorded container.
TypeRecord* ContainingTypeOf(Symbol* sym);

UnitRecord* GetUnitOfSym(Symbol* sym);
void SetMessageLocOfDeclSym(Symbol* sym, UnitRecord** unitOut, SourceLoc* save);
const char* SetMessageLocAndGetFullName(StrBuf* sb, Symbol* sym, UnitRecord** unitOut);
const char* SetMessageLocAndGetMemberName(StrBuf* sb, Symbol* sym, UnitRecord** unitOut);
const char* SetMessageLocAndGetMethodSig(StrBuf* sb, Symbol* sym, UnitRecord** unitOut);
const char* SetMessageLocAndGetMemberSig(StrBuf* sb, Symbol* sym, UnitRecord** unitOut);

MsgHandle ErrorWithType(std::int32_t id, TypeRecord* type);
MsgHandle ErrorWithTypeSym(std::int32_t id, Symbol* typeSym);
MsgHandle ErrorWithType2(std::int32_t id, TypeRecord* type);
MsgHandle ErrorWithScopedType(std::int32_t id, TypeRecord* type, TypeRecord* scope);
MsgHandle ErrorWithTypeAndName(std::int32_t id, TypeRecord* type, const char* text);
MsgHandle WarnWithTypeAndName(int warning, TypeRecord* type, const char* text);
MsgHandle ErrorWithScopedTypeAndName(std::int32_t id, TypeRecord* type, TypeRecord* scope, const char* text);
MsgHandle ErrorWithTypeAndTwoNames(std::int32_t id, TypeRecord* type, const char* a, const char* b);
MsgHandle OperatorAndTypeError(std::int32_t id, const char* text, TypeRecord* type);
MsgHandle UndeclaredGenericIdentError(const char* name, std::int32_t count);
MsgHandle RedeclaredGenericIdentError(const char* name);
MsgHandle ForwardMismatchError(std::int32_t id, Symbol* sym);
MsgHandle WrongConstraintError(TypeRecord* type);
MsgHandle IncompleteTypeError(TypeRecord* type);
MsgHandle IncompleteTypeSymError(Symbol* typeSym);
MsgHandle IntfMismatchError(const char* name, TypeRecord* interfaceType, Symbol* implementing, Symbol* overload,
                            bool listAll, TypeRecord* scope);
// The porting warning of the x86 build; the 64-bit build never issues it.
void ShowMobileOstrelPortingWarning(std::int32_t textId);

// Texts of the porting warning.
enum : std::int32_t {
    kTextPortPointer = MsgId(0, 103),
    kTextPortStaticArray = MsgId(0, 104),
    kTextPortIndexer = MsgId(0, 105),
    kTextPortSubrange = MsgId(0, 106),
    kTextPortUntypedParam = MsgId(0, 107),
};

// Internal-error numbers (tag "D").
enum : int {
    kDVisibilityName = 2121,
    kDMemberSigKind = 2131,
};
