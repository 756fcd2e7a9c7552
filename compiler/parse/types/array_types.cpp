// Array types: dynamic arrays, and static arrays whose several index types nest one array in the
// next, with the 2 GB limit on index spans and on the whole size.

#include "array_types.h"

#include "declaration_messages.h"
#include "declaration_types.h"
#include "display_names.h"
#include "error_recovery.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "managed_types.h"
#include "scanner.h"
#include "symbol_table.h"
#include "type_declarations.h"
#include "type_records.h"
#include "type_section_items.h"
#include "message_ids.h"

namespace {

constexpr std::int64_t kTwoGigabytes = 2147483647;

bool IsOrdinalIndex(const TypeRecord* t) { return typeDesc[t->form] & kTdOrdinal; }

TypeRecord* IndexType() {
    TypeRecord* index = ParseNestedType(0, 0);
    if (index->form == kFormInstantiated && index->gen.genericType) index = index->gen.genericType;
    // A subrange written in place belongs to no enclosing type.
    if (!index->typeSym && IsOrdinalIndex(index) && index->ord.baseType && index->ord.baseType != index)
        index->outerType = nullptr;
    if (!IsOrdinalIndex(index)) {
        Error(kMsgOrdinalRequired);
        return StdType(kStdSmallInt);
    }
    if (index->form == kFormInt64) {
        std::int64_t low = index->ord.low, high = index->ord.high;
        auto span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
        if (high < low || span >= static_cast<std::uint64_t>(kTwoGigabytes)) {
            Error(kMsgTypeTooLarge);
            return StdType(kStdSmallInt);
        }
        return NewIndexType(index, low, high);
    }
    return index;
}

}  // namespace

TypeRecord* ParseStaticArrayType(std::int32_t context) {
    TypeRecord* index = IndexType();
    TypeRecord* element;
    if (token.code == tComma) {
        Scan();
        element = ParseStaticArrayType(context);
    } else {
        if (token.code == tRBracket)
            Scan();
        else
            Expected(tRBracket);
        if (token.code == tOf)
            Scan();
        else
            Expected(tOf);
        element = ParseNestedType(0, 0);
        if (element->typeSym && !element->typeSym->type) {
            Error(kMsgTypeIncomplete, element->typeSym->name);
            element = errorType;
        }
        CheckValidDeclType(&element);
    }
    auto count = static_cast<std::int32_t>(static_cast<std::uint32_t>(index->ord.high) -
                                           static_cast<std::uint32_t>(index->ord.low) + 1u);
    if (count < 1 || static_cast<std::int64_t>(count) * element->size > kTwoGigabytes) {
        Error(kMsgTypeTooLarge);
        count = 1;
    }
    TypeRecord* t = NewArrayType(index, element, count);
    EnterTypeSectionItem(t, nullptr, scannerState.line, 0);
    return t;
}

TypeRecord* ParseArrayType(std::int32_t context, Symbol* typeParams) {
    Scan();  // array
    TypeRecord* t;
    if (token.code == tOf) {
        Scan();
        TypeRecord* element = ParseNestedType(0, 0);
        CheckValidDeclType(&element);
        // The section's end must instantiate an instance whose elements need finalization.
        if (element->form == kFormInstantiated && MustDestroy(element))
            UpdateInstantiatedTypeFlag(element, kGenInstToInstantiate);
        t = NewDynamicArrayType(element);
        EnterTypeSectionItem(t, nullptr, scannerState.line, 0);
    } else {
#ifdef QX_TARGET_X86
        ShowMobileOstrelPortingWarning(kTextPortStaticArray);
#endif
        if (token.code == tLBracket)
            Scan();
        else
            Expected(tLBracket);
        t = ParseStaticArrayType(context);
    }
    if (typeParams) t->gen.typeParams = typeParams;
    return t;
}
