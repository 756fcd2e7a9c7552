#pragma once
// What the valid-symbol lists of code insight share while one request runs: the output arrays
// with their capacity, the request's record, the validity test of its kind, and the walks and
// tests that call one another.

#include <cstdint>

#include "tamblor_result.h"

struct Symbol;
struct TypeRecord;
struct UnitRecord;

// Marks of a list entry: valid itself, offered as a path to something valid, a token class.
enum : std::uint8_t { kMarkValid = 0, kMarkPath = 1, kMarkTokenClass = 2 };

// Entries are stored while there is room; every one is counted.
struct TamblorListOut {
    Symbol** syms;
    std::uint8_t* marks;
    std::int32_t capacity;
    std::int32_t count;
};

// The record of the request being answered (null between requests).
extern const TamblorResult* tamblorListRequest;
// The validity test of the request's kind.
extern bool (*tamblorValidTest)(Symbol* s);

void TamblorStore(TamblorListOut* out, Symbol* s, std::uint8_t mark);
// The entry rule: valid (mark 0), else a path to something valid (mark 1), else nothing. True
// when an entry was made.
bool TamblorOffer(TamblorListOut* out, Symbol* s);
// Internal names (first byte 64 or below) are never offered.
bool TamblorOfferedName(const Symbol* s);

// Whether a unit offers anything: its locals when it is the current unit, else its exports.
bool TamblorUnitHasEntries(UnitRecord* unit);
// The members of a type a qualified name or a path reaches, at most one entry a name.
void WalkFieldScope(TamblorListOut* out, TypeRecord* type, bool classLevelOnly);
// Second flag byte of a member: never listed.
constexpr std::uint8_t kTamblorHiddenMember = 0x08;
// Classes, interfaces, records, objects and helpers list members.
bool TamblorHasMemberScope(const TypeRecord* t);
// An instantiated type completed (itself when it cannot be).
TypeRecord* TamblorCompleted(TypeRecord* t);
// The helper attached to a type, or none.
TypeRecord* TamblorGetHelperType(TypeRecord* type);

// The value a candidate gives (null: none).
TypeRecord* ArgType(Symbol* s);
// Whether a value of the actual type may stand where the formal type is wanted.
bool TamblorIsAssCompat(TypeRecord* formal, TypeRecord* actual);
// Whether a symbol leads to something valid (its members or elements); answers are kept per
// type for the request.
bool SymbolHasScope(Symbol* s);
void ForgetTypeStates();

// The validity tests by kind.
bool ValidField(Symbol* s);
bool ValidArgument(Symbol* s);
bool ValidStdArgument(Symbol* s);
bool ValidType(Symbol* s);
bool ValidExpr(Symbol* s);
bool ValidStmt(Symbol* s);
bool ValidConstExpr(Symbol* s);

// The lists of kinds 9 and 10, 11 and 15.
void ValidTokens(TamblorListOut* out);
void ValidProcDecls(TamblorListOut* out);
void ValidNamespaces(TamblorListOut* out);
