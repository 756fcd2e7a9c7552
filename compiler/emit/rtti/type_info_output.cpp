// The pieces of run-time type information records.

#include "type_info_output.h"

#include <algorithm>
#include <cstring>

#include "code_emitters.h"
#include "diagnostics.h"
#include "emission_buffer.h"
#include "fixups.h"
#include "link_symbols.h"
#include "object_sections.h"
#include "options.h"
#include "symbol.h"
#include "type_info_errors.h"
#include "type_info_predicates.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

// Writes the building blocks of a record at the current offset of the emission buffer.
// BeginTypeInfoRecord sets the two variables here, and RecordLength and GenRecordPointer read
// them, so only one record can be open at a time. Type references and code addresses end either in
// GenPointer with a fixup or in a nil pointer. Names have a function for the size and one for the
// writing, and the two must agree on prefix and cap.
Symbol* typeInfoRecordSym = nullptr;
std::int32_t typeInfoRecordStart = 0;

void GenTypeRefOfKind(TypeRecord* type, std::uint8_t kind) {
    Symbol* target = type ? ImportTypeSymbol(type) : nullptr;
    // An instance is named by a unit's own symbol when a type declaration names it: the record is
    // that unit's, reached through an import like any other unit's type.
    if (target && type->form == kFormInstantiated && target->level == 0) target = ImportSymbolIfExternal(target);
    // Either a record size or qualifying for a record is enough, so a type whose record is still
    // to be written can already be referred to.
    if (!target || (!HasTypeInfoRecord(type) && !HasRTTI(type))) {
        GenNilPointer();
        return;
    }
    GenPointer(kind, target, 0);
}

// The name after a leading "." and a "{unit}" prefix.
const char* TypeNameBody(const char* name, bool* dot) {
    *dot = name[0] == '.';
    const char* body = *dot ? name + 1 : name;
    // For ".{Unit1}TFoo" the dot is reported apart and the body is "TFoo", five bytes in all.
    // Without a closing brace nothing is dropped.
    if (body[0] == '{')
        if (const char* close = std::strchr(body, '}')) body = close + 1;
    return body;
}

}  // namespace

std::uint8_t AbsPointerFixup() { return kRttiPointerBytes == 8 ? fixAbs64 : fixAbs32; }
std::uint8_t WeakPointerFixup() { return kRttiPointerBytes == 8 ? fixWeakAbs64 : fixWeakAbs32; }
std::uint8_t RttiCodeFixup() { return kRttiPointerBytes == 8 ? fixRttiAbs64 : fixRttiAbs32; }

void BeginTypeInfoRecord(Symbol* symbol) {
    typeInfoRecordSym = symbol;
    GenSegmentStart(symbol, ReadOnlySectionIndex(), static_cast<std::uint8_t>(StdType(kStdPointer)->align & 0x0F), 0);
    GenFixStart(symbol);
    // Taken after the segment is opened, because offsets within the record and its length count
    // from here.
    typeInfoRecordStart = CodeOffset();
}

std::int32_t EndTypeInfoRecord() {
    // Read before the closing calls, so that nothing they do to the code offset enters the length.
    std::int32_t length = RecordLength();
    GenFixEnd();
    GenSegmentEnd();
    typeInfoRecordSym = nullptr;
    return length;
}

Symbol* CurrentRecordSymbol() { return typeInfoRecordSym; }
std::int32_t RecordLength() { return CodeOffset() - typeInfoRecordStart; }

void GenPointer(std::uint8_t kind, Symbol* target, std::int64_t addend) {
    GenFixup(kind, target);
    GenIntPtr(addend);
}

// The offset travels as the addend against the record's own symbol, so this needs an open record.
void GenRecordPointer(std::int32_t offset) { GenPointer(AbsPointerFixup(), typeInfoRecordSym, offset); }

void GenTypeRef(TypeRecord* type) { GenTypeRefOfKind(type, AbsPointerFixup()); }
void GenTypeRefWeak(TypeRecord* type) { GenTypeRefOfKind(type, WeakPointerFixup()); }

Symbol* CodeSymbolOf(Symbol* routine) {
    // A method symbol keeps the address of its code symbol in its value; while that is zero the
    // method symbol itself is returned. The range test needs the method kinds to stay adjacent.
    if (routine && routine->kind >= kSymMethod && routine->kind <= kSymDestructor && routine->value)
        return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(routine->value));
    return routine;
}

void GenRttiCodeAddress(Symbol* routine) {
    routine = CodeSymbolOf(routine);
    // A missing routine still fills its cell, with nil, so the data after it keeps its place.
    if (!routine) {
        GenNilPointer();
        return;
    }
    GenPointer(RttiCodeFixup(), ImportSymbolIfExternal(routine), 0);
}

std::int32_t TypeNameLength(const char* name) {
    bool dot = false;
    std::size_t length = std::strlen(TypeNameBody(name, &dot)) + (dot ? 1 : 0);
    return static_cast<std::int32_t>(length > 255 ? 255 : length);
}

void GenTypeNameString(const char* name) {
    bool dot = false;
    const char* body = TypeNameBody(name, &dot);
    std::int32_t length = TypeNameLength(name);
    GenByte(static_cast<std::uint8_t>(length));
    if (dot) GenByte('.');
    // The dot counts towards the cap: a dotted name with a 300-byte body is written as length 255,
    // the dot and 254 bytes of body.
    GenBlock(body, length - (dot ? 1 : 0));
}

std::int32_t ShortStringSize(const char* name) {
    std::size_t length = std::strlen(name);
    // The length byte comes on top of the cap, so the largest result is 256.
    return 1 + static_cast<std::int32_t>(length > 255 ? 255 : length);
}

void GenShortString(const char* name) { GenSymName(name); }

const char* DeclUnitName(const TypeRecord* type) {
    // A type made from a generic one answers with the unit of the generic type, found by
    // recursion.
    if (possibleGenericType[type->form] && type->gen.genericType) {
        const TypeRecord* generic = type->gen.genericType;
        Symbol* s = generic->typeSym;
        // For a symbol of negative level the value holds the address of the original symbol, and
        // that symbol's type is used instead.
        if (s && s->level < 0) {
            auto* original = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value));
            if (original && original->type) generic = original->type;
        }
        // A type may turn out to be its own generic type; this test then ends the recursion.
        if (generic != type) return DeclUnitName(generic);
    }
    UnitRecord* unit = nullptr;
    switch (type->form) {
        case kFormEnum: unit = type->ord.declUnit; break;
        case kFormDynArray: unit = type->dyn.declUnit; break;
        case kFormClass:
        case kFormHelper:
        case kFormInterface: unit = type->st.declUnit; break;
        default: InternalError(kTiTag, kTiDeclUnitForm);
    }
    // A type with no unit, or a unit with no symbol, gives an empty name rather than null.
    return unit && unit->unitSym ? unit->unitSym->name : "";
}

void GenDeclUnitString(const TypeRecord* type) { GenShortString(DeclUnitName(type)); }

std::vector<Symbol*> MembersInDeclarationOrder(const TypeRecord* type) {
    std::vector<Symbol*> members;
    for (Symbol* m = type->st.members; m; m = m->next) members.push_back(m);
    // The sort is stable, so members with equal numbers keep their order in the chain.
    std::stable_sort(members.begin(), members.end(),
                     [](const Symbol* a, const Symbol* b) { return a->memberNo < b->memberNo; });
    return members;
}

void GenStringWithWordLen(const char* text, std::int32_t length) {
    // The length has to fit in 16 bits, as the prefix holds no more.
    GenWord(static_cast<std::uint16_t>(length));
    GenBlock(text, length);
}
