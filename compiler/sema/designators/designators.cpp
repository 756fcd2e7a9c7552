// Identifiers to designators: the calling permission, the lookup with the implicit member access
// through Self or an enclosing type, the designator step by the symbol's kind, and unit and
// namespace qualifiers.

#include "designators.h"

#include <cstring>

#include "call_building.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "expression_hooks.h"
#include "expression_insight.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "field_access.h"
#include "generic_constants.h"
#include "generic_routine_calls.h"
#include "helped_types.h"
#include "member_selection.h"
#include "method_calls.h"
#include "memory.h"
#include "message_ids.h"
#include "name_hash.h"
#include "options.h"
#include "overload_sets.h"
#include "routine_flags.h"
#include "scanner.h"
#include "statement_parser.h"
#include "string_pointer_operators.h"
#include "symbol.h"
#include "symbol_access.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "token_snapshots.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"
#include "attributes.h"
#include "with_scopes.h"

// Turns an identifier, or a symbol already looked up, into an expression node in two stages.
// DsMemberStep gives an unqualified member its instance or enclosing type, then DesignatorStep
// rewrites the node until no step asks for another round. Both stages expect the current token to
// be the one after the name, because a following parenthesis, dot, bracket or := decides between
// calling a routine, naming its result variable and leaving it as a value. Behaviour built
// elsewhere comes in through designatorHooks, and InstallDesignators connects the entry points to
// the expression parser.
DesignatorHooks designatorHooks{};
// A counter rather than a flag, so that standard calls can nest: an inner call takes it from 1 to
// 2 and back to 1, and the rest of the outer argument list is still marked.
int typeNamesAsArguments = 0;

