// Routine declarations: headings matched with what was declared before, overloads, directives
// and bodies; the standard routines declared from their built-in texts.

#include "routine_declarations.h"

#include "generic_parameters_in_force.h"

#include <cstdint>
#include <string>

#include "attributes.h"
#include "block_services.h"
#include "code_insight.h"
#include "declaration_blocks.h"
#include "declaration_messages.h"
#include "diagnostics.h"
#include "directive_words.h"
#include "display_names.h"
#include "error_recovery.h"
#include "formal_parameters.h"
#include "forward_lists.h"
#include "memory.h"
#include "method_lists.h"
#include "members.h"
#include "name_hash.h"
#include "nesting_depth.h"
#include "options.h"
#include "overload_sets.h"
#include "routine_blocks.h"
#include "routine_directives.h"
#include "routine_flags.h"
#include "scanner.h"
#include "self_and_result.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "message_ids.h"

namespace {

// Parses a routine heading, decides which symbol it stands for, and then parses its directives and
// body. ProcDecl fills a Heading and sends it down one of three paths: a new name, a method of a
// structured type, or a name already declared at this level. A path that fails leaves Heading::sym
// null, and Complete then puts in a generated routine so that parsing can go on. Complete reads
// directives before RoutineBody runs, because they decide whether a body follows. The method
// context in symtabState is saved on entry and restored at the end, since headings and bodies
// change it.
enum : std::int32_t {
    kMsgRecordObjectOrClassRequired = ErrId(100),  // E2018
    kMsgAbstractDefinition = ErrId(218),           // E2136
    kMsgMustBeMarkedOverload = ErrId(336),         // E2254
    kMsgTypeParamsOnMethod = ErrId(610),           // E2528
    kMsgTypeParamsOnOperator = ErrId(611),         // E2529
    kMsgTypeParamsOnGlobal = ErrId(612),           // E2530
    kMsgLocalInGeneric = ErrId(652),               // E2570
};

// Extended flag of a forward declared without overload whose implementation has it.
constexpr std::uint32_t kSymExOverloadAdded = 0x200000;

// Member-list flag and visibility of nested routines.
constexpr std::uint8_t kNestedRoutineFlags = 0x80;
constexpr std::uint8_t kNestedRoutineMemberFlags = 8;

// Indexed by directive code minus kDirOperatorFirst, so the order has to follow the directive
// codes. The assertion below checks the number of entries but not their order.
constexpr const char* kOperatorMembers[] = {
    "&op_Explicit",
    "&op_Implicit",
    "&op_Addition",
    "&op_Subtraction",
    "&op_Multiply",
    "&op_Division",
    "&op_Modulus",
    "&op_LogicalAnd",
    "&op_LogicalOr",
    "&op_ExclusiveOr",
    "&op_LeftShift",
    "&op_RightShift",
    "&op_BitwiseAnd",
    "&op_BitwiseOr",
    "&op_Equality",
    "&op_GreaterThan",
    "&op_LessThan",
    "&op_Inequality",
    "&op_GreaterThanOrEqual",
    "&op_LessThanOrEqual",
    "&op_Increment",
    "&op_Decrement",
    "&op_UnaryNegation",
    "&op_UnaryPlus",
    "&op_LogicalNot",
    "&op_BitwiseXOR",
    "&op_OnesComplement",
    "&op_Trunc",
    "&op_Round",
    "&op_IntDivide",
    "&op_True",
    "&op_False",
    "&op_Include",
    "&op_Exclude",
    "&op_In",
};
static_assert(sizeof kOperatorMembers / sizeof kOperatorMembers[0] == kDirOperatorIn - kDirOperatorFirst + 1);

bool RefInfoOn() { return compOptions.switches['Y' - 'A'] != 0; }

// Reference information is recorded only under the Y switch, which is entry 24 of the switch
// table.
void GenDefEntry(Symbol* sym) {
    if (RefInfoOn() && symtabServices.genDefEntry) symtabServices.genDefEntry(sym, 0, 0);
}

// The method context a heading may change: saved on entry, restored on exit.
struct MethodContext {
    Symbol* curMethod;
    TypeRecord* bodyType;
    TypeRecord* contextType;
    Symbol* selfParam;

