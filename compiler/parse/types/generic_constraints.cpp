// Type parameter lists of generic types and methods: names in groups, the constraints of each
// group and their checks, and the parameters in force for types declared inside generic code.

#include "generic_constraints.h"

#include "display_names.h"

#include "block_services.h"
#include "custom_attributes.h"
#include "declaration_messages.h"
#include "declaration_types.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "expression_services.h"
#include "method_lists.h"
#include "name_hash.h"
#include "scanner.h"
#include "section_services.h"
#include "symbol.h"
#include "symbol_table.h"
#include "token_codes.h"
#include "type_identifiers.h"
#include "type_records.h"

namespace {

enum : std::int32_t {
    kMsgClassAndRecordConstraint = ErrId(589),    // E2507
    kMsgContainerParamConflict = ErrId(591),      // H2509
    kMsgInvalidConstraint = ErrId(592),           // E2510
    kMsgConflictingConstraint = ErrId(598),       // E2516
    kMsgClassTypeWithClassOrRecord = ErrId(634),  // E2552
    kMsgSecondClassTypeConstraint = ErrId(635),   // E2553
    kMsgRepeatedConstraint = ErrId(685),          // E2603
};

bool SameName(std::uint8_t hashA, const char* a, std::uint8_t hashB, const char* b) {
    return hashA == hashB && NameCmp(a, b) == 0;
}

Symbol* FindParam(Symbol* list, std::uint8_t hash, const char* name) {
    for (Symbol* p = list; p; p = p->next)
        if (SameName(p->hash, p->name, hash, name)) return p;
    return nullptr;
}

// The parameters of the types declared around this point and of their owners.
bool ConflictsWithContainer(std::uint8_t hash, const char* name) {
    for (const TypeRecord* t = symtabState.contextType; t; t = t->outerType)
        if (possibleGenericType[t->form] && t->form != kFormInstantiated && FindParam(t->gen.typeParams, hash, name))
            return true;
    return false;
}

struct Group {
    Symbol* first = nullptr;  // the group's first parameter; the group runs to the end of the list
    std::uint32_t flags = 0;
    bool classType = false;
    TypeList* constraints = nullptr;
    TypeList** tail = &constraints;
};

void AddFlags(Group& g) {
    for (Symbol* p = g.first; p; p = p->next) p->type->param.flags |= g.flags;
}

bool InGroup(const Group& g, const TypeRecord* t) {
    for (Symbol* p = g.first; p; p = p->next)
        if (p->type == t) return true;
    return false;
}

void TypeConstraint(Group& g, Symbol* list) {
    AddFlags(g);
    Symbol* saved = symtabState.typeParams;
    symtabState.typeParams = list;
    Symbol* sym = nullptr;
    TypeRecord* t = TypeIdentifier(&sym);
    symtabState.typeParams = saved;
    if (t == errorType) return;
    bool incompleteClass = t->form == kFormClass && (t->st.typeFlags & kTypeIncomplete) && !t->st.ancestor;
    if (InGroup(g, t) || (!CheckValidConstraint(t) && !incompleteClass)) {
        Error(kMsgInvalidConstraint, TypeSymbolName(t));
        return;
    }
    if (t->form != kFormInterface && t->form != kFormTypeParam) {
        if (g.flags & (kConstraintClass | kConstraintRecord)) Error(kMsgClassTypeWithClassOrRecord);
        if (g.classType) {
            Error(kMsgSecondClassTypeConstraint);
            return;
        }
        g.classType = true;
    }
    *g.tail = NewTypeList(t);
    g.tail = &(*g.tail)->next;
}

void Constraints(Group& g, Symbol* list) {
    for (;;) {
        Scan();  // ":" or ","
        switch (token.code) {
            case tConstructor:
                if (g.flags & kConstraintConstructor)
                    Error(kMsgRepeatedConstraint, "constructor");
                else if (g.flags & kConstraintRecord)
                    Error(kMsgConflictingConstraint, "constructor");
                g.flags |= kConstraintConstructor;
                Scan();
                break;
            case tClass:
                if (g.flags & kConstraintClass)
                    Error(kMsgRepeatedConstraint, "class");
                else if (g.flags & kConstraintRecord)
                    Error(kMsgClassAndRecordConstraint);
                else if (g.classType)
                    Error(kMsgClassTypeWithClassOrRecord);
                g.flags |= kConstraintClass;
                Scan();
                break;
            case tRecord:
                if (g.flags & kConstraintRecord)
                    Error(kMsgRepeatedConstraint, "record");
                else if (g.flags & kConstraintClass)
                    Error(kMsgClassAndRecordConstraint);
                else if (g.flags & kConstraintConstructor)
                    Error(kMsgConflictingConstraint, "record");
                else if (g.classType)
                    Error(kMsgClassTypeWithClassOrRecord);
                g.flags |= kConstraintRecord;
                Scan();
                break;
            case tIdent: TypeConstraint(g, list); break;
            default: Expected(tIdent); break;
        }
        if (token.code != tComma) break;
    }
    AddFlags(g);
    for (Symbol* p = g.first; p; p = p->next) p->type->param.constraints = g.constraints;
}

Symbol* NewParam(std::uint16_t position) {
    Symbol* p = NewSymbol(kSymType, nullptr, token.text);
    p->hash = token.hash;
    p->level = decLevel;
    p->memberNo = position;
    p->type = NewGenericParamType(p, nullptr, nullptr);
    if (symtabServices.setSymDoc) symtabServices.setSymDoc(p);
    return p;
}

Symbol* ParseList(std::uint8_t hash, const char* declaredName, int constraintsAllowed) {
    Symbol* first = nullptr;
    Symbol** tail = &first;
    std::uint16_t position = 0;
    for (;;) {
        Group g;
        for (;;) {
            if (token.code == tLBracket && sectionServices.parseCustomAttributes)
                sectionServices.parseCustomAttributes();
            if (token.code != tIdent) {
                Expected(tIdent);
                break;
            }
            if ((declaredName && SameName(token.hash, token.text, hash, declaredName)) ||
                FindParam(first, token.hash, token.text))
                Error(kMsgIdentRedeclared, token.text);
            else if (ConflictsWithContainer(token.hash, token.text))
                Hint(kMsgContainerParamConflict, token.text);
            Symbol* p = NewParam(position++);
            if (sectionServices.attachPendingAttributes) sectionServices.attachPendingAttributes(p, 0);
            *tail = p;
            tail = &p->next;
            if (!g.first) g.first = p;
            Scan();
            if (token.code != tComma) break;
            Scan();
        }
        if (token.code == tColon && constraintsAllowed && g.first) Constraints(g, first);
        // The attributes of the group's parameters are checked once their constraints are known.
        if (sectionServices.verifyAttributes)
            for (Symbol* p = g.first; p; p = p->next) sectionServices.verifyAttributes(p);
        if (token.code == tGreater) return first;
        if (token.code != tSemicolon) {
            Expected(tGreater);
            while (token.code != tGreater && token.code != tEndOfFile && token.code != tSemicolon) Scan();
            if (token.code != tSemicolon) return nullptr;
        }
        Scan();
    }
}

Symbol* BlockTypeParams() {
    Scan();  // "<"
    Symbol* list = ParseTypeParamList(0, nullptr, 1);
    if (token.code == tGreater)
        Scan();
    else
        Expected(tGreater);
    return list;
}

std::uint32_t ConstraintFlags(TypeRecord* t) { return t && t->form == kFormTypeParam ? t->param.flags : 0; }

}  // namespace

Symbol* ParseTypeParamList(std::uint8_t hash, const char* declaredName, int constraintsAllowed) {
    CustomAttribute* pending = PushCustomAttributes();
    Symbol* list = ParseList(hash, declaredName, constraintsAllowed);
    PopCustomAttributes(pending);
    return list;
}

int CheckValidConstraint(TypeRecord* type) {
    if (type && type->form == kFormInstantiated && type->gen.genericType) type = type->gen.genericType;
    if (!type) return 0;
    switch (type->form) {
        case kFormClass:
            if (type->st.cls.classFlags & kClassFlagSealed) return 0;
            return (type->st.typeFlags & kTypeIncomplete) || type->st.ancestor ? 1 : 0;
        case kFormInterface:
        case kFormTypeParam: return 1;
        case kFormObject: return type->st.cls.classFlags & kClassFlagSealed ? 0 : 1;
        default: return 0;
    }
}

void InstallTypeParameterLists() {
    sectionServices.parseTypeParams = ParseTypeParamList;
    blockServices.parseTypeParams = BlockTypeParams;
    expressionServices.constraintFlags = ConstraintFlags;
}