namespace {

constexpr std::int32_t kMsgNotUnitName = ErrId(324);  // E2242
constexpr std::uint8_t kNodeStdCall = 172;
constexpr std::uint8_t kNodeIOCheckedCall = 176;
// IsFieldRoutineValue in field_access.cpp tests the same bit as a literal 0x40, so the two must
// change together.
constexpr std::uint8_t kIntfMethodRef = 0x40;
constexpr std::uint16_t kLookupStrict = 0x83;

// After a routine name each of these tokens needs a left operand, so DoCallAnyWay takes it as a
// sign that the routine's result is wanted.
bool DsBinaryOperator(TokenCode code) {
    switch (code) {
        case tAnd:
        case tAs:
        case tDiv:
        case tIn:
        case tIs:
        case tMod:
        case tOr:
        case tShl:
        case tShr:
        case tXor:
        case tPlus:
        case tMinus:
        case tStar:
        case tSlash:
        case tEqual:
        case tNotEqual:
        case tLess:
        case tLessEqual:
        case tGreater:
        case tGreaterEqual: return true;
        default: return false;
    }
}

// Decides whether a bare name needs an instance or a type in front of it. The kinds from kSymField
// to kSymProperty qualify by range, so the order of the enum matters. A thread variable counts
// only with a container type, and a forward routine or overload set only when its procedure type
// has type parameters or belongs to a class, record or object.
bool DsIsMember(Symbol* s) {
    if (s->kind >= kSymField && s->kind <= kSymProperty) return true;
    if (s->kind == kSymThreadVar) return GetContainerType(s) != nullptr;
    if (s->kind != kSymForwardProc && s->kind != kSymOverloadSet) return false;
    TypeRecord* t = s->type;
    if (!t || t->form != kFormProcedure) return false;
    if (t->gen.typeParams) return true;
    TypeRecord* owner = t->outerType;
    return owner && (owner->form == kFormClass || owner->form == kFormRecord || owner->form == kFormObject);
}

// Inside the body of a generic type or routine (in the evaluator: with a generic class current).
bool DsInGenericBody() {
    if (symtabState.curScope && symtabState.curScope->inGeneric) return true;
    TypeRecord* current = symtabState.contextType;
    return dbugExprFlag && current && possibleGenericType[current->form] && current->gen.typeParams;
}

// Member step 1: inside a generic body a member stands for the member of the self-instance, and
// a constant kept with its generic owner for its tree (returned; null otherwise).
Node* DsGenericBodyMember(Symbol** symbol) {
    // The symbol may be replaced even when null is returned, so callers must go on with the
    // updated pointer and not with the symbol they passed in.
    Symbol* s = *symbol;
    if (!DsInGenericBody()) return nullptr;
    bool member = (s->kind >= kSymField && s->kind <= kSymProperty) || s->kind == kSymConst || s->kind == kSymType ||
                  (s->kind == kSymThreadVar && GetContainerType(s));
    if (!member) return nullptr;
    if (designatorHooks.getInstantiatedMember) {
        if (Symbol* instance = designatorHooks.getInstantiatedMember(GetGenericFlavorType(), s)) *symbol = s = instance;
    }
    if (s->kind != kSymConst || !(GetSymFlagsEx(s) & kSymExGenericBody)) return nullptr;
    Node* kept = GetGenericConstExpr(s);
    // The clone keeps later changes to this expression out of the tree stored with the generic
    // owner.
    return kept ? CloneExpr(kept, &ExprAllocator) : nullptr;
}

// Adapter for ApplyExplicitTypeArgs; data carries the address of the caller's found-outside byte.
Symbol* DsTypeArgNameLookup(void* data, std::uint8_t hash, const char* name) {
    return ExprTrySymLookup(hash, name, static_cast<std::uint8_t*>(data));
}

// The result variable of a function whose body encloses the parse point.
Node* DsReturnValue(Symbol* routine) {
    if (designatorHooks.returnValue) return designatorHooks.returnValue(routine);
    // Walking outward lets a nested routine set the result of a function around it. A scope
    // without a result variable never matches, so the name then stays the routine.
    for (Scope* s = symtabState.curScope; s; s = s->outer)
        if (s->owner == routine && s->resultVar) return SymNode(s->resultVar);
    return nullptr;
}

// Inside function F, the statements F := 1, F[1] and F.X refer to its result, while F(1) is a
// call. Contexts from ctxExpr upward never take this reading.
bool DsResultTokenFollows(std::uint8_t context) {
    return context < ctxExpr && (token.code == tAssign || token.code == tLBracket || token.code == tDot);
}

// Member step 2: a member named without qualifier is reached through Self or, found in an
// enclosing type, through that type.
Node* DsImplicitMember(Symbol* s, std::uint8_t context, std::uint8_t foundOutside) {
    // This must come before the implicit Self: in a method Count, the statement Count := 3 sets
    // the result variable and does not select the method from the instance.
    if ((s->kind == kSymMethod || s->kind == kSymForwardProc || s->kind == kSymOverloadSet) &&
        DsResultTokenFollows(context)) {
        if (Node* r = DsReturnValue(s)) return r;
    }
    if (!(foundOutside & kFoundInEnclosingType)) {
        Symbol* self = symtabState.selfParam;
        return ApplyDot(self ? SymNode(self) : nullptr, s, context);
    }
    TypeRecord* container = GetContainerType(s);
    // Routines without a container of their own are traced through the outer type of their
    // procedure type.
    if (!container && s->type && s->type->form == kFormProcedure) container = s->type->outerType;
    // A helper's members are reached through the type it extends, so the form tests below must see
    // that type.
    if (container && container->form == kFormHelper) container = container->st.cls.extendedType;
    if (!container) InternalError("E", kEDesignatorContainer);
    if (container->form == kFormClass) return ApplyDot(SymNode(ImportVMTSym(container)), s, context);
    if (container->form == kFormRecord || container->form == kFormObject) return ApplyDot(nullptr, s, context);
    InternalError("E", kEDesignatorContainer);
}

// A value: called when procedural and calling is permitted, a method reference invoked.
Node* DsValue(Node* n, std::uint8_t context, bool* again) {
    // One round makes at most one call. Another round is requested only if the result can itself
    // be called, so a function returning a function is tested again, with CallPermitted judging
    // the token that is current by then.
    TypeRecord* t = NodeTypeOf(n);
    if (!CallPermitted(context)) return n;
    if (IsProceduralType(t)) {
        Node* call = CallDesignator(n);
        *again = IsProceduralType(NodeTypeOf(call)) || IsMethodRefType(NodeTypeOf(call));
        return call;
    }
    if (IsMethodRefType(t)) {
        // The instance is made first so that Invoke is looked up among its members and not on the
        // uninstantiated type. If no Invoke is found, the value stays uncalled.
        TypeRecord* intf = t->form == kFormInstantiated ? HookInstantiate(t) : t;
        static std::uint8_t invokeHash = HashName("Invoke");
        Symbol* invoke = ExprObjFldLookupEx(intf, invokeHash, "Invoke", symtabState.curUnit, kLookupStrict);
        if (!invoke) return n;
        Node* r = ApplyDot(n, invoke, context);
        *again = IsProceduralType(NodeTypeOf(r)) || IsMethodRefType(NodeTypeOf(r));
        return r;
    }
    return n;
}

// An absolute variable: the variable it overlays, cast to its type, with its access marks.
Node* DsAbsolute(Symbol* s, bool* again) {
    // With a numeric address the value field is a number and not a Symbol pointer, so this test
    // must precede the cast below.
    if (s->flags & kSymFlagNumericAddr) return SymNode(s);
    auto* target = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value));
    if (!target) return SymNode(s);
    target = ImportSymbolIfExternal(target);
    // The finished tree refers to the target and not to the absolute variable, so the target is
    // what an anonymous method has to capture.
    if (designatorHooks.anonMethShouldCapture) designatorHooks.anonMethShouldCapture(SymNode(target));
    Node* n = MakeFieldCast(SymNode(target), s->type);
    std::uint32_t marks = GetSymFlagsEx(s);
    if (marks & kSymExWeak) n->nodeFlags |= kAccessWeak;
    if (marks & kSymExUnsafe) n->nodeFlags |= kAccessUnsafe;
    if (marks & kSymExVolatile) n->nodeFlags |= kAccessVolatile;
    // A callable overlay goes round again: the cast node then reaches DsValue, which decides
    // whether to call it.
    if (IsProceduralType(s->type) || IsMethodRefType(s->type)) {
        n->valueFlags &= static_cast<std::uint8_t>(~kValYields);
        *again = true;
    }
    return n;
}