    static MethodContext Save() {
        return {symtabState.curMethod, symtabState.bodyType, symtabState.contextType, symtabState.selfParam};
    }
    void Restore() const {
        symtabState.curMethod = curMethod;
        symtabState.bodyType = bodyType;
        symtabState.contextType = contextType;
        symtabState.selfParam = selfParam;
    }
};

void DropDeclPendingAttributes() { TakePendingAttributes(); }

// The pending list is taken even when there is no target or no hook, so that it cannot attach
// itself to the next declaration.
void ApplyPendingAttributes(Symbol* target, std::uint32_t* flags) {
    void* list = TakePendingAttributes();
    if (list && target && blockServices.applyCustomAttributes) blockServices.applyCustomAttributes(target, list, flags);
}

bool DeclHasTypeParams(const TypeRecord* t) {
    return t && (possibleGenericType[t->form] || t->form == kFormProcedure) && t->gen.typeParams;
}

std::int32_t CountTypeParams(const Symbol* params) {
    std::int32_t n = 0;
    for (const Symbol* p = params; p; p = p->next) ++n;
    return n;
}

// The type parameters of a type without those of the generic types enclosing it.
Symbol* OwnTypeParams(const TypeRecord* type) {
    // A nested type's list begins with the parameters of the types around it. With a list T, U
    // inside a type that has just T, skip is 1 and the result starts at U; when nothing is left
    // the result is null.
    Symbol* params = DeclHasTypeParams(type) ? type->gen.typeParams : nullptr;
    std::int32_t skip = 0;
    for (const TypeRecord* outer = type ? type->outerType : nullptr; outer; outer = outer->outerType)
        if (DeclHasTypeParams(outer)) skip += CountTypeParams(outer->gen.typeParams);
    while (params && skip-- > 0) params = params->next;
    return params;
}

// Unconstrained type parameters named between "<" and ">", while the generics parser is not
// installed.
Symbol* ParsePlainTypeParams() {
    Scan();
    Symbol* first = nullptr;
    Symbol** tail = &first;
    while (token.code == tIdent) {
        // The type record and its symbol point at each other. The symbol is linked through tail,
        // which keeps the parameters in source order, as the comparison with a declaration needs.
        TypeRecord* t = NewGenericParamRecord();
        t->form = kFormTypeParam;
        Symbol* p = NewSymbol(kSymType, t, token.text);
        p->hash = token.hash;
        p->level = decLevel;
        t->typeSym = p;
        *tail = p;
        tail = &p->next;
        Scan();
        // A comma or a semicolon carries the list on; any other token ends it and must be ">", or
        // an error is reported and the names read so far are returned.
        if (token.code != tComma && token.code != tSemicolon) break;
        Scan();
    }
    if (token.code == tGreater)
        Scan();
    else
        Expected(tGreater);
    return first;
}

}  // namespace

Symbol* ParseTypeParams() {
    return blockServices.parseTypeParams ? blockServices.parseTypeParams() : ParsePlainTypeParams();
}

