// Constructor arguments of custom attributes. Overloaded constructors take their arguments as a
// call (the analyser's method calls choose the overload); a single constructor still takes them
// through the least call parser here (constants, type names and casts of type names), except that
// a TypeOf argument is the analyser's, as in a call. Also the named-argument stop test, the
// parameter symbols made from each value, and the skipping of the arguments of an attribute that is
// not used.

#include "attribute_arguments.h"

#include <cstring>

#include "constant_expressions.h"
#include "constant_symbols.h"
#include "constant_values.h"
#include "custom_attributes.h"
#include "declaration_messages.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "expression_parser.h"
#include "lookup_services.h"
#include "nesting_depth.h"
#include "memory.h"
#include "members.h"
#include "method_calls.h"
#include "helped_types.h"
#include "name_hash.h"
#include "permanent_types.h"
#include "scanner.h"
#include "scanner_state.h"
#include "standard_names.h"
#include "standard_routine_ids.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "tree_nodes.h"
#include "type_insight.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"
#include "message_ids.h"

namespace {

constexpr std::uint8_t kParamFlags = 5;

// The stop test's state: the class whose arguments are read, and whether a named argument was met.
TypeRecord* stopClass = nullptr;
bool stopped = false;

TypeRecord* BaseOfInstance(TypeRecord* t) {
    while (t && t->form == kFormInstantiated && t->gen.genericType) t = t->gen.genericType;
    return t;
}

bool NamedLike(const TypeRecord* t, int stdName) {
    const Symbol* ts = t ? t->typeSym : nullptr;
    return ts && ts->hash == stdHashList[stdName] && NameCmp(ts->name, stdNameList[stdName]) == 0;
}

bool InSystemUnit(const TypeRecord* t) {
    UnitRecord* unit = GetTypeUnit(t);
    return unit && NameCmp(unit->name, stdNameList[0]) == 0;
}

bool DerivesFrom(TypeRecord* type, int stdName) {
    for (TypeRecord* t = BaseOfInstance(type); t && t->form == kFormClass; t = BaseOfInstance(t->st.ancestor))
        if (NamedLike(t, stdName) && InSystemUnit(t)) return true;
    return false;
}

// A field or property of the attribute class or an ancestor, without any report.
bool NamesMember(TypeRecord* type, std::uint8_t hash, const char* name) {
    for (TypeRecord* t = BaseOfInstance(type); t && IsStructuredType(t); t = BaseOfInstance(t->st.ancestor)) {
        Symbol* m = FindFieldByName(t, hash, name);
        if (m && m->type != errorType && (m->kind == kSymField || m->kind == kSymProperty)) return true;
    }
    return false;
}

int ShouldStopParsingParams() {
    if (stopped) return 1;
    if (token.code == tIdent && NamesMember(stopClass, token.hash, token.text)) stopped = true;
    return stopped ? 1 : 0;
}

Symbol* CANewParam() {
    Symbol* p = NewSymbol(kSymConst, nullptr, "");
    p->flags = kParamFlags;
    p->hash = 0;
    return p;
}

void SetErrorZero(Symbol* p) {
    p->kind = kSymConst;
    p->type = errorType;
    p->value = 0;
}

void SetTypeArgument(Symbol* p, TypeRecord* type) {
    p->kind = kSymType;
    p->type = type;
    Symbol* imported = ImportTypeSymbol(type);
    p->value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(imported));
}

// String constants of every kind become UnicodeString constants.
Node* UStringize(Node* n) {
    TypeRecord* t = n->type;
    if (!t || !n->value) return n;
    switch (t->form) {
        case kFormAnsiString: {
            auto* v = static_cast<AnsiStringVal*>(n->value);
            UnicodeStringVal* u = AToUnicodeString(v->text, static_cast<std::int32_t>(v->length), v->codePage);
            return MakeUnicodeStringConst(u->text, static_cast<std::int32_t>(u->length));
        }
        case kFormShortString: {
            auto* v = static_cast<const std::uint8_t*>(n->value);
            UnicodeStringVal* u = AToUnicodeString(reinterpret_cast<const char*>(v + 1), v[0], 0);
            return MakeUnicodeStringConst(u->text, static_cast<std::int32_t>(u->length));
        }
        case kFormWideString: {
            auto* v = static_cast<WideStringVal*>(n->value);
            return MakeUnicodeStringConst(v->text, static_cast<std::int32_t>(v->length));
        }
        default: return n;
    }
}

void CASetSymToConst(Symbol* p, Node* value) {
    if (value->type && value->type->form == kFormReal) {
        p->type = value->type;
        void* block = HZAllocAlignedZ(unitZone, 16);
        if (value->value) std::memcpy(block, value->value, 10);
        p->value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block));
        return;
    }
    SetSymToConst(p, value);
}

// A constant argument, through casts of non-class types.
void ConstantArgument(Symbol* p) {
    Node* n = ConstExpr();
    if (n->type == errorType || !(n->valueFlags & kValConstant)) {
        if (n->type != errorType) Error(kMsgConstExpected);
        SetErrorZero(p);
        return;
    }
    CASetSymToConst(p, UStringize(n));
}

