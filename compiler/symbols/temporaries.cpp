// Temporaries of the current scope and their reuse, frame slots of variables whose address is
// taken, generated names, and the symbols of anonymous types with their qualified global names.

#include "temporaries.h"

#include <cstring>

#include "attributes.h"
#include "diagnostics.h"
#include "expression_services.h"
#include "lookup_services.h"
#include "members.h"
#include "memory.h"
#include "name_hash.h"
#include "string_buffers.h"
#include "symbol_table.h"
#include "table_name_filters.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"
#include "message_ids.h"

namespace {

constexpr std::int32_t kMsgTooComplicated = ErrId(238);  // E2156
// The limit counts bytes. A qualified name of 1023 bytes is entered whole; one of 1024 is reported
// and cut.
constexpr std::int32_t kQualifiedNameLimit = 1024;

// Appends without walking the list: symTail points at the next field of the last symbol, or at
// symList while the list is empty. The symbol must not be on another list, since both of its links
// are cleared. With no scope it stays unlinked.
void Append(Scope* scope, Symbol* sym) {
    sym->next = nullptr;
    sym->hashNext = nullptr;
    if (!scope) return;
    *scope->symTail = sym;
    scope->symTail = &sym->next;
}

// The gen part is read only for forms that possibleGenericType marks, so the table test has to
// come first.
bool GenericShaped(const TypeRecord* t) {
    return possibleGenericType[t->form] && (t->gen.typeParams || t->gen.typeArgs);
}

// The caller has already matched form and size, so the part chosen by a's form is read from b as
// well. Forms not listed, such as records, match only by identity or by type symbol in
// TempMatches.
bool StructurallyEqual(const TypeRecord* a, const TypeRecord* b) {
    switch (a->form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormInt64:
            return a->ord.low == b->ord.low && a->ord.high == b->ord.high && a->ord.rangeMask == b->ord.rangeMask;
        case kFormPointer: return a->ptr.baseType == b->ptr.baseType && a->ptr.pointerMath == b->ptr.pointerMath;
        case kFormReal: return a->real.subtype == b->real.subtype && a->real.scale == b->real.scale;
        case kFormSet:
            return a->set.elementType == b->set.elementType && a->set.firstByte == b->set.firstByte &&
                   a->set.lastByte == b->set.lastByte;
        default: return false;
    }
}

bool TempMatches(const TypeRecord* have, const TypeRecord* want) {
    // The generic test precedes the identity test, so a generic temporary is refused even for the
    // very same type record.
    if (!have || have->form != want->form || have->size != want->size || GenericShaped(have)) return false;
    if (have == want) return true;
    // The null check matters: without it two unnamed types, both with a null typeSym, would count
    // as the same type.
    if (want->typeSym && have->typeSym == want->typeSym) return true;
    return StructurallyEqual(have, want);
}

// Leaves the name alone. The hash of 0 and the null hashNext mark a variable that sits in no
// bucket, which MakeTempVar checks before it reuses one.
void InitVariable(Symbol* s, TypeRecord* type) {
    s->kind = kSymVar;
    s->flags = 0x03;
    s->level = decLevel;
    s->hash = 0;
    s->type = type;
    s->value = 0;
    s->slot = -1;
    s->memberNo = 0xFFFF;
    s->next = nullptr;
    s->hashNext = nullptr;
}

// The comparison takes the whole name, so "." counts while a generated name such as ".21" from
// NewTemp does not. An empty name reads as kTempFree and counts too.
bool IsTempName(const Symbol* s) {
    return s->name[0] == kTempFree || s->name[0] == kTempInUse || std::strcmp(s->name, ".") == 0;
}

}  // namespace