namespace {

// Generic names are stored with their parameter count: "Sort" with two parameters becomes
// "Sort`2". With none the name stays as it is, so generic and plain routines of one name are
// looked up separately.
void AppendArity(std::string& name, const Symbol* params) {
    if (std::int32_t n = CountTypeParams(params)) {
        name += '`';
        name += std::to_string(n);
    }
}

std::uint8_t Hash(const std::string& name) { return HashName(name.c_str()); }

bool IsStructuredOwner(const TypeRecord* t) {
    return t && (t->form == kFormClass || t->form == kFormRecord || t->form == kFormObject || t->form == kFormHelper);
}

// A range test, which relies on the method kinds lying next to each other from kSymMethod to
// kSymDestructor.
bool IsDeclMethodKind(std::uint8_t kind) { return kind >= kSymMethod && kind <= kSymDestructor; }

bool AnyEnclosingRoutineHasTypeParams() {
    for (Scope* s = symtabState.curScope; s; s = s->outer)
        if (s->owner && s->owner->kind != kSymUnit && DeclHasTypeParams(s->owner->type)) return true;
    return false;
}

// Tries the type of the body being parsed first, then the current method's container and the types
// around that, so a plain type nested in a generic one also counts. A method without a container
// type falls back on its routine type's outerType.
bool InGenericMethodContext() {
    if (DeclHasTypeParams(symtabState.bodyType)) return true;
    if (Symbol* m = symtabState.curMethod) {
        TypeRecord* owner = GetContainerType(m);
        if (!owner && m->type && m->type->form == kFormProcedure) owner = m->type->outerType;
        for (TypeRecord* t = owner; t; t = t->outerType)
            if (DeclHasTypeParams(t)) return true;
    }
    return false;
}

Symbol* EnclosingRoutine() {
    for (Scope* s = symtabState.curScope; s; s = s->outer)
        if (s->owner && s->owner->kind != kSymUnit) return s->owner;
    return nullptr;
}

// Does nothing at level 0; a nested routine is linked to the innermost enclosing routine, found by
// walking the scopes outward past unit owners.
void MarkNested(Symbol* sym) {
    if (decLevel <= 0) return;
    sym->flags |= kNestedRoutineFlags;
    sym->memberFlags = kNestedRoutineMemberFlags;
    SetOuterProcSym(sym, EnclosingRoutine());
}

// The cache of suppressed messages is cleared before, so that this message is not swallowed, and
// after, so that it does not swallow one that follows. The scanner's own line is not touched.
void ReportAtLine(std::int32_t line, std::int32_t id, const char* name) {
    ClearMultipleMessageSupressionCache();
    std::int32_t saved = msgLineNum;
    msgLineNum = line;
    Error(id, name);
    msgLineNum = saved;
    ClearMultipleMessageSupressionCache();
}

bool SameParameters(TypeRecord* declared, TypeRecord* implemented) {
    return MatchingParLists(declared, implemented) && MatchingParNames(declared, implemented) &&
           MatchingDefaults(declared, implemented);
}

// What one heading found out; filled by the lookup steps, used by completion and the body.
struct Heading {
    // Starts as the caller's kind but may change: errors reduce it to kSymProc, and a plain
    // routine found to be a method becomes kSymMethod.
    std::uint8_t kind;
    int inInterface;
    std::uint32_t flags;
    int form;
    std::string name;
    // While a qualified name is read these belong to the part just parsed and are replaced at each
    // dot; at the end they are the routine's own.
    Symbol* typeParams = nullptr;
    std::int32_t line = 0;