bool DsIOCheckedSystemRoutine(Symbol* s) {
    static const char* const kNames[] = {"ChDir", "RmDir", "MkDir", "Flush"};
    if (!compOptions.switches['I' - 'A'] || !IsSymbolImportedFromSystem(s)) return false;
    for (const char* name : kNames)
        if (NameCmp(s->name, name) == 0) return true;
    return false;
}

Node* DsRoutine(Symbol* s, std::uint8_t context, bool* again) {
    TypeRecord* t = s->type;
    if (!t || (t->form != kFormProcedure && !(t->form == kFormInstantiated && IsProceduralType(t))))
        InternalError("E", kEDesignatorNoProcType);
    // In the evaluator a dot after a routine selects one of its locals. When FindLocal gives null,
    // control goes on to the call test without trying the result variable.
    if (dbugExprFlag && token.code == tDot) {
        if (Symbol* local = FindLocal(s)) {
            *again = true;
            return SymNode(local);
        }
    } else if (DsResultTokenFollows(context)) {
        if (Node* r = DsReturnValue(s)) {
            *again = true;
            return r;
        }
    }
    if (!CallPermitted(context)) return SymNode(s);
    Node* call = CallDesignator(SymNode(s));
    if (DsIOCheckedSystemRoutine(s)) {
        // The wrapper takes type and value flags from the call, so the surrounding expression
        // treats it as it would the call itself. No further round is requested.
        Node* checked = MakeOp(kNodeIOCheckedCall, NodeTypeOf(call), call, nullptr);
        checked->valueFlags = NodeValueFlags(call);
        return checked;
    }
    *again = IsProceduralType(NodeTypeOf(call)) || IsMethodRefType(NodeTypeOf(call));
    return call;
}

// The plain form of a standard routine's call: its arguments parsed as values, type names taken
// as they stand.
Node* DsStdProc(Symbol* s) {
    if (designatorHooks.callStdProc) return designatorHooks.callStdProc(s);
    Node* args = nullptr;
    // The tail points at the link to fill next, so arguments are chained through op2 in source
    // order and the first needs no special case.
    Node** tail = &args;
    if (token.code == tLParen) {
        Scan();
        ++typeNamesAsArguments;
        if (token.code != tRParen) {
            for (;;) {
                *tail = MakeArgNode(Expr(ctxExpr), nullptr);
                tail = &(*tail)->op2;
                if (token.code != tComma) break;
                Scan();
            }
        }
        --typeNamesAsArguments;
        if (token.code == tRParen)
            Scan();
        else
            Expected(tRParen);
    }
    Node* call = MakeOp(kNodeStdCall, VoidType(), SymNode(s), args);
    return call;
}

