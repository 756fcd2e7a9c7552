// Var and threadvar sections: the variables of each declaration entered in the current scope,
// hidden from their own type, initialised variables made typed constants and absolute
// variables placed over the variable they name.

#include "variable_sections.h"

#include <cstdint>

#include "constant_expressions.h"
#include "attributes.h"
#include "declaration_messages.h"
#include "declaration_types.h"
#include "diagnostics.h"
#include "display_names.h"
#include "directive_words.h"
#include "error_recovery.h"
#include "expression_services.h"
#include "forward_lists.h"
#include "generic_instances.h"
#include "host_callbacks.h"
#include "hint_directives.h"
#include "scanner.h"
#include "scanner_state.h"
#include "section_services.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "type_declarations.h"
#include "type_records.h"
#include "type_section_items.h"
#include "unit.h"
#include "used_type_attributes.h"
#include "table_name_filters.h"

VariableSectionServices variableSectionServices;

namespace {

enum : std::int32_t {
    kMsgVariableNameExpected = ErrId(170),     // E2088
    kMsgSegmentOffsetPairs = ErrId(173),       // E2091
    kMsgThreadVarAbsolute = ErrId(272),        // E2190
    kMsgThreadVarInitialized = ErrId(276),     // E2194
    kMsgLocalVarInitialized = ErrId(277),      // E2195
    kMsgMultipleVarsInitialized = ErrId(278),  // E2196
};

// Named warning UNSAFE_CODE (x1047).
constexpr int kWarnUnsafeCode = 47;

constexpr std::uint8_t kVariableFlags = 3;
// Variables holding routines (procedural types and method references) carry no 0x01 bit.
constexpr std::uint8_t kRoutineVariableFlags = 2;

// The bucket a symbol of the current level lives in (mirrors UnlinkSymbolFromHashTab).
Symbol** BucketOf(const Symbol* sym) {
    if (sym->level != 0) return symtabState.scopeTables ? &symtabState.scopeTables->buckets[sym->hash & 31] : nullptr;
    return symtabState.curUnit ? &symtabState.curUnit->symTab[sym->hash] : nullptr;
}

// The names of one declaration, out of sight while their type is parsed: a type naming one
// of them finds what it would have found without the declaration.
struct HiddenNames {
    Symbol* first = nullptr;
    Symbol** end = nullptr;