    Symbol* sym = nullptr;  // the routine being declared, none after an error
    TypeRecord* routineType = nullptr;
    Symbol* member = nullptr;         // a method implementation's declared member
    TypeRecord* ownerType = nullptr;  // and its type
    // Remembered until the directives have been read, since only then is it known whether the
    // heading says overload. The next field waits for the same reason.
    bool addedOverload = false;
    bool forwardWithoutOverload = false;
    // Keeps ProcDecl and NewRoutine from both reporting the same type parameters.
    bool typeParamsReported = false;
};

TypeRecord* ParseParameters(Heading& h, Symbol* routine) {
    TypeRecord* t = FormalParList(h.flags, routine);
    if (h.typeParams) t->gen.typeParams = h.typeParams;
    return t;
}

// A heading whose name names nothing at this level.
void NewRoutine(Heading& h) {
    // A constructor, destructor or class routine must name a member of a type, so an unknown plain
    // name is an error. It is then treated as an ordinary procedure and still entered, so that its
    // body can be parsed.
    if (h.kind != kSymProc || (h.flags & kProcFlagClassMethod)) {
        if (h.typeParams)
            UndeclaredGenericIdentError(h.name.c_str(), CountTypeParams(h.typeParams));
        else
            Error(kMsgUndeclaredIdent, h.name.c_str());
        h.kind = kSymProc;
    }
    Symbol* sym = ProcEnter(Hash(h.name), h.name.c_str(), 0);
    // Kind 0 marks a symbol whose declaration is not finished. RoutineBody depends on it to tell a
    // new interface routine from a repeated one.
    sym->kind = 0;
    if (symtabServices.setSymDoc) symtabServices.setSymDoc(sym);
    if (decLevel > 0) {
        MarkNested(sym);
        if (!h.typeParamsReported && (h.typeParams || AnyEnclosingRoutineHasTypeParams())) {
            Error(kMsgTypeParamsOnMethod);
            h.typeParamsReported = true;
        }
    }
    // Attributes are applied while the symbol briefly looks like a finished routine; then the
    // unfinished mark comes back for RoutineBody.
    sym->kind = kSymProc;
    ApplyPendingAttributes(sym, &h.flags);
    sym->kind = 0;
    h.routineType = ParseParameters(h, sym);
    sym->type = h.routineType;
    h.sym = sym;
}

// The member a method implementation names, through nested types; none after an error.
Symbol* FindImplementedMember(Heading& h, Symbol* typeSym) {
    TypeRecord* type = typeSym->type;
    // One round per dot: for A.B.M the first round finds the nested type B and goes on with it as
    // the owner, and the second finds M. Returning null makes Complete use a generated routine.
    for (;;) {
        if (token.code != tDot) {
            Expected(tDot);
            SkipTo(0, cSemicolon | cColon | cIdent | cDeclStart);
            DropDeclPendingAttributes();
            return nullptr;
        }
        Scan();
        // IN is a reserved word and does not arrive as an identifier, so an operator heading has
        // to accept that token as a name.
        bool operatorIn = h.form == kHeadingOperator && token.code == tIn;
        if (token.code == tTamblorPoint) TamblorProcDecl(h.kind, h.flags, typeSym, h.name.c_str(), nullptr);
        if (token.code != tIdent && !operatorIn) {
            SkipTo(cIdent, cSemicolon | cDeclStart);
            return nullptr;
        }
        if (!IsStructuredOwner(type)) {
            Error(kMsgRecordObjectOrClassRequired);
            DropDeclPendingAttributes();
            return nullptr;
        }
        // Type parameters written after the owner's name must match those the owner adds itself,
        // without those of the types around it. They are then cleared, so that the next part
        // starts with none.
        if (h.typeParams && !MatchingTypeParams(h.typeParams, OwnTypeParams(type))) {
            ForwardMismatchError(kMsgDiffersFromPrevious, typeSym);
            return nullptr;
        }
        h.typeParams = nullptr;
        // Both the name and the directive code come from the current token and must be read before
        // Scan replaces it.
        std::string name = operatorIn ? "In" : token.text;
        int directive = operatorIn ? kDirOperatorIn : GetCurrentDirective();
        h.name = name;
        Scan();
        Symbol* member = FldLookupEx(type, Hash(name), name.c_str(), 0);
        Symbol* memberTypeParams = nullptr;
        if (token.code == tLess) {
            memberTypeParams = ParseTypeParams();
            // The plain name found nothing or a type, so the name with its count is tried: for
            // "TNode<T>" that is "TNode`1". This replaces the earlier result even when it finds
            // nothing.
            if (!member || member->kind == kSymType) {
                std::string generic = name;
                AppendArity(generic, memberTypeParams);
                member = FldLookupEx(type, Hash(generic), generic.c_str(), 0);
            }
        }
        bool nestedType = member && member->kind == kSymType;
        // These members are stored under special names: a class initializer Create is looked up as
        // "Create@", an operator through kOperatorMembers.
        if ((h.form == kHeadingClassInitializer || h.form == kHeadingOperator) && !h.inInterface) {
            std::string special;
            if (h.form == kHeadingClassInitializer) {
                special = name + "@";
            } else if (const char* op = OperatorMemberName(directive)) {
                special = op;
            }
            Symbol* found = special.empty() ? nullptr : FldLookupEx(type, Hash(special), special.c_str(), 0);
            if (!nestedType && !found) {
                if (h.form == kHeadingOperator && special.empty())
                    Error(kMsgInvalidOperator);
                else
                    Error(kMsgUndeclaredIdent, name.c_str());
                return nullptr;
            }
            // A nested type may share its name with the operator or initializer. A following dot
            // means that the type was meant; without a dot, the special member wins if there is
            // one.
            if (nestedType && (!found || token.code == tDot)) {
                typeSym = member;
                type = member->type;
                h.typeParams = memberTypeParams;
                continue;
            }
            if (memberTypeParams) Error(h.form == kHeadingOperator ? kMsgTypeParamsOnOperator : kMsgTypeParamsOnMethod);
            h.ownerType = type;
            return found;
        }
        if (!member) {
            if (memberTypeParams)
                UndeclaredGenericIdentError(name.c_str(), CountTypeParams(memberTypeParams));
            else
                Error(kMsgUndeclaredIdent, name.c_str());
            return nullptr;
        }
        if (nestedType) {
            typeSym = member;
            type = member->type;
            h.typeParams = memberTypeParams;
            continue;
        }
        if (!IsDeclMethodKind(member->kind)) {
            Error(kMsgDiffersFromPrevious, name.c_str());
            return nullptr;
        }
        h.typeParams = memberTypeParams;
        h.ownerType = type;
        return member;
    }
}

// T.M: the implementation of a method declared in T (or a type nested in it).
void MethodImplementation(Heading& h, Symbol* typeSym) {
    Symbol* member = FindImplementedMember(h, typeSym);
    if (h.kind == kSymProc) h.kind = kSymMethod;
    if (!member) return;
    TypeRecord* type = h.ownerType;
    TypeRecord* declared = member->type;
    OwnTypeParamsByTypes(type);
    // A heading without a parameter list may stand for a method that is not overloaded, and then
    // shares the declaration's type record. An overloaded method must go through the parameters,
    // since the name alone does not pick one.
    if (token.code == tSemicolon && !(declared->proc.routineFlags & kProcFlagOverload)) {
        h.routineType = declared;
        if (h.typeParams && !MatchingTypeParams(h.typeParams, declared->gen.typeParams)) {
            ForwardMismatchError(kMsgDiffersFromPrevious, member);
            return;
        }
    } else {
        // As in the declaration: the type's own parameters are found through the type, the
        // method's are in force.
        TypeRecord* savedDecl = symtabState.declType;
        Symbol* savedParams = symtabState.typeParams;
        // The declaring type and the parameters in force are changed just for the parsing of this
        // list and put back right after, so that later lookups do not see them.
        symtabState.declType = type;
        if (h.typeParams)
            symtabState.typeParams = MethodParamsInForce(type, h.typeParams);
        else if (type->gen.typeParams && declared->gen.typeParams == type->gen.typeParams)
            symtabState.typeParams = type->gen.typeParams;
        TypeRecord* t = ParseParameters(h, member);
        symtabState.declType = savedDecl;
        symtabState.typeParams = savedParams;
        if (h.typeParams) OwnTypeParamsByRoutine(h.typeParams, t);
        t->outerType = type;
        if (h.form != kHeadingOperator) {
            // A repeated list is shaped like the declaration's: the constructor or destructor
            // mark and the hidden flag after Self, so that the two compare parameter for
            // parameter and the body has its flag.
            if (h.kind == kSymConstructor) t->proc.routineFlags |= kProcFlagConstructor;
            if (h.kind == kSymDestructor) t->proc.routineFlags |= kProcFlagDestructor;
            AddHiddenCtorDtorParam(type, t, h.kind, t->proc.routineFlags);
            MakeSelf(type, t);
        }
        t->proc.routineFlags |= kProcFlagMethod;
        if (type->form == kFormHelper) t->proc.routineFlags |= kProcFlagInHelper;
        h.routineType = t;
        // The name led to some member of an overload set; the parsed parameters now pick the one
        // this heading implements.
        Symbol* match = FindMatchingMethod(member, t);
        if (!match) {
            ForwardMismatchError(kMsgDiffersFromPrevious, member);
            return;
        }
        // A repeated heading takes over the declaration's calling convention.
        t->proc.callConv = match->type->proc.callConv;
        if (!SameParameters(match->type, t) || !MatchingTypeParams(match->type->gen.typeParams, t->gen.typeParams)) {
            ForwardMismatchError(kMsgDiffersFromPrevious, match);
            return;
        }
        // The instances the heading made over its own repeated parameters were made for it alone.
        if (DeclHasTypeParams(match->type) && h.typeParams && blockServices.markTemporaryInstantiation)
            blockServices.markTemporaryInstantiation(t, h.typeParams);
        member = match;
        declared = member->type;
    }
    h.member = member;
    // A member keeps the address of its routine symbol in its integer value field. The body and
    // the definition entry belong to that routine, while the member remains the target of
    // attributes.
    auto* routine = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(member->value));
    if (!routine) {
        ForwardMismatchError(kMsgDiffersFromPrevious, member);
        return;
    }
    SetContainerType(routine, type);
    // XOR leaves a bit set where the two flag words differ, and the mask picks the one of
    // interest: a zero result means both are functions, or neither is.
    std::uint32_t implemented = h.routineType->proc.routineFlags | h.flags;
    bool sameFunction = ((implemented ^ declared->proc.routineFlags) & kProcFlagFunction) == 0;
    bool sameClass = ((implemented ^ declared->proc.routineFlags) & kProcFlagClassMethod) == 0;
    if (!sameFunction || !sameClass || h.kind != member->kind) {
        ForwardMismatchError(kMsgDiffersFromPrevious, member);
        return;
    }
    GenDefEntry(routine);
    if (declared->proc.routineFlags & kProcFlagAbstract) {
        Error(kMsgAbstractDefinition, routine->name);
        return;
    }
    // Set last, so each return above leaves it null and Complete falls back on a generated
    // routine.
    h.sym = routine;
}

