// Constant sections: true constants, typed constants and class constants, each name entered
// once its value or type is known, hint directives after it.

#include "constant_sections.h"

#include <string>
#include <vector>

#include "attributes.h"
#include "constant_entries.h"
#include "constant_expressions.h"
#include "constant_symbols.h"
#include "declaration_messages.h"
#include "declaration_types.h"
#include "diagnostics.h"
#include "display_names.h"
#include "error_recovery.h"
#include "generic_instances.h"
#include "hint_directives.h"
#include "members.h"
#include "options.h"
#include "scanner.h"
#include "scanner_messages.h"
#include "scanner_state.h"
#include "section_services.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_declarations.h"
#include "type_records.h"
#include "message_ids.h"

namespace {

// Type flag of an enclosing type that declares nested names.
constexpr std::uint16_t kConstTypeHasNestedDeclarations = 0x02;
constexpr std::uint8_t kConstClassVarFlags = 3;

struct Constant {
    std::string name;
    std::uint8_t hash = 0;
    std::int32_t line = 0;
    Symbol* sym = nullptr;     // the constant, or the storage of a class typed constant
    Symbol* member = nullptr;  // in a nested section: the enclosing type's member
};

void ConstExpectedIdentifier() {
    char found[kTokStrSize];
    Error(kMsgExpectedFound, MsgText(kTextIdentifier), CurTokStr(found));
}

// Without an initialiser parser the value is passed over up to the ";" that ends it.
void SkipInitializer() {
    int depth = 0;
    while (!(classTab[token.code] & cAlwaysStop)) {
        if (token.code == tLParen || token.code == tLBracket) ++depth;
        if ((token.code == tRParen || token.code == tRBracket) && depth > 0) --depth;
        if (depth == 0 && (token.code == tSemicolon || (classTab[token.code] & cDeclStart))) return;
        Scan();
    }
}

TypeRecord* InstantiatedClosed(TypeRecord* type) {
    if (type->form == kFormInstantiated && !type->inst.resolved && !IsOpenGenericInstType(type))
        InstantiateGenericType(type);
    return type;
}

Symbol* GenericOwner(TypeRecord* enclosing) {
    if (enclosing && enclosing->typeSym) return enclosing->typeSym;
    return symtabState.curScope ? symtabState.curScope->owner : nullptr;
}

void TypedConstant(Constant& c, TypeRecord* enclosing, std::uint8_t visibility) {
    Scan();  // ":"
    std::uint8_t flags = compOptions.switches['J' - 'A'] ? kWriteableTypedConstFlags : kTypedConstFlags;
    if (enclosing) {
        c.member = FldEnterEx(enclosing, c.hash, c.name.c_str(), kFieldCheckDup | kFieldDoc);
        c.member->kind = kSymClassVar;
        c.member->flags = kConstClassVarFlags;
        c.member->memberFlags = static_cast<std::uint8_t>(visibility | kMemberClass);
        c.sym = NewClassStaticVarSym(enclosing, c.name.c_str(), StdType(kStdInteger), c.member->memberFlags, flags);
        c.sym->kind = kSymTypedConst;
        c.member->value = reinterpret_cast<std::uintptr_t>(c.sym);
    } else {
        c.sym = SymEnterEx(c.hash, c.name.c_str(), kEnterCheckDup | kEnterDefEntry | kEnterDoc);
        c.sym->kind = kSymTypedConst;
        c.sym->memberFlags = visibility;
        c.sym->type = StdType(kStdInteger);
        if (symtabState.contextType) SetContainerType(c.sym, symtabState.contextType);
    }
    if (decLevel > 0 && symtabState.curScope) SetOuterProcSym(c.sym, symtabState.curScope->owner);
    c.sym->flags = flags;

    TypeRecord* type = ParseNestedType(0, 0);
    if (type != errorType && IsIncompleteTypeForDecl(type)) {
        ErrorWithType(kMsgTypeIncomplete, type);
        type = errorType;
    }
    CheckValidDeclType(&type);
    type = InstantiatedClosed(type);
    // A routine-holding constant is never writeable.
    if (HoldsRoutine(type)) c.sym->flags = kRoutineTypedConstFlags;
    c.sym->type = type;
    if (c.member) c.member->type = type;

    if (token.code == tEqual)
        Scan();
    else
        Expected(tEqual);
    if (sectionServices.appendUnitRoutine) sectionServices.appendUnitRoutine(c.sym);
    if (sectionServices.initialize)
        sectionServices.initialize(GenericOwner(enclosing), c.member, c.sym, c.line);
    else
        SkipInitializer();
    // The symbol keeps the type as written, whatever the initialiser made of it.
    c.sym->type = type;
}

void TrueConstant(Constant& c, TypeRecord* enclosing, std::uint8_t visibility) {
    if (token.code == tEqual)
        Scan();
    else
        Expected(tEqual);
    // Inside generic code the value may depend on the type parameters (SizeOf(T)): the expression
    // parser reads it and keeps what would be constant for every type argument.
    Node* value = InGenericParsePath() ? analyser::GenericConstExprOfType(nullptr) : SectionConstExpr();
    if (enclosing) {
        c.sym = FldEnterEx(enclosing, c.hash, c.name.c_str(), kFieldCheckDup | kFieldDoc);
        c.sym->memberFlags = static_cast<std::uint8_t>(visibility | kMemberClass);
        enclosing->st.typeFlags |= kConstTypeHasNestedDeclarations;
    } else {
        std::int32_t line = scannerState.line;
        scannerState.line = c.line;
        c.sym = SymEnterEx(c.hash, c.name.c_str(), kEnterCheckDup | kEnterDefEntry | kEnterDoc);
        scannerState.line = line;
    }
    c.sym->kind = kSymConst;
    c.sym->flags = kTrueConstFlags;
    // Inside generic code the value may depend on the type parameters: it is kept for each
    // instance to evaluate.
    if (InGenericParsePath()) {
        // The recording names the type parameters through their owner type, which the method
        // declarations set later: a type still being declared owns its unowned parameters for
        // the recording only.
        std::vector<TypeRecord*> lent;
        if (enclosing && enclosing->typeSym && possibleGenericType[enclosing->form])
            for (Symbol* p = enclosing->gen.typeParams; p; p = p->next)
                if (p->type && p->type->form == kFormTypeParam && !p->type->param.owner) {
                    p->type->param.owner = enclosing;
                    lent.push_back(p->type);
                }
        SetGenericConstExpr(GenericOwner(enclosing), c.sym, value);
        for (TypeRecord* param : lent) param->param.owner = nullptr;
    } else
        SetSymToConst(c.sym, value);
}

// The hints after a class typed constant belong to its member too.
void CopyHintsToMember(const Constant& c, std::uint32_t hints) {
    if (!c.member || !hints) return;
    if (hints & kHintDeprecated) TagObsolete(c.member, GetSymMessage(c.sym), 0);
    SetSymFlagsEx(c.member, hints & ~kHintDeprecated);
}

void ConstDeclaration(TypeRecord* enclosing, std::uint8_t visibility) {
    Constant c;
    c.name = token.text;
    c.hash = token.hash;
    c.line = scannerState.line;
    Scan();
    if (token.code == tColon)
        TypedConstant(c, enclosing, visibility);
    else
        TrueConstant(c, enclosing, visibility);
    ApplySectionAttributes(c.sym);
    if (token.code != tSemicolon) CopyHintsToMember(c, ParseConstAttributes(c.sym));
    if (token.code == tSemicolon)
        Scan();
    else if (Skip(tSemicolon, cSemicolon | cDeclStart) & cSemicolon)
        Scan();
}

}  // namespace

void ConstSection(TypeRecord* enclosing, std::uint8_t visibility) {
    if (token.code != tIdent && token.code != tLBracket) ConstExpectedIdentifier();
    while (token.code == tIdent || token.code == tLBracket) {
        if (token.code == tLBracket) {
            SectionAttributes();
            if (token.code != tIdent) {
                ConstExpectedIdentifier();
                return;
            }
        }
        if (enclosing && AtVisibilityWord()) return;
        ConstDeclaration(enclosing, visibility);
    }
}