// A named temporary is a new symbol on each call and is never reused, because its name starts with
// '.' and not with a state byte. An unnamed one is first sought among the freed temporaries of the
// current scope and allocated only when none matches.
Symbol* MakeTempVar(TypeRecord* type, int named) {
    Scope* scope = symtabState.curScope;
    if (named) {
        // The two extra bytes hold '.' and the terminator; the memset stops before them, so both
        // are stored by hand.
        Symbol* s = SymUnitAlloc(kSymFixedSize + 2);
        std::memset(s, 0, static_cast<std::size_t>(kSymFixedSize));
        s->name[0] = '.';
        s->name[1] = 0;
        InitVariable(s, type);
        Append(scope, s);
        return s;
    }
    if (scope && !GenericShaped(type)) {
        for (Symbol* s = scope->symList; s; s = s->next) {
            if (s->kind != kSymVar || s->name[0] != kTempFree) continue;
            if (s->hashNext) InternalError("SY", kSyTempInHash);
            if (!TempMatches(s->type, type)) continue;
            // Already in the declaration list: only its state and type change.
            s->name[0] = kTempInUse;
            // The match may have been another record of equal structure, so the requested one
            // replaces it. Flags and value stay: a frame slot given by MakeVarAddressable goes on
            // serving the new type, whose size is equal.
            s->type = type;
            return s;
        }
    }
    // The single name byte is the state itself. No terminator is stored after it, so the name of a
    // temporary in use must not be read as a C string.
    auto* s = static_cast<Symbol*>(HZAllocAlignedZ(utmpZone, kSymFixedSize + 1));
    s->name[0] = kTempInUse;
    InitVariable(s, type);
    Append(scope, s);
    return s;
}

// The symbol stays in the declaration list, where MakeTempVar finds it again. Freeing one twice,
// or freeing a named temporary, ends in an internal error.
void FreeTempVar(Symbol* sym) {
    if (sym->kind != kSymVar || sym->name[0] != kTempInUse) InternalError("SY", kSyTempFreed);
    sym->name[0] = kTempFree;
}

void UnlinkTempVars() {
    Scope* scope = symtabState.curScope;
    if (!scope) return;
    // The chains of the local table are cut below: a filter of it would answer past the cuts.
    if (decLevel > 0) ForgetScopeTableFilter(symtabState.scopeTables);
    Symbol** link = &scope->symList;
    Symbol* last = nullptr;
    while (*link) {
        Symbol* s = *link;
        // The cast keeps names that begin with a UTF-8 byte of 0x80 or more, which would be
        // negative in a signed char. Names starting with '.' (46) stay as well; the state bytes 0
        // and 1 fall below 32.
        bool keep = static_cast<std::uint8_t>(s->name[0]) >= 32 || s->kind == kSymProc || s->kind == kSymTypedConst ||
                    s->kind == kSymStringPool || s->level < 0;
        if (!keep) {
            *link = s->next;
            // The link already leads to the following symbol, so advancing here would skip one.
            continue;
        }
        if (decLevel > 0) s->hashNext = nullptr;
        last = s;
        link = &s->next;
    }
    // The old tail may lie inside a symbol just removed, and the next Append would then write
    // there instead of into the list.
    scope->symTail = last ? &last->next : &scope->symList;
}

void MakeVarAddressable(Symbol* sym) {
    std::uint8_t kind = sym->kind;
    if (kind > kSymResult && kind != kSymClassVarStorage && kind != kSymTypedConst) return;
    sym->flags |= kSymFlagAddressTaken;
    // A second call must not take a second slot from the frame.
    if (sym->flags & kSymFlagFrameSlot) return;
    bool slotted = sym->level > 0 || (sym->level == 0 && IsTempName(sym) && !(sym->flags & kSymFlagNoFrame));
    if (slotted) {
        Scope* scope = symtabState.curScope;
        // The slot belongs to the frame of the declaring scope: a level 1 variable reached at
        // decLevel 3 is placed two scopes further out.
        for (int steps = decLevel - sym->level; scope && steps > 0; --steps) scope = scope->outer;
        if (!scope) {
            sym->value = 0;
        } else {
            // These two kinds leave with only the address-taken flag; neither the frame offset nor
            // the frame-slot flag changes.
            if (kind == kSymClassVarStorage || kind == kSymTypedConst) return;
            // A var parameter or a result takes a slot of pointer size, whatever the size of its
            // own type.
            const TypeRecord* t = (kind == kSymVarParam || kind == kSymResult) ? StdType(kStdPointer) : sym->type;
            std::int32_t size = t->size;
            if (kind == kSymValParam) {
#ifdef QX_TARGET_X86
                if (size < 0 || size == 3) size = 4;
#else
                if (size < 0 || (size >= 5 && size <= 7)) size = 8;
                if (size == 3) size = 4;
#endif
            }
            // The low four bits of align are a power of two: 3 gives the mask 7, an 8-byte
            // boundary.
            std::int32_t mask = (1 << (t->align & 0x0F)) - 1;
            // Both branches lower frameOffset. From -5 with size 4 and mask 3, the upward frame
            // rounds to -8, stores 8 and moves on to -12; the other subtracts first, giving -9,
            // then rounds to -12 and stores -12.
            if (scope->frameUpward) {
                scope->frameOffset &= ~mask;
                sym->value = static_cast<std::uint64_t>(-static_cast<std::int64_t>(scope->frameOffset));
                scope->frameOffset -= size;
            } else {
                scope->frameOffset -= size;
                scope->frameOffset &= ~mask;
                sym->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(scope->frameOffset));
            }
        }
    }
    // Also set for unit-level variables that took no slot, so the flag alone does not prove that
    // value holds a frame offset.
    sym->flags |= kSymFlagFrameSlot;
}

