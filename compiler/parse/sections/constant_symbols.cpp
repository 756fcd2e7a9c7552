// Constant values of constant symbols: by the form of the value's type, the type the constant
// keeps (standard, imported or a unit-local copy) and its value inline or in a unit-zone block.

#include "constant_symbols.h"

#include <cmath>
#include <cstring>

#include "constant_expressions.h"
#include "constant_values.h"
#include "declaration_messages.h"
#include "lookup_services.h"
#include "memory.h"
#include "name_hash.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

// Gives a declared constant the type and value of its folded expression node. SetGenericConstExpr
// is the entry for values that may still depend on type parameters and hands finished ones to
// SetSymToConst, which chooses by the form of the value's type. The symbol's value field then
// holds either the bits themselves or a pointer to a block, so whoever reads it must go by the
// constant's type. Blocks come from the unit zone through UnitBlock or from CloneConstValue with
// the unit allocator.
void (*recordGenericConstExpr)(Symbol* owner, Symbol* constant, Node* value) = nullptr;

namespace {

// The count must not exceed the size: a real asks for 16 bytes and copies 10, a set asks for 32
// and copies its own size. With null bytes the block is still allocated and nothing is copied into
// it.
void* UnitBlock(std::int32_t size, const void* bytes, std::int32_t count) {
    void* block = HZAllocAlignedZ(unitZone, size);
    if (bytes && count) std::memcpy(block, bytes, static_cast<std::size_t>(count));
    return block;
}

void SetValuePointer(Symbol* constant, void* p) {
    constant->value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
}

bool ClassOrInterface(TypeRecord* t) {
    if (!t) return false;
    // An instance of a generic class carries the instantiated form, so its generic type is asked
    // instead.
    if (t->form == kFormInstantiated && t->gen.genericType) t = t->gen.genericType;
    return t->form == kFormClass || t->form == kFormInterface;
}

// System's TGUID: cached once System is loaded; while System itself is compiled, looked up in
// the unit being compiled.
Symbol* GuidTypeSym() {
    if (systemTGUID) return systemTGUID;
    if (compilingSystem) {
        // This path stores nothing in systemTGUID, so each call made while System is compiled
        // looks the name up again.
        UnitRecord* cur = symtabState.curUnit;
        return cur ? SymLookupScope(cur->symTab, HashName("TGUID"), "TGUID") : nullptr;
    }
    if (systemUnit) systemTGUID = SymLookupScope(systemUnit->symTab, HashName("TGUID"), "TGUID");
    return systemTGUID;
}

bool IsGuidType(TypeRecord* t) {
    Symbol* guid = GuidTypeSym();
    if (!guid || !guid->type) return false;
    // Pointer identity settles the usual case. Otherwise a type with the same name and the same
    // size as TGUID is accepted too.
    return t == guid->type || (t->typeSym && guid->type->typeSym && t->typeSym->hash == guid->hash &&
                               NameCmp(t->typeSym->name, guid->name) == 0 && t->size == guid->type->size);
}

void CloneValue(Symbol* constant, Node* value, TypeRecord* type) {
    void* copy = nullptr;
    // A node without a value, as MakeDefaultValueNode builds for strings, leaves the copy null,
    // and the constant then holds a null pointer.
    if (value->value) CloneConstValue(&copy, value->value, type, &UnitAllocator);
    SetValuePointer(constant, copy);
}

}  // namespace

void SetSymToRefConstVal(Symbol* constant, Node* value) {
    TypeRecord* t = value->type;
    // References of up to 4 bytes are kept inline as an unsigned 32-bit number. Larger ones get an
    // 8-byte block, and a null value is stored as plain 0.
    if (t->size <= 4) {
        constant->value = static_cast<std::uint32_t>(value->ivalue);
    } else if (value->value) {
        SetValuePointer(constant, UnitBlock(8, value->value, 8));
    } else {
        constant->value = 0;
    }
}

void SetSymToConst(Symbol* constant, Node* value) {
    TypeRecord* t = value->type;
    // Only the choice of the case uses the generic type. The constant itself keeps t, the
    // instantiated type. A null type ends up in the untyped case and is reported.
    TypeRecord* f = t && t->form == kFormInstantiated && t->gen.genericType ? t->gen.genericType : t;
    switch (f ? f->form : static_cast<std::uint8_t>(kFormUntyped)) {
        case kFormUntyped:
            Error(kMsgUndeclaredIdent, constant->name);
            constant->type = errorType;
            return;
        case kFormPointer:
        case kFormDynArray:
            // A constant that already has a class or interface type keeps it, so a nil pointer
            // value does not replace it with the pointer type.
            if (ClassOrInterface(constant->type)) {
                SetSymToRefConstVal(constant, value);
                return;
            }
            [[fallthrough]];
        case kFormClass:
        case kFormClassRef:
        case kFormInterface:
            constant->type = t;
            SetSymToRefConstVal(constant, value);
            return;
        case kFormInt64: {
            Symbol* ts = t->typeSym;
            if (ts && ts->level <= 0) {
                ImportTypeSymbol(t);
                constant->type = t;
            } else {
                constant->type = LocalConstType(t);
            }
            SetValuePointer(constant, UnitBlock(8, value->value, 8));
            return;
        }
        case kFormReal: {
            long double v = 0;
            std::memcpy(&v, value->value, 10);
            // A scale of 1 alone is not enough, the magnitude must also fit 64 bits: 5 becomes
            // Currency, while 1e19 exceeds 9223372036854775807 and becomes Extended.
            bool currency = f->real.scale == 1 && std::fabs(v) <= 9223372036854775807.0L;
            constant->type = StdType(currency ? kStdCurrency : kStdExtended);
            SetValuePointer(constant, UnitBlock(16, value->value, 10));
            return;
        }
        case kFormSet:
            constant->type = LocalConstType(t);
            SetValuePointer(constant, UnitBlock(32, value->value, value->value ? t->size : 0));
            return;
        case kFormShortString:
            // The constant gets a string type made from the value's size, while the bytes are
            // cloned by the value's own type.
            constant->type = NewStringType(t->size);
            CloneValue(constant, value, t);
            return;
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
            constant->type = t;
            CloneValue(constant, value, t);
            return;
        case kFormRecord:
            if (IsGuidType(f)) {
                constant->type = t;
                CloneValue(constant, value, t);
                return;
            }
            [[fallthrough]];
        default:
            constant->type = t;
            SetValuePointer(constant, value->value);
            return;
    }
}

void SetGenericConstExpr(Symbol* owner, Symbol* constant, Node* value) {
    if (value->valueFlags & kValConstant) {
        SetSymToConst(constant, value);
        return;
    }
    // The hook sees the unevaluated expression before the placeholder value is set.
    if (recordGenericConstExpr) recordGenericConstExpr(owner, constant, value);
    // Until an instance evaluates it, the constant holds its type's default value.
    SetSymToConst(constant, MakeDefaultValueNode(value->type));
}

Node* MakeDefaultValueNode(TypeRecord* type) {
    if (type && (typeDesc[type->form] & kTdOrdinal)) return MakeOrdinalConst(type, 0);
    if (type && type->form == kFormReal) {
        // SetSymToConst reads 10 bytes through the value pointer of a real without a null test, so
        // a default real needs actual zero bytes and not a null value.
        std::uint8_t bytes[16] = {};
        return MakeFloatConst(type, bytes);
    }
    return MakeConstNode(type, nullptr);
}
