// Set and string types: a set's byte range within the 32-byte bitmap, WideChar bases reduced to
// AnsiChar, and short strings of 0 to 255 characters.

#include "set_and_string_types.h"

#include "constant_expressions.h"
#include "declaration_messages.h"
#include "error_recovery.h"
#include "name_hash.h"
#include "scanner.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "tree_nodes.h"
#include "type_declarations.h"
#include "type_identifiers.h"
#include "type_records.h"
#include "type_section_items.h"
#include "message_ids.h"

namespace {

// The size test applies to the Integer form alone; the other forms pass whatever their size.
// Bounds are left to the caller.
bool SmallOrdinal(const TypeRecord* t) {
    switch (t->form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger: return t->size <= 4;
        default: return false;
    }
}

}  // namespace

TypeRecord* ParseSetType(std::int32_t context) {
    Scan();  // set
    if (token.code == tOf)
        Scan();
    else
        Skip(tOf, cTypeStart | cSemicolon);
    TypeRecord* base = ParseNestedType(context, 0);
    // Returning here, before a record is made, keeps a failed base from entering a type section
    // item.
    if (base == errorType) return errorType;
    TypeRecord* t = NewSetType(base, 32);
    EnterTypeSectionItem(t, nullptr, scannerState.line, 0);

    TypeRecord* element = base;
    if (element->form == kFormInstantiated && element->gen.genericType) element = element->gen.genericType;
    if (element->form == kFormWideChar) {
        // The replacement goes into both the local and the record, so the range test below sees
        // AnsiChar's bounds and the finished set names AnsiChar as its element.
        Warn(kWarnWideCharReduced);
        element = ImportFromSystem(HashName("AnsiChar"), "AnsiChar")->type;
        t->set.elementType = element;
    }
    // Both errors leave the set as it was created with size 32 and still return it, so parsing
    // goes on with a usable type.
    if (!SmallOrdinal(element)) {
        Error(kMsgOrdinalRequired);
    } else if (element->ord.low < 0 || element->ord.high > 255) {
        Error(kMsgSetTooLarge);
    } else {
        // The bitmap has one bit per value, so a base of 10..20 gives first = 1 and last = 2. The
        // bounds test above keeps both within 0 to 31.
        auto last = static_cast<std::int32_t>(element->ord.high / 8);
        auto first = static_cast<std::int32_t>(element->ord.low / 8);
        SetSetTypeSize(t, last, first);
        if (t->size < 1 || t->size > 32) InternalError("D", kDSetSize);
    }
    return t;
}

TypeRecord* ParseStringType() {
    Scan();  // string
    if (token.code != tLBracket) return StringTypeSym()->type;
    TypeRecord* t = NewStringType(256);
    EnterTypeSectionItem(t, nullptr, scannerState.line, 0);
    Scan();
    Node* length = ConstExpr();
    // The index type stays null when the length is in error, and the record then keeps the size it
    // was created with.
    t->arr.indexType = nullptr;
    if (length->type == errorType) {
        // reported where the expression failed
    } else if (!IsIntegerForm(length->type)) {
        Error(kMsgMustBeInteger);
    } else {
        std::int64_t n = GetInt64Value(length);
        if (n < 0 || n > 255) {
            Error(kMsgStringTooLong);
        } else {
            t->arr.indexType = NewSubrangeType(StdType(kStdByte), 0, n);
            // One byte is added to the character count: string[80] gets index range 0..80 and size
            // 81, and string[0] still takes one byte.
            SetTypeSize(t, static_cast<std::int32_t>(n) + 1);
        }
    }
    if (token.code == tRBracket)
        Scan();
    else
        Skip(tRBracket, cSemicolon | cDeclStart);
    t->outerType = symtabState.contextType;
    return t;
}
