#pragma once
// The pieces every record of run-time type information is made of, written into the emission
// buffer: pointers with their fixups, type references, code addresses, the record's name, a
// declaring unit's name and word-length strings. A record is written between Begin and End,
// which keep its symbol and start for the pointers into the record itself.

#include <cstdint>
#include <vector>

#include "target_pointer.h"

struct Symbol;
struct TypeRecord;

constexpr std::int32_t kRttiPointerBytes = kTargetPointerBytes;

// Fixup kinds of the target: absolute, weak and linked only when type information is.
std::uint8_t AbsPointerFixup();
std::uint8_t WeakPointerFixup();
std::uint8_t RttiCodeFixup();

// Opens the record's piece of read-only data with the pointer alignment and defines its symbol
// at the first byte; End closes the piece and returns the bytes written.
void BeginTypeInfoRecord(Symbol* recordSym);
std::int32_t EndTypeInfoRecord();
Symbol* CurrentRecordSymbol();
// Bytes written since the record began.
std::int32_t RecordLength();

// A pointer-sized placeholder holding the addend, with a fixup of the kind against the target.
void GenPointer(std::uint8_t kind, Symbol* target, std::int64_t addend);
// A pointer to an offset of the record being written.
void GenRecordPointer(std::int32_t offset);
// A reference to a type's record, strong or weak: nil for an absent type, one without a symbol,
// and one without a record that does not qualify for one.
void GenTypeRef(TypeRecord* type);
void GenTypeRefWeak(TypeRecord* type);
// The symbol a routine's or method's code is defined under.
Symbol* CodeSymbolOf(Symbol* routine);
// The absolute address of a routine's or method's code, linked weakly only under the weak-link option.
void GenRttiCodeAddress(Symbol* routine);

// The record's name as written: a leading "." kept, a "{unit}" prefix dropped, at most 255 bytes.
std::int32_t TypeNameLength(const char* name);
void GenTypeNameString(const char* name);
// A short string of a name, capped at 255 bytes; the bytes it takes.
std::int32_t ShortStringSize(const char* name);
void GenShortString(const char* name);
// The declaring unit's name of an enumeration, dynamic array, class, helper or interface.
const char* DeclUnitName(const TypeRecord* type);
void GenDeclUnitString(const TypeRecord* type);
// The members of a structured type in declaration order.
std::vector<Symbol*> MembersInDeclarationOrder(const TypeRecord* type);

// A 2-byte length and the bytes.
void GenStringWithWordLen(const char* text, std::int32_t length);