// Qualified identifier: Unit.Name or Namespace.Name; the dot is current.
Node* DsQualified(Symbol* qualifier, std::uint8_t context, bool* again) {
    // A standard routine's type-identifier argument may name a unit itself (TypeInfo(System)),
    // also through the namespace entry that stands for the unit's name.
    if (token.code != tDot && (context & static_cast<std::uint8_t>(~ctxKeepList)) == ctxTypeRef) {
        // A namespace entry keeps the symbol of its unit in its value field; null there, or
        // another kind of symbol, falls through to the missing-dot error.
        Symbol* unitSym = qualifier->kind == kSymNamespace
                              ? reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(qualifier->value))
                              : qualifier;
        if (unitSym && unitSym->kind == kSymUnit) return SymNode(unitSym);
    }
    if (token.code != tDot) {
        Expected(tDot);
        return ErrorNode();
    }
    ScanQIdent();
    if (token.code == tTamblorPoint) TamblorUnit(qualifier);
    if (token.code != tIdent) {
        SkipTo(cIdent, cStatStart | cExprStart | cDeclStart);
        if (token.code != tIdent) return ErrorNode();
    }
    char name[kTokenTextSize];
    // The name is copied because it is still needed after the Scan below has moved past it.
    CopyTokenText(name);
    Symbol* s = QualifiedName(qualifier, token.hash, name);
    if (!s) return ErrorNode();
    Scan();
    if (s->kind == kSymUnit || s->kind == kSymNamespace) {
        // A namespace's unit or inner namespace qualifies the next name in turn.
        *again = true;
        return SymNode(s);
    }
    if (token.code == tTamblorPoint) TamblorUnitIdentSymbol(qualifier, name, s);
    if (dbugExprFlag && s->kind == kSymProc && token.code == tDot) {
        if (Symbol* local = FindLocal(s)) s = local;
    } else if (s->kind != kSymStdProc && IsProceduralType(s->type) && CallPermitted(context)) {
        // A call marked as yielding a value ends here; one without the mark goes round again so
        // that its result can be called in turn.
        Node* call = CallDesignator(SymNode(s));
        *again = !(NodeValueFlags(call) & kValYields);
        return call;
    }
    *again = true;
    return SymNode(s);
}

// Member steps 2 and 3 (kept: the tree a generic constant stands for, or null).
Node* DsMemberStep(Symbol* s, Node* kept, std::uint8_t context, std::uint8_t foundOutside, bool* finished) {
    Node* n = kept ? kept : DsIsMember(s) ? DsImplicitMember(s, context, foundOutside) : SymNode(s);
    // The capture hook sees the designator before DesignatorStep can turn it into a call.
    if (designatorHooks.anonMethShouldCapture) designatorHooks.anonMethShouldCapture(n);
    return DesignatorStep(n, context, finished);
}

Node* DsIdentifierHook(std::uint8_t context, bool* finished) { return IdentifierDesignator(context, finished); }

// The symbol counts as not found in an enclosing type, so an unqualified member goes through Self.
// The finished mark is dropped because this hook has no way to return it.
Node* DsPrefetchedHook(Symbol* s, std::uint8_t context) {
    bool finished = false;
    return SymbolDesignator(s, context, 0, &finished);
}

}  // namespace

Symbol* QualifiedName(Symbol* qualifier, std::uint8_t hash, const char* name) {
    // Names inside the namespace win over those of the unit that may share its name; only when
    // none is found does the lookup go on to that unit.
    if (qualifier->kind == kSymNamespace)
        if (Symbol* found = SymLookupInNamespace(qualifier, hash, name)) return found;
    Symbol* unitSym = qualifier;
    if (unitSym->kind == kSymUnit && unitSym->level == -128 && (unitSym->flags & kSymFlagHidden)) {
        IdentError(kMsgUndeclared, unitSym->name);
        return nullptr;
    }
    if (unitSym->kind == kSymNamespace)
        unitSym = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(unitSym->value));
    UnitRecord* unit = unitSym && unitSym->kind == kSymUnit ? UnitOfUnitSym(unitSym) : nullptr;
    // The current unit is matched by its symbol when UnitOfUnitSym gives no record, so a unit can
    // qualify names with its own name.
    if (!unit && symtabState.curUnit && unitSym == symtabState.curUnit->unitSym) unit = symtabState.curUnit;
    if (!unit) {
        Error(kMsgNotUnitName, name);
        return nullptr;
    }
    Symbol* holder = unitSym;
    // The lookup may change holder, which starts as the qualifier's unit; the import below uses it
    // and falls back to the qualifier's unit if it is null.
    Symbol* s = TrySymLookupAggregate(unit, hash, name, &holder);
    bool ownRoutine = s && s->kind >= kSymProc && s->kind <= kSymExternalProc && symtabState.curScope &&
                      symtabState.curScope->owner == s;
    if (!s || ownRoutine || s->kind == kSymUnit) {
        IdentError(kMsgUndeclared, name);
        return nullptr;
    }
    // The evaluator takes the symbol as found, while a compilation needs it imported for use.
    return dbugExprFlag ? s : ImportedSymbol(s, holder ? holder : unitSym, hash);
}