// A name declared before at this level that is no type: a forward, an overload or an error.
void DeclaredRoutine(Heading& h, Symbol* found) {
    if (h.kind != kSymProc) {
        Error(kMsgDiffersFromPrevious, h.name.c_str());
        h.kind = kSymProc;
        DropDeclPendingAttributes();
    }
    // The name belongs to something that is no routine. The parameters are still parsed, which
    // gives the generated routine a type and leaves the scanner behind the heading.
    if (found->kind < kSymProc || found->kind > kSymStdProc) {
        Error(kMsgIdentRedeclared, h.name.c_str());
        DropDeclPendingAttributes();
        h.routineType = ParseParameters(h, found);
        return;
    }
    // The name alone may complete a forward that is not overloaded; it then keeps the forward's
    // type, parameters and result.
    bool bareForward = token.code == tSemicolon && found->kind == kSymForwardProc && found->type &&
                       found->type->form == kFormProcedure && !(found->type->proc.routineFlags & kProcFlagOverload);
    if (bareForward) {
        h.routineType = found->type;
        h.sym = found;
        return;
    }
    TypeRecord* t = ParseParameters(h, found);
    h.routineType = t;
    Symbol* match = FindMatchingMethod(found, t);
    // No routine of this name has these parameters, so the heading adds an overload. A missing
    // overload directive can be reported only by Complete, after the directives.
    if (!match) {
        Symbol* added = AddOverloadEx(found, t, kAddOverloadDefEntry);
        added->kind = 0;
        MarkNested(added);
        t->proc.routineFlags |= kProcFlagExtraOverload;
        h.addedOverload = true;
        h.sym = added;
        return;
    }
    // The match is not waiting for a body, so this heading would declare it a second time.
    if (match->kind != kSymForwardProc) {
        Error(kMsgIdentRedeclared, h.name.c_str());
        return;
    }
    TypeRecord* declared = match->type;
    t->proc.callConv = declared->proc.callConv;
    bool sameFunction = ((t->proc.routineFlags ^ declared->proc.routineFlags) & kProcFlagFunction) == 0;
    // A mismatch is reported, yet the forward is still used as the routine, so its body is parsed
    // and it does not stay open.
    if ((h.flags & kProcFlagClassMethod) || !sameFunction || !SameParameters(declared, t))
        Error(kMsgDiffersFromPrevious, h.name.c_str());
    GenDefEntry(match);
    h.forwardWithoutOverload = !(declared->proc.routineFlags & kProcFlagOverload);
    h.sym = match;
}

