// Common anonymous types of the unit being compiled: the structural hash, the lookup through the
// hash chains and the entry of new shared records.

#include "common_anonymous_types.h"

#include <cstddef>

#include "diagnostics.h"
#include "hash_map.h"
#include "helpers.h"
#include "memory.h"
#include "name_hash.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "type_records.h"

namespace {

// The System type each standard record stands for; the unnamed positive ranges keep their record.
constexpr const char* kCommonAnonStdNames[kStdTypeCount] = {
    nullptr,  "Boolean",   "AnsiChar",   "WideChar", nullptr,    "ShortInt", "Byte",
    nullptr,  "SmallInt",  "Word",       nullptr,    "Integer",  "Cardinal", "Int64",
    "UInt64", "NativeInt", "NativeUInt", "UInt64",   "Extended", "Currency", "Pointer",
};

// On a 64-bit host the upper half of the address is dropped, so two records may give the same
// number. That costs one more comparison and nothing else, since a lookup also compares the
// fields. Hashes built from addresses hold for one run of the compiler and must not be stored.
std::uint32_t CommonAnonLow32(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// Conversion is modulo 2^32: a bound of -1 contributes 4294967295, and bounds that differ only in
// their upper half hash alike.
std::uint32_t CommonAnonLow32(std::int64_t v) { return static_cast<std::uint32_t>(v); }

bool IsCommonAnonOrdinalForm(std::uint8_t form) {
    return form == kFormBoolean || form == kFormAnsiChar || form == kFormWideChar || form == kFormInteger ||
           form == kFormInt64;
}

bool IsCommonAnonStringForm(std::uint8_t form) {
    return form == kFormShortString || form == kFormAnsiString || form == kFormWideString || form == kFormUnicodeString;
}

// Component types are compared by address, not by structure, so two sets match only if their
// element records are already the same one. A field compared here may be left out of
// HashCommonAnonymousType, but a field hashed there must be compared here; otherwise equal types
// could land in different chains and never meet.
bool SameCommonAnonFields(const TypeRecord* a, const TypeRecord* b) {
    if (a->form != b->form) return false;
    switch (a->form) {
        case kFormUntyped:
        case kFormText: return true;
        case kFormEnum:
            // An enumeration is identified by its first literal: two enumerations of three values
            // both run 0..2 and would pass the range test below, yet they are different types.
            if (a->ord.firstLiteral != b->ord.firstLiteral || a->ord.enumFlags != b->ord.enumFlags) return false;
            [[fallthrough]];
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormInteger:
        case kFormInt64:
            return a->ord.low == b->ord.low && a->ord.high == b->ord.high && a->ord.rangeMask == b->ord.rangeMask;
        case kFormPointer: return a->ptr.baseType == b->ptr.baseType;
        case kFormReal: return a->real.subtype == b->real.subtype && a->real.scale == b->real.scale;
        case kFormSet:
            return a->set.elementType == b->set.elementType && a->set.firstByte == b->set.firstByte &&
                   a->set.lastByte == b->set.lastByte;
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormArray: return a->arr.indexType == b->arr.indexType && a->arr.elementType == b->arr.elementType;
        case kFormFile: return a->file.elementType == b->file.elementType;
        // Other forms, such as classes and records, are never equal by structure; the lookup can
        // still find them by their own address.
        default: return false;
    }
}

// Null when the import from System yields no symbol, or one without a type.
TypeRecord* CommonAnonSystemType(const char* name) {
    Symbol* s = ImportFromSystem(HashName(name), name);
    return s ? s->type : nullptr;
}

// The standard record's System type; *isStd tells whether the type is one of the records.
TypeRecord* CommonAnonStdReplacement(const TypeRecord* type, bool* isStd) {
    *isStd = false;
    const TypeRecord* table = symtabState.stdTypes;
    if (!table) return nullptr;
    // The addresses are compared as integers because type may point anywhere, and ordering
    // pointers into unrelated objects has no defined result in C++.
    auto at = reinterpret_cast<std::uintptr_t>(type);
    auto start = reinterpret_cast<std::uintptr_t>(table);
    if (at < start || at >= start + sizeof(TypeRecord) * kStdTypeCount) return nullptr;
    // An address within the table has to be the start of a record. The division below would round
    // any other down and name the wrong type.
    if ((at - start) % sizeof(TypeRecord) != 0) InternalError("G", kGStdTypeInsideRecord);
    *isStd = true;
    // The offset divided by the record size is the index of the name: a record 5 sizes behind the
    // start gives entry 5, ShortInt.
    const char* name = kCommonAnonStdNames[(at - start) / sizeof(TypeRecord)];
    // An entry without a name gives null although isStd is set, which tells the caller that this
    // is a standard record with nothing to replace it.
    return name ? CommonAnonSystemType(name) : nullptr;
}

// The key is the full hash, so equal keys mean equal hashes, not equal types. Types whose hashes
// collide share one chain and are told apart by SameCommonAnonFields.
int CommonAnonKeysEqual(HashMap*, void* storedKey, void* key) { return storedKey == key ? 1 : 0; }

void* CommonAnonKey(std::uint32_t hash) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(hash)); }

}  // namespace

