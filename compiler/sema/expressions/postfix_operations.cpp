// The postfix operations on a value in the operator loop: "(" calls, "[" indexes or reads the
// default array property, "^" dereferences and "." selects a member by the form of the value's
// type.

#include <cstring>

#include "designators.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "expression_hooks.h"
#include "expression_insight.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "field_access.h"
#include "helped_types.h"
#include "helpers.h"
#include "index_expressions.h"
#include "instance_components.h"
#include "list_literals.h"
#include "member_selection.h"
#include "members.h"
#include "message_ids.h"
#include "name_hash.h"
#include "real_types.h"
#include "scanner.h"
#include "symbol.h"
#include "symbol_access.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"

namespace {

constexpr std::int32_t kMsgMissingOperator = ErrId(148);     // E2066
constexpr std::int32_t kMsgNoDefaultProperty = ErrId(231);   // E2149
constexpr std::int32_t kMsgPointerRequired = ErrId(99);      // E2017
constexpr std::int32_t kMsgRecordTypeRequired = ErrId(100);  // E2018
constexpr std::int32_t kTextCaretOperator = MsgId(0, 88);    // "^ operator"
constexpr std::uint8_t kIntfLateBound = 0x04;
// The two lookup masks differ only in bit 0x100. The strict one serves Self and the Invoke of a
// method reference; other values are searched with the visible one.
constexpr std::uint16_t kLookupStrict = 0x83;
constexpr std::uint16_t kLookupVisible = 0x183;

// Resolves an instantiated generic through HookInstantiate, so that the switches on form see the
// resolved type. The result can be null and can still have the instantiated form, which PoCaret
// handles.
TypeRecord* PoTypeOf(Node* value) {
    TypeRecord* t = NodeTypeOf(value);
    if (t && t->form == kFormInstantiated) t = HookInstantiate(t);
    return t;
}

// Compares node addresses, which relies on SymNode giving the same leaf for a symbol each time; a
// Self wrapped in another node does not match. The null test covers code that has no Self
// parameter.
bool PoIsSelf(Node* value) { return symtabState.selfParam && value == SymNode(symtabState.selfParam); }

Node* PoCallIfPermitted(Node* n, std::uint8_t context) {
    bool finished = false;
    return DesignatorStep(n, context, &finished);
}

// Calls a method reference by looking up Invoke in its interface and applying it like a named
// member. The hash is computed once, on first use. Without an Invoke the error node comes back
// with no message from here.
Node* PoInvoke(Node* value, std::uint8_t context) {
    TypeRecord* intf = PoTypeOf(value);
    static const std::uint8_t invokeHash = HashName("Invoke");
    Symbol* invoke = ExprObjFldLookupEx(intf, invokeHash, "Invoke", symtabState.curUnit, kLookupStrict);
    if (!invoke) return ErrorNode();
    return ApplyDot(value, invoke, context);
}

// "(": a call, or the list skipped after E2066.
Node* PoParenthesis(Node* value, std::uint8_t context) {
    TypeRecord* t = PoTypeOf(value);
    if (IsProceduralType(t)) return CallDesignator(value);
    if (IsMethodRefType(t)) return PoInvoke(value, context);
    if (t != errorType) Error(kMsgMissingOperator);
    Scan();
    // The arguments are parsed only to get past them: x(1, 2) on a value that cannot be called
    // leaves the parser after the ")" instead of inside the list.
    for (;;) {
        Expr(ctxExpr);
        if (token.code != tComma) break;
        Scan();
    }
    if (token.code == tRParen) Scan();
    return ErrorNode();
}

Node* PoDefaultProperty(Node* value, TypeRecord* type, std::uint8_t context) {
    TypeRecord* owner = FindDefaultPropOwnerType(type);
    if (!owner || !owner->st.defaultProp) {
        Error(kMsgNoDefaultProperty);
        return ErrorNode();
    }
    return ApplyDot(value, owner->st.defaultProp, context);
}

Node* PoBracket(Node* value, std::uint8_t context) {
    TypeRecord* t = PoTypeOf(value);
    if (t) {
        switch (t->form) {
            case kFormClass:
            case kFormRecord:
            case kFormInterface: return PoDefaultProperty(value, t, context);
            case kFormClassRef:
                // A class reference uses the default property of its class. One without a class
                // goes on to ParseIndexes, as does a variant when no hook is set.
                if (t->ref.classType) return PoDefaultProperty(value, t->ref.classType, context);
                break;
            case kFormVariant:
                if (designatorHooks.parseVariantArrayAccess) return designatorHooks.parseVariantArrayAccess(value);
                break;
            default: break;
        }
    }
    return PoCallIfPermitted(ParseIndexes(value), context);
}

Node* PoCaret(Node* value, std::uint8_t context) {
    NotifyUnsafeCode(kTextCaretOperator);
    // For f^ the function is called first and its result dereferenced. This must come before Scan:
    // with "^" still current, the "(" in f^(x) is not taken for the argument list of f.
    if (IsProceduralType(PoTypeOf(value)) && CallPermitted(context)) value = CallDesignator(value);
    Scan();
    TypeRecord* t = PoTypeOf(value);
    TypeRecord* target = errorType;
    if (t && t->form == kFormPointer) {
        target = t->ptr.baseType;
        if (!target) target = VoidType();
    } else if (t && t->form == kFormInstantiated) {
        target = GetElementType(t);
    } else if (t != errorType) {
        Error(kMsgPointerRequired);
    }
    // After E2017 the node is still built, with errorType as its type, which later checks against
    // errorType use to stay silent.
    return PoCallIfPermitted(MakeIndir(value, 0, target), context);
}

// The member after ".": its lookup in the type by the value's form; null with *result set when
// the dot is answered otherwise.
Symbol* PoLookup(Node** value, std::uint8_t context, Node** result) {
    // Each pass either answers or replaces *value and looks at the new type. For a function
    // returning a pointer to a record, f.x takes three passes: call, dereference, then the lookup
    // in the record.
    for (;;) {
        TypeRecord* t = PoTypeOf(*value);
        std::uint8_t form = t ? t->form : std::uint8_t{kFormUntyped};
        switch (form) {
            case kFormPointer: {
                TypeRecord* base = t->ptr.baseType;
                std::uint8_t bf = base ? base->form : std::uint8_t{kFormUntyped};
                // Only pointers to these structured forms are followed implicitly; any other
                // pointer drops to the helper search below with its own type.
                if (bf == kFormClass || bf == kFormClassRef || bf == kFormInterface || bf == kFormRecord ||
                    bf == kFormObject) {
                    *value = MakeIndir(*value, 0, base);
                    continue;
                }
                break;
            }
            case kFormProcedure: *value = CallDesignator(*value); continue;
            case kFormClass:
            case kFormObject:
            case kFormClassRef:
            case kFormInterface:
            case kFormRecord: {
                if (form == kFormInterface && IsMethodRefType(t)) {
                    *value = PoInvoke(*value, context);
                    continue;
                }
                // Names of a late-bound interface are left to the dispatch hook, which is called
                // with the dot still unread. Without a hook the helper search below takes over.
                if (form == kFormInterface && (t->st.intf.intfFlags & kIntfLateBound)) {
                    if (designatorHooks.parseVariantDispatch) {
                        *result = designatorHooks.parseVariantDispatch(*value, context);
                        return nullptr;
                    }
                    break;
                }
                TypeRecord* type = form == kFormClassRef ? t->ref.classType : t;
                ScanQIdent();
                // A class reference offers the class's own members only: its scope is the class's
                // method table, not the class.
                if (token.code == tTamblorPoint && type) TamblorField(t);
                // Null without *result leaves the message to PoDot, which tells a missing name
                // from an unknown one by the current token.
                if (token.code != tIdent || !type) return nullptr;
                TypeRecord* current = symtabState.contextType;
                // The strict mask needs both Self as the value and its type equal to the current
                // context's type; otherwise Self is searched like any other value.
                std::uint16_t flags = PoIsSelf(*value) && current == type ? kLookupStrict : kLookupVisible;
                return ExprObjFldLookupEx2(type, token.hash, token.text, symtabState.curUnit, current, flags);
            }
            case kFormVariant:
                if (designatorHooks.parseVariantDispatch) {
                    *result = designatorHooks.parseVariantDispatch(*value, context);
                    return nullptr;
                }
                ScanQIdent();
                return nullptr;
            case kFormTypeParam: {
                ScanQIdent();
                if (token.code != tIdent) return nullptr;
                TypeRecord* foundIn = nullptr;
                return ExprGenericFldLookup(t, token.hash, token.text, symtabState.curUnit, symtabState.contextType,
                                            kLookupVisible, &foundIn);
            }
            default: break;
        }
        // The forms reached through a helper.
        TypeRecord* helper = t && CanHaveHelper(t) ? HelperOf(t) : nullptr;
        ScanQIdent();
        if (token.code == tTamblorPoint && (helper || t)) TamblorField(helper ? helper : t);
        if (!helper) {
            if (t != errorType) Error(kMsgRecordTypeRequired);
            Scan();
            *result = ErrorNode();
            return nullptr;
        }
        TypeRecord* extended = helper->st.cls.extendedType;
        // A helper for another real type is reached by conversion: a Single value whose helper
        // extends Double is cast to Double first, so the value handed on has the type the helper
        // extends.
        if (extended && extended->form == kFormReal && t->form == kFormReal && extended != t)
            *value = CastReal(*value, extended);
        if (token.code != tIdent) return nullptr;
        std::uint16_t flags = PoIsSelf(*value) ? kLookupStrict : kLookupVisible;
        return ExprObjFldLookupEx2(helper, token.hash, token.text, symtabState.curUnit, symtabState.contextType, flags);
    }
}

Node* PoDot(Node* value, std::uint8_t context) {
    Node* result = nullptr;
    // The value goes in by address because PoLookup may call or dereference it. The member belongs
    // to the new value, and ApplyDot below must receive that one.
    Symbol* member = PoLookup(&value, context, &result);
    if (result) return result;
    if (!member) {
        // A dot that no name follows is reported too: nothing would be said otherwise.
        if (token.code != tIdent) {
            SkipTo(cIdent, cStatStart | cExprStart | cDeclStart);
            if (token.code == tIdent) Scan();
            return ErrorNode();
        }
        if (value != ErrorNode() && NodeTypeOf(value) != errorType) IdentError(kMsgUndeclared, token.text);
        char name[kTokenTextSize];
        // Scan replaces the token's text, so the name is saved first for the insight request that
        // follows it.
        std::memcpy(name, token.text, sizeof name);
        Scan();
        if (token.code == tTamblorPoint) TamblorFieldIdent(PoTypeOf(value), name);
        return ErrorNode();
    }
    Scan();
    member = ReadExplicitTypeArgs(member, context);
    if (token.code == tTamblorPoint) TamblorFieldSymbol(PoTypeOf(value), member);
    return PoCallIfPermitted(ApplyDot(value, member, context), context);
}

}  // namespace

// Applies one operation for the current token and returns, so with a field b, a^.b[1] takes three
// calls from the operator loop. An untyped list literal becomes a set first, because the
// operations choose by the value's type. A token that starts no postfix operation is left unread.
Node* PostfixOperation(Node* value, std::uint8_t context) {
    if (IsUntypedListLiteral(value)) value = ListLiteralToSet(value);
    switch (token.code) {
        case tLParen: return PoParenthesis(value, context);
        case tLBracket: return PoBracket(value, context);
        case tCaret: return PoCaret(value, context);
        case tDot: return PoDot(value, context);
        default: return value;
    }
}