// An argument that begins with a type name already scanned: the type itself, a class
// reference, or a cast.
void TypeArgument(Symbol* p, Symbol* typeSym) {
    TypeRecord* type = typeSym->type;
    if (token.code != tLParen) {
        SetTypeArgument(p, type);
        return;
    }
    Scan();
    Symbol* inner = token.code == tIdent ? TrySymLookupEx(token.hash, token.text, nullptr) : nullptr;
    if (type && type->form == kFormClass && inner && inner->kind == kSymType) {
        // A type name cast to a class: only the RTTI type classes may stand for a type.
        Scan();
        if (DerivesFrom(type, kStdNameTRttiType)) {
            SetTypeArgument(p, inner->type);
        } else {
            Error(kMsgIncompatible);
            SetErrorZero(p);
        }
    } else {
        // A cast of a constant is looked through.
        Node* n = ConstExpr();
        if (n->type == errorType || !(n->valueFlags & kValConstant)) {
            if (n->type != errorType) Error(kMsgConstExpected);
            SetErrorZero(p);
        } else if (type && (typeDesc[type->form] & kTdOrdinal) && (typeDesc[n->type->form] & kTdOrdinal)) {
            CASetSymToConst(p, MakeOrdinalConst(type, GetInt64Value(n)));
        } else {
            CASetSymToConst(p, UStringize(n));
        }
    }
    if (token.code == tRParen)
        Scan();
    else
        Expected(tRParen);
}

void CallArgumentValue(Symbol* p, Node* e);

void Argument(Symbol* p) {
    if (token.code == tIdent) {
        Symbol* s = TrySymLookupEx(token.hash, token.text, nullptr);
        if (s && s->kind == kSymStdProc && s->value == static_cast<std::uint64_t>(kStdRoutineTypeOf)) {
            // TypeOf is the analyser's, whose value an argument of a call takes.
            CallArgumentValue(p, Expr(ctxExpr));
            return;
        }
        if (s && s->kind == kSymType && s->type != errorType) {
            Scan();
            TypeArgument(p, s);
            return;
        }
    }
    ConstantArgument(p);
}

bool SkipOperand() {
    switch (token.code) {
        case tIdent:
        case tNumber:
        case tNumber64:
        case tReal:
        case tString:
        case tWideString:
        case tIn:
        case tInherited:
        case tNil:
        case tStringWord: Scan(); return true;
        case tNot:
        case tPlus:
        case tMinus:
        case tAt: Scan(); return SkipOperand();
        case tLParen:
        case tLBracket: {
            TokenCode close = token.code == tLParen ? tRParen : tRBracket;
            Scan();
            SkipCAExprList();
            if (token.code == close) Scan();
            return true;
        }
        case tTamblorPoint: TamblorType(0); return false;
        default: return false;
    }
}

bool IsBinaryOperator(TokenCode c) {
    switch (c) {
        case tPlus:
        case tMinus:
        case tStar:
        case tSlash:
        case tDiv:
        case tMod:
        case tAnd:
        case tOr:
        case tXor:
        case tShl:
        case tShr:
        case tEqual:
        case tNotEqual:
        case tLess:
        case tLessEqual:
        case tGreater:
        case tGreaterEqual:
        case tIn:
        case tIs:
        case tAs:
        case tAssign:
        case tDot:
        case tDotDot:
        case tColon: return true;
        default: return false;
    }
}

// The type a TypeOf call names, as the analyser lowers TypeOf of a type: the old-style object's
// VMT read as a Pointer (a field access at its offset 0), which no other argument makes.
TypeRecord* TypeOfCallType(Node* e) {
    if (IsSymbolLeaf(e)) return nullptr;
    if (e->kind != kNodeField || e->ivalue != 0 || !e->type || e->type->form != kFormPointer || !e->op2 ||
        !IsSymbolLeaf(e->op2))
        return nullptr;
    Symbol* vmt = NodeSym(e->op2);
    TypeRecord* t = vmt->kind == kSymClassVmt ? vmt->type : nullptr;
    if (t && t->form == kFormClassRef) t = t->ref.classType;
    return t && t->form == kFormObject ? t : nullptr;
}

// The value of an argument the constructor call made: a class or a type stands for itself, a
// TypeOf call for the type it names, of the call's type; anything else must be constant.
void CallArgumentValue(Symbol* p, Node* e) {
    if (TypeRecord* named = TypeOfCallType(e)) {
        SetTypeArgument(p, named);
        p->type = e->type ? e->type : StdType(kStdPointer);
        return;
    }
    if (IsSymbolLeaf(e)) {
        Symbol* s = NodeSym(e);
        TypeRecord* t = s->type;
        if (s->kind == kSymClassVmt && t && t->form == kFormClassRef) {
            SetTypeArgument(p, t->ref.classType);
            return;
        }
        if (s->kind == kSymType && t != errorType) {
            SetTypeArgument(p, t);
            return;
        }
        if (t != errorType) Error(kMsgConstExpected);
        SetErrorZero(p);
        return;
    }
    if (e->type == errorType || !(e->valueFlags & kValConstant)) {
        if (e->type != errorType) Error(kMsgConstExpected);
        SetErrorZero(p);
        return;
    }
    CASetSymToConst(p, UStringize(e));
}