// ---- generated names ----------------------------------------------------------------------

void NextGeneratedSymNameEx(TypeRecord* ownerType, char* buffer, std::int32_t size) {
    std::uint32_t n;
    // Each owner type numbers its own names, and names without an owner share one counter. Both
    // are raised before use, so a counter at 0 yields 1.
    if (ownerType)
        n = ++ownerType->st.count;
    else
        n = static_cast<std::uint32_t>(++symtabState.genSymCount);
    char digits[12];
    std::int32_t count = 0;
    // Number 12 becomes ".21". Leaving the digits reversed keeps names distinct: 1 gives ".1" and
    // 10 gives ".01".
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    if (count + 2 > size) InternalError("SY", kSyGenNameTooLong);
    buffer[0] = '.';
    std::memcpy(buffer + 1, digits, static_cast<std::size_t>(count));
    buffer[count + 1] = 0;
}

void NextGeneratedSymName(char* buffer, std::int32_t size) {
    NextGeneratedSymNameEx(symtabState.bodyType, buffer, size);
}

// Unlike MakeTempVar, this enters the variable in the symbol table under a generated name, and it
// is not offered for reuse.
Symbol* NewTemp(TypeRecord* type) {
    if (dbugSymLookupProc) Fatal(kMsgTooComplicated);
    char name[256];
    NextGeneratedSymName(name, sizeof name);
    Symbol* s = SymEnterEx(HashName(name), name, kEnterCheckDup | kEnterDefEntry | kEnterDoc);
    s->kind = kSymVar;
    s->flags = 0x03;
    s->level = decLevel;
    TypeRecord* t = type;
    // An instantiated type is replaced by what the service returns for it. Another named type
    // takes the type of its imported symbol, or stays as it is when the import yields none.
    if (type && type->form == kFormInstantiated && lookupServices.instantiateGenericType) {
        t = lookupServices.instantiateGenericType(type);
    } else if (type && type->typeSym) {
        Symbol* imported = ImportTypeSymbol(type);
        if (imported) t = imported->type;
    }
    s->type = t;
    s->value = 0;
    return s;
}

// ---- anonymous type symbols ---------------------------------------------------------------

