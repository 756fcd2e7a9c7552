// Enumeration types: one constant symbol per element, explicit values, scoped elements kept out
// of the name hash, and the recording that lets values name earlier elements.

#include "enumeration_types.h"

#include <cstring>
#include <string>
#include <unordered_set>

#include "attributes.h"
#include "custom_attributes.h"
#include "constant_expressions.h"
#include "declaration_messages.h"
#include "error_recovery.h"
#include "members.h"
#include "name_hash.h"
#include "scanner.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_section_items.h"

namespace {

// The type symbol the recording names: for an enumeration declared inside a type, the
// container's member named by the part of the declared name after its last dot.
Symbol* RecordedTypeSym(TypeRecord* container, Symbol* typeSym) {
    if (!container || !typeSym) return typeSym;
    const char* dot = std::strrchr(typeSym->name, '.');
    const char* name = dot ? dot + 1 : typeSym->name;
    Symbol* m = FindFieldByName(container, HashName(name), name);
    if (!m || m->kind != kSymType) InternalError("D", kDEnumContainerMember);
    return m;
}

}  // namespace

TypeRecord* ParseEnumType(TypeRecord* container, Symbol* typeSym, int scoped, std::uint8_t visibility,
                          Symbol* typeParams) {
    std::int64_t value = 0, low = 2147483647, high = -2147483647 - 1;
    std::int32_t count = 0;
    Symbol* first = nullptr;
    bool recording = !symtabState.enumTypeSym && !symtabState.enumLiterals;
    if (recording) symtabState.enumTypeSym = RecordedTypeSym(container, typeSym);

    // The private table that keeps scoped element names unique.
    Symbol* buckets[32] = {};
    std::unordered_set<std::string> elementKeys;
    std::string elementKey;
    bool otherElementNames = false;
    TypeRecord* result = nullptr;
    for (;;) {
        if (token.code == tLBracket) ParseCustomAttributes(nullptr);
        if (token.code != tIdent && !SkipTo(cIdent, cComma | cRParen | cSemicolon)) {
            result = errorType;
            break;
        }
        Symbol* element;
        if (scoped) {
            // ASCII names are found by their key: a walk of the buckets for each element grows
            // with the square of their number. Other names compare as the buckets do.
            bool ascii = AsciiNameKey(token.text, &elementKey);
            if (ascii && !otherElementNames) {
                if (!elementKeys.insert(elementKey).second) Error(kMsgIdentRedeclared, token.text);
            } else {
                for (Symbol* s = buckets[token.hash & 31]; s; s = s->hashNext)
                    if (s->hash == token.hash && NameCmp(s->name, token.text) == 0) {
                        Error(kMsgIdentRedeclared, token.text);
                        break;
                    }
                if (ascii) elementKeys.insert(elementKey);
                otherElementNames |= !ascii;
            }
            element = SymEnterEx(token.hash, token.text, kEnterNoBucket | kEnterDefEntry);
            element->hashNext = buckets[token.hash & 31];
            buckets[token.hash & 31] = element;
        } else {
            element = SymEnterEx(token.hash, token.text, kEnterCheckDup | kEnterDefEntry | kEnterDoc);
        }
        element->kind = kSymConst;
        element->flags = kEnumElementFlags;
        element->memberFlags = container ? visibility : 0;
        element->type = errorType;
        if (TypeRecord* around = container ? container : symtabState.contextType) SetContainerType(element, around);
        ApplyPendingAttributesEx(element, 1, nullptr);
        if (!first) {
            first = element;
            if (recording) symtabState.enumLiterals = first;
        }
        Scan();
        if (token.code == tEqual) {
            Scan();
            Node* n = ConstExprOfType(StdType(kStdInteger));
            value = static_cast<std::int32_t>(GetInt64Value(n));
        }
        element->value = static_cast<std::uint64_t>(static_cast<std::uint32_t>(value));
        FlushAttributes();
        if (value < low) low = value;
        if (value > high) high = value;
        ++count;
        if (token.code == tComma) {
            Scan();
            ++value;
            continue;
        }
        if (token.code == tRParen) {
            Scan();
            break;
        }
        if (!SkipTo(cComma | cRParen, cIdent | cSemicolon) && token.code != tIdent) {
            result = errorType;
            break;
        }
        if (token.code == tComma) {
            Scan();
            ++value;
        } else if (token.code == tRParen) {
            Scan();
            break;
        }
    }
    // Scoped elements were chained through hashNext only in the private table.
    if (scoped) {
        Symbol* s = first;
        for (std::int32_t i = 0; i < count && s; ++i, s = s->next) s->hashNext = nullptr;
    }
    if (!result) {
        result = NewEnumType(typeSym, count, low, high, first);
        if (scoped) result->ord.enumFlags |= 1;
        result->outerType = symtabState.contextType;
        if (typeParams) result->gen.typeParams = typeParams;
        EnterTypeSectionItem(result, nullptr, scannerState.line, 0);
    }
    if (recording) {
        symtabState.enumTypeSym = nullptr;
        symtabState.enumLiterals = nullptr;
    }
    return result;
}