    void Hide(Symbol** start) {
        Scope* scope = symtabState.curScope;
        first = *start;
        if (!first) return;
        end = scope->symTail;
        *start = nullptr;
        scope->symTail = start;
        for (Symbol* s = first; s; s = s->next) UnlinkSymbolFromHashTab(s);
    }
    void Show() {
        if (!first) return;
        // Entered in order, each at the head of its bucket: the same order again.
        for (Symbol* s = first; s; s = s->next) {
            if (Symbol** bucket = BucketOf(s)) {
                s->hashNext = *bucket;
                *bucket = s;
                NoteTableEntry(bucket, s);
            }
        }
        Scope* scope = symtabState.curScope;
        *scope->symTail = first;
        scope->symTail = end;
    }
};

bool AtAbsolute() { return GetCurrentDirective() == kDirAbsolute; }

void DropExpression() { ConstExpr(); }

void Initialize(Symbol* first, std::uint8_t kind, bool several) {
    if (kind == kSymThreadVar)
        Error(kMsgThreadVarInitialized);
    else if (decLevel > 0)
        Error(kMsgLocalVarInitialized);
    else if (several)
        Error(kMsgMultipleVarsInitialized);
    first->kind = kSymTypedConst;
    if (variableSectionServices.initialize)
        variableSectionServices.initialize(first, first->type, symtabState.curScope->owner);
    else
        DropExpression();
    if (token.code != tSemicolon) ParseConstAttributes(first);
}

void MakeAbsolute(Symbol* first, std::uint8_t kind) {
    Warn(kWarnUnsafeCode, token.text);
    if (kind == kSymThreadVar) Error(kMsgThreadVarAbsolute);
    Scan();
    Symbol* target = variableSectionServices.absoluteTarget ? variableSectionServices.absoluteTarget() : nullptr;
    if (!variableSectionServices.absoluteTarget) DropExpression();
    first->kind = kSymAbsolute;
    if (target && target != first) {
        switch (target->kind) {
            case kSymVar:
            case kSymValParam: MakeVarAddressable(target); [[fallthrough]];
            case kSymVarParam:
            case kSymResult:
            case kSymTypedConst:
                first->flags = 0;
                first->memberFlags = 0;
                first->value = reinterpret_cast<std::uintptr_t>(target);
                break;
            case kSymAbsolute: first->value = target->value; break;
            default: target = nullptr; break;
        }
    } else {
        target = nullptr;
    }
    if (!target) Error(kMsgVariableNameExpected);
    if (token.code == tColon) {
        Error(kMsgSegmentOffsetPairs);
        Scan();
        if (variableSectionServices.absoluteTarget)
            variableSectionServices.absoluteTarget();
        else
            DropExpression();
    }
}

// A generic type stands for its instance over its own parameters; a closed instance is
// expanded now, as no type section's end will do it.
TypeRecord* DeclaredInstance(TypeRecord* type) {
    if (possibleGenericType[type->form] && type->gen.typeParams)
        return MakeGenericInstType(type, MakeGenericTypeArgsFromGenericParams(type->gen.typeParams), 0);
    if (type->form == kFormInstantiated && !type->inst.resolved && !IsOpenGenericInstType(type))
        InstantiateGenericType(type);
    return type;
}

// Storage of unit-level variables; typed constants have their data written by the
// initialiser and absolute variables take none.
void ReserveStorage(Symbol* first) {
    if (decLevel != 0 || tamblorFlag || !typeSectionServices.genLinkSym) return;
    for (Symbol* s = first; s; s = s->next) {
        std::int32_t section;
        if (s->kind == kSymVar)
            section = typeSectionServices.uninitializedDataSection;
        else if (s->kind == kSymThreadVar)
            section = typeSectionServices.threadLocalSection;
        else
            continue;
        TypeRecord* type = s->type;
        typeSectionServices.genLinkSym(s, section, type->align & 0x0F, type->size);
    }
}

void VariableDeclaration(std::uint8_t kind) {
    Scope* scope = symtabState.curScope;
    Symbol** start = scope->symTail;
    int count = 0;
    bool typed = false;
    for (;;) {
        if (token.code != tIdent) break;
        Symbol* s = SymEnterEx(token.hash, token.text, kEnterCheckDup | kEnterDefEntry | kEnterDoc);
        s->kind = kind;
        s->flags = kVariableFlags;
        s->memberFlags = 0;
        s->type = StdType(kStdInteger);
        s->value = static_cast<std::uint64_t>(scannerState.line);
        ++count;
        Scan();
        if (token.code == tComma) {
            // The attributes written before the list belong to every name of it.
            CopySectionAttributes(s);
            Scan();
            continue;
        }
        if (token.code == tColon) {
            ApplySectionAttributes(s);
            Scan();
            typed = true;
            break;
        }
        // Another name goes on with the list; without a ":" the names keep their placeholder type.
        SkipTo(cColon, cComma | cSemicolon | cIdent);
        if (token.code == tIdent) continue;
        if (token.code == tComma) {
            Scan();
            continue;
        }
        if (token.code == tColon) {
            Scan();
            typed = true;
        }
        break;
    }
    FlushSectionAttributes();
    if (!count || !typed) return;

    HiddenNames hidden;
    hidden.Hide(start);
    TypeRecord* type = ParseNestedType(0, 0);
    hidden.Show();
    if (type != errorType && IsIncompleteTypeForDecl(type)) {
        ErrorWithType(kMsgTypeIncomplete, type);
        type = errorType;
    }
    CheckValidDeclType(&type);
    type = DeclaredInstance(type);

    Symbol* first = hidden.first;
    std::uint32_t hints = ParseDeclaratorAttributes(first);
    std::uint8_t flags = HoldsRoutine(type) ? kRoutineVariableFlags : kVariableFlags;
    for (Symbol* s = first; s; s = s->next) {
        if (s->kind != kind) continue;
        s->type = type;
        s->flags = flags;
        if (s != first && hints) {
            // TagObsolete sets the deprecated bit itself and would report it as given twice.
            if (hints & kHintDeprecated) TagObsolete(s, GetSymMessage(first), 0);
            SetSymFlagsEx(s, hints & ~kHintDeprecated);
        }
        VerifySectionAttributes(s);
        AttachHelperUsedAttr(s, type);
        AttachFragmentUsedAttr(s, type);
    }

    if (token.code == tEqual) {
        Scan();
        Initialize(first, kind, count > 1);
    } else if (AtAbsolute()) {
        MakeAbsolute(first, kind);
    }
    ReserveStorage(first);
}

}  // namespace

void VarSection(std::uint8_t kind) {
    for (;;) {
        if (token.code == tLBracket) SectionAttributes();
        if (token.code != tIdent) break;
        VariableDeclaration(kind);
        if (token.code == tSemicolon)
            Scan();
        else if (SkipTo(cSemicolon, cIdent | cDeclStart) && token.code == tSemicolon)
            Scan();
    }
    if (decLevel == 0) FlushPendingGenSym();
}