// A routine with a generated name stands in for a heading that matched nothing, so that the
// rest of the declaration is still parsed and checked.
void GeneratedRoutine(Heading& h) {
    char name[64];
    NextGeneratedSymName(name, sizeof name);
    Symbol* sym = ProcEnter(HashName(name), name, 0);
    sym->kind = 0;
    sym->extraFlags |= kSymExGenerated;
    // A path that failed late has already consumed the parameters and left their type here;
    // parsing them again would start behind the list.
    if (!h.routineType) {
        if (token.code == tLParen || token.code == tColon)
            h.routineType = ParseParameters(h, sym);
        else
            h.routineType = NewProcedureType();
    }
    sym->type = h.routineType;
    h.member = nullptr;
    h.sym = sym;
}

// Scope, parameters and Result of the body about to be parsed, then its declarations and
// statements.
void RoutineBody(Heading& h) {
    Symbol* sym = h.sym;
    // An interface heading has no body: a new symbol becomes a forward, remembered with its line,
    // and one that already has a kind is a redeclaration.
    if (h.inInterface) {
        if (sym->kind == 0) {
            sym->kind = kSymForwardProc;
            EnterForw(sym, h.line);
        } else {
            Error(kMsgIdentRedeclared, sym->name);
        }
        return;
    }
    if (sym->kind == kSymProc) Error(kMsgIdentRedeclared, sym->name);
    // Declaration levels are signed bytes: a body one level deeper than the last one they hold
    // cannot be told from an imported symbol.
    if (decLevel >= INT8_MAX) NestingTooDeep();
    sym->kind = kSymProc;
    // Both marks are taken before the block record and the scope are made, so that what this
    // routine allocates lies behind them and can be released at the end.
    std::int32_t heapMark = HZSize(heapZone);
    Scope* scopeMark = RetiredScopesMark();
    if (blockServices.verifyRoutineAttributes) blockServices.verifyRoutineAttributes(sym);
    ProcBlock* block = EnterProcBlock(decLevel + 1, scannerState.line);
    EnterScope();
    TypeRecord* type = sym->type;
    TypeRecord* owner = h.ownerType;
    bool isMethod = owner != nullptr;
    if (isMethod && owner->form == kFormHelper)
        SetupHelperMethodScope(h.kind, sym);
    else if (isMethod)
        SetupMethodScope(h.kind, sym);
    else
        SetupProcScope(h.kind, sym);
    // The type parameters were made with the heading; entering them into the new scope lets the
    // body find them by name.
    for (Symbol* p = type->gen.typeParams; p; p = p->next) SymReenter(p);
    EnterParamsAndResult(type);
    if (blockServices.reserveConstructorFrameSlots) blockServices.reserveConstructorFrameSlots();
    // Parameters of a generic routine, or of a method in a generic type, get no allocation here.
    bool generic = DeclHasTypeParams(type) || DeclHasTypeParams(owner);
    if (!generic && blockServices.allocParms) blockServices.allocParms(symtabState.curScope);
    if (block) {
        block->routine = sym;
        block->kind = h.kind;
    }
    Block(sym, nullptr, h.kind, 0);
    // Without a block record the scope is finished now. With one, the parse state is stored for
    // later generation, which must happen before ExitScope because it includes the current scope.
    if (!block) {
        UnlinkTempVars();
        if (blockServices.cleanFixedHelpersFromScope) blockServices.cleanFixedHelpersFromScope();
        FinalizeScopeSymList(sym);
        if (blockServices.appendUnitRoutine) blockServices.appendUnitRoutine(sym);
    } else {
        SwapProcBlockState(block, nullptr);
    }
    ExitScope();
    // Follows ExitScope because it looks at decLevel to decide whether the tree ends here.
    ProcBlock* left = LeaveProcBlock();
    if (isMethod) {
        symtabState.curMethod = nullptr;
        symtabState.bodyType = nullptr;
        symtabState.contextType = nullptr;
        symtabState.selfParam = nullptr;
    }
    if (decLevel == 0) {
        // The flush must come before the shrink: the block records lie in the heap zone above
        // heapMark. A nested routine releases nothing, since its record is needed until the
        // outermost routine is flushed.
        if (blockServices.flushProcBlockTree) blockServices.flushProcBlockTree(left);
        HZShrink(heapZone, heapMark);
        ExprReset();
        RecycleScopesSince(scopeMark);
    }
    if (token.code == tSemicolon)
        Scan();
    else
        Expected(tSemicolon);
    DropDeclPendingAttributes();
}