namespace {

// Member flags that anonymous types declared in the owner take.
std::uint8_t AnonVisibility(TypeRecord* owner) {
    // A nested owner passes on the member flags it has in its own declaring type. For an
    // instantiated declaring type the search runs in the generic. If no member is found, the unit
    // decides below.
    if (owner && owner->outerType && owner->typeSym) {
        TypeRecord* declaring = owner->outerType;
        if (declaring->form == kFormInstantiated && declaring->gen.genericType) declaring = declaring->gen.genericType;
        Symbol* member = FindMemberInAllFragments(declaring, owner->typeSym);
        if (member) return member->memberFlags;
    }
    UnitRecord* unit = symtabState.curUnit;
    if (!unit) return 0;
    if (expressionServices.unitKind && expressionServices.unitKind(unit) == 1) return 1;
    return static_cast<std::uint8_t>(unit->flags & 1);
}

// Cuts a UTF-8 text to at most limit bytes without splitting a character.
std::int32_t CutOnCharacter(const char* text, std::int32_t limit) {
    // text[limit] is the first byte dropped, so it must be readable. If it is a continuation byte,
    // the cut moves back to its lead byte: "abc" plus a two-byte character, cut at 4, keeps 3
    // bytes.
    std::int32_t n = limit;
    while (n > 0 && (static_cast<std::uint8_t>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

Symbol* EnterAnonType(const char* name, TypeRecord* type) {
    Symbol* s = ProcEnter(HashName(name), name, 0);
    s->kind = kSymType;
    s->flags = 0;
    s->memberFlags = 0;
    s->value = 0;
    s->type = type;
    return s;
}

}  // namespace

// With an owner there can be two symbols. For owner TOuter, first character ':' and number 12, the
// member is ":21" and the global symbol ":TOuter.:21". The member is made only when memberOut is
// given.
Symbol* MakeAnonTypeSymbolEx(TypeRecord* ownerType, char firstChar, TypeRecord* type, Symbol** memberOut) {
    if (ownerType && !(typeDesc[ownerType->form] & kTdStructured)) InternalError("SY", kSyAnonOwnerForm);
    std::uint8_t visibility = AnonVisibility(ownerType);
    char name[32];
    NextGeneratedSymNameEx(ownerType, name, sizeof name);
    name[0] = firstChar;
    if (!ownerType) {
        Symbol* s = EnterAnonType(name, type);
        if (type) type->typeSym = s;
        return s;
    }
    if (memberOut) {
        Symbol* member = FldEnterEx(ownerType, HashName(name), name, kFieldCheckDup | kFieldDefEntry | kFieldDoc);
        member->kind = kSymType;
        member->flags = 0;
        member->memberFlags = visibility;
        member->value = 0;
        member->type = type;
        *memberOut = member;
        ownerType->st.typeFlags |= 0x02;
    }
    if (!ownerType->typeSym) InternalError("SY", kSyAnonOwnerName);
    // heapZone is shrunk back to this mark at the end, after the buffer is freed, so nothing
    // allocated in that zone in between may be kept.
    std::int32_t mark = HZSize(heapZone);
    char storage[256];
    StrBuf sb;
    StrBufInitTemp(&sb, &HeapAllocator, storage, sizeof storage);
    StrBufAppend(&sb, ":");
    StrBufAppend(&sb, ownerType->typeSym->name);
    StrBufAppend(&sb, ".");
    StrBufAppend(&sb, name);
    if (StrBufLength(&sb) >= kQualifiedNameLimit) {
        Error(kMsgNestedNameTooLong, sb.data);
        StrBufShrink(&sb, CutOnCharacter(sb.data, kQualifiedNameLimit - 1));
    }
    Symbol* s = EnterAnonType(sb.data, type);
    SetContainerType(s, ownerType);
    StrBufFree(&sb);
    HZShrink(heapZone, mark);
    // The type refers to its global symbol, not to the member entered in the owner.
    if (type) type->typeSym = s;
    return s;
}

Symbol* MakeAnonTypeSymbol(TypeRecord* ownerType, TypeRecord* type, Symbol** memberOut) {
    return MakeAnonTypeSymbolEx(ownerType, ':', type, memberOut);
}

Symbol* MakeAnonTypeSymbolInUnitScope(TypeRecord* ownerType, TypeRecord* type, Symbol** memberOut) {
    // The level is 0 only for the nested call, so the symbol is entered as at unit level even from
    // within a routine.
    std::int8_t saved = decLevel;
    decLevel = 0;
    Symbol* s = MakeAnonTypeSymbol(ownerType, type, memberOut);
    decLevel = saved;
    return s;
}

// ---- lists --------------------------------------------------------------------------------

void AddSymbolToSymtab(Symbol* sym) {
    Scope* scope = symtabState.curScope;
    if (!scope || !scope->symList) InternalError("NC", kNcEmptySymList);
    // The hash is stored, but no bucket is linked here: the symbol joins only the declaration
    // list.
    sym->hash = HashName(sym->name);
    Append(scope, sym);
}

std::int32_t CountSymList(Symbol* first) {
    std::int32_t n = 0;
    for (Symbol* s = first; s; s = s->next) ++n;
    return n;
}

// Relinks the symbols in place, so the old first becomes the last; null yields null. No scope's
// symTail is adjusted.
Symbol* ReverseSymList(Symbol* first) {
    Symbol* reversed = nullptr;
    while (first) {
        Symbol* next = first->next;
        first->next = reversed;
        reversed = first;
        first = next;
    }
    return reversed;
}
