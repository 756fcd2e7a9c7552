// The expression text of an inspector's item, built in its work buffer from the bound expression:
// a member after ".", an element with an index the index type spells, the halves of a method
// pointer through the method record's cast, or the name of a local variable. Sub-inspectors are
// bound to these texts and property reads are evaluated from them.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "debug_symbol_services.h"
#include "debuggee_items.h"
#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "evaluator_output.h"
#include "expression_values.h"
#include "inspector_items.h"
#include "inspectors.h"
#include "reserved_words.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "trapped_call.h"
#include "type_queries.h"
#include "type_records.h"

namespace {

// The method record's cast keeps this much of the text it wraps.
constexpr std::size_t kMethodCastTextMax = 4087;

void OutItemName(OutBuf* out, const Symbol* s) {
    if (IsKeyWord(s->hash, s->name) != tIdent) OutChar(out, '&');
    OutStr(out, s->name);
}

// The enumeration an ordinal type counts in: a subrange's base, else the type itself.
TypeRecord* EnumerationBase(TypeRecord* type) {
    TypeRecord* t = UnderlyingType(type);
    while (t && t->ord.baseType && t->ord.baseType != t) t = UnderlyingType(t->ord.baseType);
    return t;
}

// The literal's name when looking it up again from here finds that very constant.
bool NameFindsEnumLiteral(const Symbol* literal, TypeRecord* enumType) {
    Symbol* found = nullptr;
    RunTrapped([&] {
        std::uint8_t outside = 0;
        found = TrySymLookupEx(literal->hash, literal->name, &outside);
        if (!found) found = DbugLookupSymbol(literal->hash, literal->name);
    });
    return found && found->kind == kSymConst && EnumerationBase(found->type) == EnumerationBase(enumType);
}

void OutIndexValue(OutBuf* out, TypeRecord* indexType, std::int64_t n) {
    char text[64];
    switch (indexType->form) {
        case kFormBoolean: OutStr(out, n ? "true" : "false"); return;
        case kFormAnsiChar: {
            auto code = static_cast<unsigned>(n & 0xFF);
            if (code >= 32 && code <= 126)
                std::snprintf(text, sizeof text, "'%c'", static_cast<char>(code));
            else
                std::snprintf(text, sizeof text, "#$%x", code);
            OutStr(out, text);
            return;
        }
        case kFormEnum: {
            Symbol* literal = FindEnumConst(indexType, n);
            if (literal && NameFindsEnumLiteral(literal, indexType)) {
                OutStr(out, literal->name);
                return;
            }
            std::snprintf(text, sizeof text, "%s(%d)", indexType->typeSym ? indexType->typeSym->name : "",
                          static_cast<int>(n));
            OutStr(out, text);
            return;
        }
        case kFormInteger:
        case kFormInt64:
            std::snprintf(text, sizeof text, "%d", static_cast<int>(n));
            OutStr(out, text);
            return;
        default: InternalError("IN", kInIndexForm);
    }
}

// "[index]" for element n of an array type; the element type is the item's type. A static
// array's elements count from the low bound of its index type.
void OutItemIndexSuffix(OutBuf* out, TypeRecord* array, bool dynamic, std::int32_t n, TypeRecord** type) {
    TypeRecord* indexType = UnderlyingType(array->arr.indexType);
    if (!indexType) InternalError("IN", kInIndexForm);
    *type = array->arr.elementType;
    std::int64_t index = n;
    if (!dynamic && array->size >= 0) index += indexType->ord.low;
    OutChar(out, '[');
    OutIndexValue(out, indexType, index);
    OutChar(out, ']');
}

// The array a pointer or dynamic array indexes.
TypeRecord* ItemIndexedArray(TypeRecord* t) {
    TypeRecord* array = UnderlyingType(t->form == kFormPointer ? t->ptr.baseType : t->dyn.arrayType);
    if (!array || array->form != kFormArray) InternalError("IN", kInIndexForm);
    return array;
}

// The work text wrapped as the method record's Code or Data, the wrapped text cut to its limit.
void WrapMethodRecordHalf(InspectorBlock* insp, std::int32_t n) {
    const char* work = insp->buffers[kBufWork];
    std::string inner(work, std::min(std::strlen(work), kMethodCastTextMax));
    OutBuf out;
    InspectorOpenBuffer(insp, kBufWork, &out);
    OutStr(&out, "TMethod(");
    OutStr(&out, inner.c_str());
    OutStr(&out, ")");
    OutStr(&out, n ? ".Data" : ".Code");
}

}  // namespace

void InspectorMakeExpression(InspectorBlock* insp, std::int32_t n, std::int32_t itemClass, Symbol** symbol,
                             TypeRecord** type) {
    OutBuf out;
    InspectorOpenBuffer(insp, kBufWork, &out);
    *symbol = nullptr;
    *type = StdType(kStdUntyped);
    if (IsLocalsInspector(insp)) {
        if (Symbol* local = InspectorNthLocal(insp, n)) {
            OutItemName(&out, local);
            *symbol = local;
        }
    } else if (insp->value.type) {
        ExprValue scratch;
        bool dereferenced = false;
        ExprValue* owner = InspectorItemOwner(insp, &scratch, &dereferenced);
        OutStr(&out, insp->text ? insp->text : "");
        if (dereferenced) OutChar(&out, '^');
        TypeRecord* t = UnderlyingType(owner->type);
        if (!t) InternalError("IN", kInItemForm);
        switch (t->form) {
            case kFormPointer:
            case kFormDynArray: OutItemIndexSuffix(&out, ItemIndexedArray(t), t->form == kFormDynArray, n, type); break;
            case kFormClass:
            case kFormInterface:
            case kFormRecord:
            case kFormObject:
                if (Symbol* member = FindObjFld(t, n, static_cast<std::uint8_t>(itemClass),
                                                (insp->options & IDF_INHERITED) ? 1 : 0)) {
                    OutChar(&out, '.');
                    OutItemName(&out, member);
                    *symbol = member;
                }
                break;
            case kFormProcedure:
                if (!(t->proc.routineFlags & kProcFlagOfObject)) InternalError("IN", kInProcedureItem);
                WrapMethodRecordHalf(insp, n);
                *type = StdType(kStdPointer);
                return;
            case kFormArray: OutItemIndexSuffix(&out, t, false, n, type); break;
            default: InternalError("IN", kInItemForm);
        }
    }
    if (*symbol) *type = (*symbol)->type;
}

const char* InspectorSubExpression(InspectorBlock* insp, std::int32_t n) {
    Symbol* member = nullptr;
    TypeRecord* type = nullptr;
    InspectorMakeExpression(insp, n, kItemMembers, &member, &type);
    if (!IsLocalsInspector(insp) && !InspectableType(type)) std::strcpy(insp->buffers[kBufWork], "0");
    return insp->buffers[kBufWork];
}