int DoCallAnyWay(std::uint8_t context) {
    if (designatorHooks.doCallAnyWay) return designatorHooks.doCallAnyWay(context);
    if (token.code == tLParen) return 1;
    if (dbugExprFlag) return 0;
    if (token.code == tLBracket || token.code == tDot || token.code == tCaret) return 1;
    std::uint8_t level = context & static_cast<std::uint8_t>(~ctxKeepList);
    // For F + 1 in a procedural-value context F is called, but as an address operand it is not, so
    // the operator applies to the address.
    return level != ctxAddrOperand && DsBinaryOperator(token.code);
}

bool CallPermitted(std::uint8_t context) {
    // The target of an assignment is never called, whatever the context: in P := Q the variable P
    // must stay a variable.
    if (token.code == tAssign) return false;
    std::uint8_t level = context & static_cast<std::uint8_t>(~ctxKeepList);
    // With Q wanted as a procedural value, Q followed by a semicolon stays the routine, while Q
    // followed by an opening parenthesis is called. The keep-list bit is masked off first so that
    // it cannot hide either context.
    if (level == ctxProcValue || level == ctxAddrOperand) return DoCallAnyWay(context) != 0;
    return true;
}

TypeRecord* ProceduralTypeOf(TypeRecord* type) {
    if (!type) return nullptr;
    if (type->form == kFormProcedure) return type;
    if (type->form != kFormInstantiated) return nullptr;
    TypeRecord* generic = type->gen.genericType;
    if (!generic || generic->form != kFormProcedure) return nullptr;
    // The generic's form was checked first, so only procedure types are instantiated here. If no
    // procedure type comes back, the generic one serves, and the answer stays non-null.
    TypeRecord* made = HookInstantiate(type);
    return made && made->form == kFormProcedure ? made : generic;
}

bool IsProceduralType(TypeRecord* type) { return ProceduralTypeOf(type) != nullptr; }

bool IsMethodRefType(TypeRecord* type) {
    if (type && type->form == kFormInstantiated) type = HookInstantiate(type);
    return type && type->form == kFormInterface && (type->st.intf.intfFlags & kIntfMethodRef);
}

Node* CallDesignator(Node* designator) {
    TypeRecord* t = ProceduralTypeOf(NodeTypeOf(designator));
    // A null procedure type is accepted and simply gives the call no formal parameters.
    return MakeRawCall(designator, t ? FirstFormalArg(t) : nullptr, nullptr, 0, nullptr);
}

bool IsGenericMethodSymbol(Symbol* s) {
    if (s->kind == kSymOverloadSet) return IsOverloadedGenericProcType(s);
    if (s->kind != kSymMethod && s->kind != kSymConstructor && s->kind != kSymDestructor) return false;
    if (IsGenericRoutineType(s->type)) return true;
    return s->type && s->type->form == kFormProcedure && (s->type->proc.routineFlags & kProcFlagOverload) &&
           IsOverloadedGenericProcType(s);
}

Symbol* ReadExplicitTypeArgs(Symbol* s, std::uint8_t context) {
    // For a method that is not generic the less-than sign must stay unread, so that Count < 3
    // remains a comparison.
    if (token.code != tLess || !IsGenericMethodSymbol(s)) return s;
    // Where the type arguments were found says nothing about the method, so this byte is separate
    // from the caller's and is discarded.
    std::uint8_t outside = 0;
    return ApplyExplicitTypeArgs(s, DsTypeArgNameLookup, context, &outside);
}