void Complete(Heading& h) {
    if (!h.sym) GeneratedRoutine(h);
    // Attributes of a method implementation go to the declared member, others to the routine
    // itself.
    Symbol* attributeTarget = h.member ? h.member : h.sym;
    if (token.code == tSemicolon)
        Scan();
    else
        Expected(tSemicolon);
    ApplyPendingAttributes(attributeTarget, &h.flags);
    bool noBody = false;
    // Directives such as forward leave nothing more to parse, so the result decides whether
    // RoutineBody is called below.
    if (token.code == tIdent || token.code == tInline) noBody = ParseDirectives(h.sym, h.routineType);
    if (h.forwardWithoutOverload && (h.routineType->proc.routineFlags & kProcFlagOverload))
        SetSymFlagsEx(h.sym, kSymExOverloadAdded);
    if (token.code == tLBracket) {
        ParsePendingAttributes();
        ApplyPendingAttributes(attributeTarget, &h.flags);
    }
    TypeRecord* t = h.sym->type;
    // Automatic inlining marks nested routines and level-0 routines that are not methods.
    if (compOptions.inlineMode == 2 &&
        (decLevel > 0 || !(t->proc.routineFlags & (kProcFlagMethod | kProcFlagClassMethod))))
        t->proc.routineFlags |= kProcFlagAutoInline;
    // By now the scanner may be several lines further on, so the error is placed on the heading's
    // line.
    if (h.addedOverload && !(h.routineType->proc.routineFlags & kProcFlagOverload))
        ReportAtLine(h.line, kMsgMustBeMarkedOverload, h.name.c_str());
    if (h.member && (h.routineType->proc.routineFlags & kProcFlagUnsafeResult) &&
        !(h.member->type->proc.routineFlags & kProcFlagUnsafeResult))
        ForwardMismatchError(kMsgDiffersFromPrevious, h.member);
    if (!noBody) RoutineBody(h);
}

}  // namespace