// The argument's type as the attribute keeps it: lasting, and another unit's named type (the type
// of a parameter of another unit's constructor) through its import, as the unit file refers to
// another unit's types only so.
TypeRecord* LastingArgumentType(TypeRecord* type) {
    TypeRecord* lasting = MakePermanentTypeIfNot(type);
    Symbol* imported = lasting ? ImportTypeSymbol(lasting) : nullptr;
    return imported && imported->type ? imported->type : lasting;
}

}  // namespace

bool IsDerivedFromCustomAttribute(TypeRecord* type) { return DerivesFrom(type, kStdNameTCustomAttribute); }

void SkipCAExpr() {
    if (!SkipOperand() && token.code != tCaret) return;
    for (;;) {
        TokenCode c = token.code;
        if (c == tCaret) {
            Scan();
            continue;
        }
        if (c == tLParen || c == tLBracket) {
            SkipOperand();
            continue;
        }
        if (!IsBinaryOperator(c)) return;
        std::int32_t column = token.column;
        std::int32_t line = scannerState.line;
        Scan();
        // "<>" or ">" closing a generic argument list ends the expression.
        if (c == tNotEqual && token.code == tRParen) return;
        if (c == tGreater && (token.code == tComma || token.code == tRParen)) return;
        // ">" directly followed by "=" is ">=".
        if (c == tGreater && token.code == tEqual && token.column == column + 1 && scannerState.line == line) Scan();
        if (c == tCaret) continue;
        if (!SkipOperand()) return;
    }
}

void SkipCAExprList() {
    NestingLevel level;
    for (;;) {
        if (token.code == tRParen || token.code == tRBracket || token.code == tEndOfFile) return;
        TokenCode before = token.code;
        char* start = token.start;
        SkipCAExpr();
        if (token.code == tComma) {
            Scan();
            continue;
        }
        // Nothing could be skipped: pass the token so the list ends.
        if (token.code == before && token.start == start && token.code != tRParen && token.code != tRBracket &&
            token.code != tEndOfFile)
            Scan();
    }
}

Symbol* ParseAttributeArguments(TypeRecord* attributeClass) {
    TypeRecord* savedClass = stopClass;
    bool savedStopped = stopped;
    stopClass = attributeClass;
    stopped = false;
    Symbol* head = nullptr;
    Symbol** tail = &head;
    if (token.code == tLParen) {
        Scan();
        if (token.code != tRParen) {
            for (;;) {
                if (ShouldStopParsingParams()) break;
                Symbol* p = CANewParam();
                Argument(p);
                // The attribute outlives the expression that may have made the argument's type.
                p->type = LastingArgumentType(p->type);
                *tail = p;
                tail = &p->next;
                if (token.code != tComma) break;
                Scan();
            }
        }
        if (!stopped) {
            if (token.code == tRParen)
                Scan();
            else
                Expected(tRParen);
        }
    }
    stopClass = savedClass;
    stopped = savedStopped;
    return head;
}

Symbol* ParseAttributeCall(TypeRecord* attributeClass, Symbol* constructor, Symbol** chosen) {
    TypeRecord* savedClass = stopClass;
    bool savedStopped = stopped;
    stopClass = attributeClass;
    stopped = false;
    Node* call = MakeMethodCall(SymNode(ImportVMTSym(attributeClass)), 1, 1, constructor, ShouldStopParsingParams);
    stopClass = savedClass;
    stopped = savedStopped;
    *chosen = nullptr;
    if (IsSymbolLeaf(call) || call->kind != kNodeCall) return nullptr;
    // The call names the chosen constructor's implementation; another unit's stands as its import,
    // whose source is the routine the member names.
    if (IsSymbolLeaf(call->op1)) {
        Symbol* routine = NodeSym(call->op1);
        *chosen = MethodOfRoutine(attributeClass, routine);
        if (!*chosen && routine->level < 0 && routine->value)
            *chosen =
                MethodOfRoutine(attributeClass, reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(routine->value)));
    }
    Node* arg = call->op2;
    // Past the class reference and the allocation flag.
    for (int hidden = 0; hidden < 2 && arg && !IsSymbolLeaf(arg); ++hidden) arg = arg->op2;
    Symbol* head = nullptr;
    Symbol** tail = &head;
    for (; arg; arg = arg->op2) {
        if (IsSymbolLeaf(arg) || arg->kind != kNodeArg) InternalError("D", kDAttributeArgumentNode);
        Symbol* p = CANewParam();
        CallArgumentValue(p, arg->op1);
        p->type = LastingArgumentType(p->type);
        *tail = p;
        tail = &p->next;
    }
    return head;
}