// Depends on the form and on fields read at this moment, so a type must not change in them once it
// is entered, or later lookups search another chain. Overflow wraps, as unsigned arithmetic does.
std::uint32_t HashCommonAnonymousType(const TypeRecord* type) {
    std::uint32_t h = type->form * 3u;
    std::uint8_t form = type->form;
    if (form == kFormUntyped || form == kFormText) return h;
    if (IsCommonAnonOrdinalForm(form) || form == kFormEnum) {
        // For form f, range 0..31 and mask m this gives ((3f * 5 + 0) * 7 + 31) * 11 + m, that is
        // 1155f + 341 + m.
        h = ((h * 5 + CommonAnonLow32(type->ord.low)) * 7 + CommonAnonLow32(type->ord.high)) * 11 + type->ord.rangeMask;
        if (form == kFormEnum) h = (h * 13 + CommonAnonLow32(type->ord.firstLiteral)) * 17 + type->ord.enumFlags;
        return h;
    }
    if (IsCommonAnonStringForm(form) || form == kFormArray)
        return (h * 5 + CommonAnonLow32(type->arr.indexType)) * 7 + CommonAnonLow32(type->arr.elementType);
    switch (form) {
        case kFormPointer: return h * 5 + CommonAnonLow32(type->ptr.baseType);
        // The cast to 16 bits keeps a negative scale from being sign-extended: -1 contributes
        // 65535.
        case kFormReal: return (h * 5 + type->real.subtype) * 7 + static_cast<std::uint16_t>(type->real.scale);
        case kFormSet:
            return ((h * 5 + CommonAnonLow32(type->set.elementType)) * 7 +
                    static_cast<std::uint32_t>(type->set.firstByte)) *
                       11 +
                   static_cast<std::uint32_t>(type->set.lastByte);
        case kFormFile: return h * 5 + CommonAnonLow32(type->file.elementType);
        // Forms that have no structural comparison hash by their own address, since only the very
        // same record can match them.
        default: return h * 5 + CommonAnonLow32(type);
    }
}

TypeRecord* FindCommonAnonymousType(TypeRecord* type, int lookingUpSource) {
    if (type->typeSym) return nullptr;
    bool isStd = false;
    TypeRecord* sys = CommonAnonStdReplacement(type, &isStd);
    // Returned even when sys is null: a standard record is never looked up among the shared ones.
    if (isStd) return sys;
    if (type->form == kFormReal &&
        (type->real.scale == 0 || (type->real.subtype == kRealComp && type->real.scale == 1)))
        return FindSystemType(type);
    if (!symtabState.commonAnonMap) return nullptr;
    // With lookingUpSource, a pointer or array type still matches its own record if that was
    // entered before; only the comparison by fields is switched off.
    bool matchable = !lookingUpSource || (type->form != kFormPointer && type->form != kFormArray);
    std::uint32_t hash = HashCommonAnonymousType(type);
    auto* chain = static_cast<TypeList*>(HashMap_Find(symtabState.commonAnonMap, hash, CommonAnonKey(hash)));
    // The chain runs from newest to oldest, so of several equal records the one entered last is
    // the answer.
    for (TypeList* e = chain; e; e = e->next)
        if (e->type == type || (matchable && SameCommonAnonFields(e->type, type))) return e->type;
    return nullptr;
}

// No equal record is looked for first, so a caller that wants one record per structure has to ask
// FindCommonAnonymousType beforehand. The type goes into two structures: the list of all common
// types and the chain for its hash.
void EnterCommonAnonymousType(TypeRecord* type) {
    TypeList* all = NewTypeList(type);
    all->next = symtabState.commonAnonTypes;
    symtabState.commonAnonTypes = all;
    // The map is made with the first entry; until then a lookup finds it null and answers null.
    if (!symtabState.commonAnonMap)
        symtabState.commonAnonMap = HashMap_Create(&UnitTempAllocator, CommonAnonKeysEqual, 0);
    std::uint32_t hash = HashCommonAnonymousType(type);
    void* key = CommonAnonKey(hash);
    // The map keeps the chain's first node: the newest type goes into it and the former first
    // type moves to a node right behind it.
    if (auto* head = static_cast<TypeList*>(HashMap_Find(symtabState.commonAnonMap, hash, key))) {
        // With a chain B, A and a new C, a second node for B is linked in front of A and the first
        // node is changed to C, giving C, B, A. The map entry itself needs no update because it
        // still points to the same first node.
        TypeList* moved = NewTypeList(head->type);
        moved->next = head->next;
        head->next = moved;
        head->type = type;
        return;
    }
    HashMap_Enter(symtabState.commonAnonMap, hash, key, NewTypeList(type));
}