Node* IdentifierDesignator(std::uint8_t context, bool* finished) {
    if (designatorHooks.genericTypeLookAhead) {
        // Peeking first limits the hook to names followed by a less-than sign or a dot, the two
        // tokens that can continue a generic type name.
        TokenCode next = PrefetchNextToken()->code;
        if (next == tLess || next == tDot) {
            if (Symbol* instance = designatorHooks.genericTypeLookAhead()) {
                if (token.code == tTamblorPoint) TamblorExprSymbol(instance);
                return SymbolDesignator(instance, context, 0, finished);
            }
        }
    }
    std::uint8_t outside = 0;
    if (withScopeList) {
        Node* n = SearchWithScopes(context, &outside);
        // A plain symbol still needs the member step. Any other node already has its base from the
        // with scope, so it goes straight to the designator step.
        if (IsSymbolLeaf(n)) return SymbolDesignator(NodeSym(n), context, outside, finished);
        if (designatorHooks.anonMethShouldCapture) designatorHooks.anonMethShouldCapture(n);
        return DesignatorStep(n, context, finished);
    }
    char name[kTokenTextSize];
    CopyTokenText(name);
    std::uint8_t hash = token.hash;
    Symbol* s = ExprSymLookup(hash, name, &outside);
    Scan();
    if (token.code != tLess || !IsGenericMethodSymbol(s)) return SymbolDesignator(s, context, outside, finished);
    // The member is replaced before its type arguments are read, so they apply to the instance's
    // method. Calling SymbolDesignator afterwards would repeat the replacement, hence the direct
    // call of DsMemberStep.
    Node* kept = DsGenericBodyMember(&s);
    if (!kept) s = ReadExplicitTypeArgs(s, context);
    return DsMemberStep(s, kept, context, outside, finished);
}

Node* SymbolDesignator(Symbol* s, std::uint8_t context, std::uint8_t foundOutside, bool* finished) {
    Node* kept = DsGenericBodyMember(&s);
    return DsMemberStep(s, kept, context, foundOutside, finished);
}

Node* DesignatorStep(Node* n, std::uint8_t context, bool* finished) {
    // Each round clears the mark first, so a case that does not set it ends the loop. Only type
    // names and labels receive the finished pointer or set it.
    for (bool again = true; again;) {
        again = false;
        if (!IsSymbolLeaf(n)) {
            switch (n->kind) {
                case kNodeField:
                case kNodeIndir:
                case kNodeElement:
                case kNodeCall:
                case kNodeSeq:
                case kNodeGenericMember:
                case kNodeElementVarSize: n = DsValue(n, context, &again); break;
                default: break;
            }
            continue;
        }
        Symbol* s = NodeSym(n);
        switch (s->kind) {
            case kSymVar:
            case kSymValParam:
            case kSymVarParam:
            case kSymResult:
            case kSymThreadVar:
            case kSymClassVarStorage:
            case kSymTypedConst: n = DsValue(n, context, &again); break;
            case kSymAbsolute: n = DsAbsolute(s, &again); break;
            case kSymProc:
            case kSymOverloadSet: n = DsRoutine(s, context, &again); break;
            case kSymForwardProc:
            case kSymExternalProc:
                // No further round follows, so the result of this call is not itself called here.
                if (CallPermitted(context)) n = CallDesignator(n);
                break;
            case kSymStdProc: n = DsStdProc(s); break;
            case kSymType: n = TypeDesignator(s, context, finished); break;
            case kSymLabel:
                *finished = true;
                if (token.code != tColon) {
                    Expected(tColon);
                    return ErrorNode();
                }
                return MakeLabelNode(s, context);
            case kSymUnit:
            case kSymNamespace: n = DsQualified(s, context, &again); break;
            case kSymResString:
                // Contexts from ctxAddrOperand upward keep the symbol itself; lower ones get the
                // expression that loads the string.
                if ((context & static_cast<std::uint8_t>(~ctxKeepList)) < ctxAddrOperand) n = MakeLoadResStringExpr(s);
                break;
            case kSymConst:
            case kSymClassVmt:
            case kSymField:
            case kSymClassVar:
            case kSymMethod:
            case kSymConstructor:
            case kSymDestructor:
            case kSymProperty: break;
            // A new symbol kind must be given a case above, even one that is left unchanged, or it
            // ends here.
            default: InternalError("E", kEDesignatorKind);
        }
    }
    return n;
}

void InstallDesignators() {
    exprParserHooks.identifier = DsIdentifierHook;
    exprParserHooks.designator = DsPrefetchedHook;
    exprParserHooks.postfix = PostfixOperation;
    // Methods after a dot, through a type name or inherited are called through their instance.
    InstallMethodCalls();
}