// Codes outside the operator range give null, which FindImplementedMember reports as an invalid
// operator.
const char* OperatorMemberName(int directiveCode) {
    if (directiveCode < kDirOperatorFirst || directiveCode > kDirOperatorIn) return nullptr;
    return kOperatorMembers[directiveCode - kDirOperatorFirst];
}

void ProcDecl(std::uint8_t kind, int inInterface, std::uint32_t flags, int form) {
    NestingLevel level;
    if (token.code == tTamblorPoint) TamblorProcDecl(kind, flags, nullptr, "", nullptr);
    // Returns before anything is saved or entered; a heading without a name declares nothing.
    if (token.code != tIdent && !SkipTo(cIdent, cDeclStart)) return;

    // Saved before the heading is looked up, because RoutineBody clears these fields after a
    // method and an enclosing method still needs its own.
    MethodContext context = MethodContext::Save();
    Heading h{kind, inInterface, flags, form, token.text};
    h.line = scannerState.line;
    Scan();
    if (token.code == tLess) {
        h.typeParams = ParseTypeParams();
        AppendArity(h.name, h.typeParams);
    }

    Symbol* found = SymLookupLevel(Hash(h.name), h.name.c_str());
    if (found && (found->extraFlags & kSymExGenerated)) found = nullptr;
    // An unknown plain name with type parameters is an error at each level, but the message
    // depends on the place. Inside a generic routine or type, even a local routine without type
    // parameters is reported.
    if (!found && h.kind == kSymProc) {
        if (decLevel == 0) {
            if (h.typeParams) Error(kMsgTypeParamsOnGlobal);
        } else if (InGenericMethodContext() || AnyEnclosingRoutineHasTypeParams()) {
            Error(kMsgLocalInGeneric);
            h.typeParamsReported = true;
        } else if (h.typeParams) {
            Error(kMsgTypeParamsOnMethod);
            h.typeParamsReported = true;
        }
        if (h.typeParams) {
            // The error is out, so the heading goes on as a plain routine: "Sort`1" becomes "Sort"
            // and is looked up again, which may find a forward of that name. The suffix is there
            // because a non-empty list had it appended.
            h.name.erase(h.name.rfind('`'));
            found = SymLookupLevel(Hash(h.name), h.name.c_str());
            if (found && (found->extraFlags & kSymExGenerated)) found = nullptr;
        }
    }

    if (!found)
        NewRoutine(h);
    else if (found->kind == kSymType && IsStructuredOwner(found->type))
        MethodImplementation(h, found);
    else
        DeclaredRoutine(h, found);
    Complete(h);
    context.Restore();
}

Symbol* StdProcDecl() {
    if (token.code == tLBracket) ParsePendingAttributes();
    std::uint32_t flags;
    if (token.code == tProcedure)
        flags = 0;
    else if (token.code == tFunction)
        flags = kProcFlagFunction;
    else
        InternalError("D", kDStdProcHeading);
    Scan();
    Scope* scope = symtabState.curScope;
    // The address of the link that the next forward entry will fill: the list head when there is
    // no tail yet, otherwise the end of the list.
    FwdEntry** before = scope->fwdTail ? scope->fwdTail : &scope->fwdList;
    // Declared as if in an interface, so that RoutineBody makes a forward entry and returns
    // without parsing a body.
    ProcDecl(kSymProc, 1, flags, kHeadingOrdinary);
    // The heading made exactly one forward entry after the ones there were.
    FwdEntry* made = *before;
    // More than one new entry, or none, means that the built-in text did not declare one routine.
    if (!made || made->next) InternalError("D", kDStdProcForward);
    *before = nullptr;
    // With the link cleared and the tail moved back, the list is as it was before, and the routine
    // is not left waiting for a body.
    scope->fwdTail = before;
    return made->symbol;
}
