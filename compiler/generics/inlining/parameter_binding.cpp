// The binding of an expanded body's symbol slots at a call site: parameters bound to their
// arguments (substituted where the body only reads them and the argument cannot change meanwhile,
// else through temporaries filled by set-up statements), locals and the result made temporaries of
// the caller, labels, constants and types given their counterparts.

#include <cstring>

#include "assignment_compatibility.h"
#include "attributes.h"
#include "body_decoder.h"
#include "body_encoder.h"
#include "body_recording.h"
#include "diagnostics.h"
#include "field_access.h"
#include "helped_types.h"
#include "inline_expansion.h"
#include "local_class_refs.h"
#include "managed_types.h"
#include "portable_bodies.h"
#include "statement_parser.h"
#include "symbol.h"
#include "scanner_state.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_conversions.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

constexpr std::uint8_t kPbWritable = 0x02;
constexpr std::uint8_t kPbAddressTaken = 0x20;
constexpr std::uint32_t kPbOldSymbolFlagsVersion = 5;
constexpr std::uint8_t kPbIntfFlag40 = 0x40;
constexpr std::uint8_t kPbPlainAssignKind = 38;
constexpr std::uint8_t kPbAsgMark = 0x02;
constexpr std::uint8_t kPbConstParamCopy = 223;
constexpr std::uint8_t kPbConstParamAccess = 224;
constexpr std::uint8_t kPbConditional = 205;
constexpr std::uint8_t kPbSeqAfter = 204;
constexpr std::uint8_t kPbStdCall = 172;
constexpr std::uint8_t kPbDefaultRoutine = 80;

// Looks through an instantiated type to the type it resolved to, so tests on the form see the real
// one.
TypeRecord* Shape(TypeRecord* t) {
    if (t && t->form == kFormInstantiated && t->inst.resolved) return t->inst.resolved;
    return t;
}

// A missing type counts as untyped, which lets callers compare forms without a null check.
std::uint8_t FormOf(TypeRecord* t) {
    TypeRecord* s = Shape(t);
    return s ? s->form : static_cast<std::uint8_t>(kFormUntyped);
}

bool IsIntfFlag40(TypeRecord* t) {
    TypeRecord* s = Shape(t);
    return s && s->form == kFormInterface && (s->st.intf.intfFlags & kPbIntfFlag40);
}

bool IsStringForm(std::uint8_t form) {
    return form == kFormAnsiString || form == kFormWideString || form == kFormUnicodeString;
}

// A value evaluated only for its effects is wrapped so that it can stand in the set-up list.
Node* Discard(Node* e) {
    if (IsSymbolLeaf(e) || !(gNodeInfo[e->kind].flags & kKindStatement)) return Nop(e, 0);
    return e;
}

Node* Assign(Symbol* temp, Node* value) { return MakeAssignStmt(SymNode(temp), value); }

// The name byte keeps the temporary apart from free ones while the expansion runs;
// FreeInlineTempVars later finds it by the same byte.
Symbol* NewTemp(DecodeContext* ctx, TypeRecord* type, bool addressTaken) {
    Symbol* t = DecodeNewTempVar(ctx, type, 1);
    t->name[0] = kTempInline;
    if (addressTaken) t->flags |= kPbAddressTaken;
    return t;
}

// Arguments are chained through op2 with the value in op1. Position 2 takes two steps from the
// head, and a position past the end gives null.
Node* ArgAt(Node* list, std::uint32_t i) {
    for (; list && i; --i) list = list->op2;
    return list ? list->op1 : nullptr;
}

// Set-up statements are appended in slot order, so the arguments kept in temporaries are evaluated
// from left to right.
struct Binding {
    DecodeContext* ctx;
    PortableBody* body;
    Node* arguments;
    Node* setup;
    std::uint32_t next;  // the next argument's position
};

// The position moves only when an argument was found. A null makes the binding functions return 0,
// and the whole binding is then refused.
Node* TakeArgument(Binding* b) {
    Node* a = ArgAt(b->arguments, b->next);
    if (a) ++b->next;
    return a;
}

bool SameTypeSymbol(TypeRecord* a, TypeRecord* b) { return a->typeSym == b->typeSym; }

// The argument standing for a parameter the body only reads.
Node* Substitute(Node* a, TypeRecord* t) {
    TypeRecord* at = NodeTypeOf(a);
    // An argument of the parameter's own type needs no node around it. The tests below choose
    // between reinterpreting the tree, converting it and leaving it alone when the types differ.
    if (!at || !t || at == t || SameTypeSymbol(at, t)) return a;
    if (at->form == kFormPointer && !at->ptr.baseType) return IsStringForm(t->form) ? a : Cast(a, t);
    if (IdenticalTypes(at, t)) return a;
    // Two 64-bit integer types differ only in how the bits are read, so the value is reinterpreted
    // and not converted.
    if (at->form == kFormInt64 && t->form == kFormInt64) return DCMakeFieldCastNode(a, t);
    if (IsIntfFlag40(t) && FormOf(at) == kFormInterface) return DCMakeFieldCastNode(a, t);
    if (FormOf(t) == kFormInterface || FormOf(t) == kFormTypeParam)
        return CompTypesNoError(at, t) ? AssCompat(t, a) : Cast(a, t);
    return Cast(a, t);
}

int BindValueParam(Binding* b, std::uint32_t i, Symbol* formal, TypeRecord* t, bool addressTaken) {
    DecodeContext* ctx = b->ctx;
    PortableBody* body = b->body;
    Node* a = TakeArgument(b);
    if (!a) return 0;
    // A body without recorded flags gives 0, which leads to the cautious way through a temporary.
    std::uint32_t flags = i < body->paramCount && body->paramFlags ? body->paramFlags[i] : 0;
    // The body never reads the parameter, yet the argument may have effects, so it is still
    // evaluated in the set-up. The slot stays null.
    if (flags & kParamUnreferenced) {
        b->setup = StmtConcat(b->setup, Discard(a));
        ctx->symbolSlots[i] = nullptr;
        return 1;
    }
    bool isConst = formal && !(formal->flags & kPbWritable);
    // Kinds 0 to 3 may be evaluated later, or more than once, without a different outcome, so the
    // argument tree itself fills the slot and no set-up is needed.
    if (flags & kParamSubstitutable) {
        ParamExprContext pc{b->arguments, a, ctx};
        if (GetParamExprKind(&pc, a) <= 3) {
            ctx->symbolSlots[i] = Substitute(a, t);
            return 1;
        }
        // The temporary is a plain pointer and not a managed string or interface, and the body
        // reads it through a cast back to the parameter's type.
        if (isConst && (IsStringForm(FormOf(t)) || FormOf(t) == kFormInterface)) {
            Symbol* temp = NewTemp(ctx, StdType(kStdPointer), addressTaken);
            b->setup = StmtConcat(b->setup, Assign(temp, DCMakeFieldCastNode(a, temp->type)));
            ctx->symbolSlots[i] = DCMakeFieldCastNode(SymNode(temp), t);
            return 1;
        }
    }
    if (isConst) {
        int k = GetConstParamTempKind(t);
        // This kind is passed by address. If taking calls out of the argument leaves an expression
        // over temporaries, that expression can fill the slot directly; otherwise the address is
        // stored below.
        if (k == 2) {
            int split = 0;
            Node* rewritten = DCSplitCallTemp(ctx, a, &b->setup, &split);
            if (split) {
                ctx->symbolSlots[i] = rewritten;
                return 1;
            }
        }
        Symbol* temp = CreateConstParamTempVar(ctx, k, t);
        temp->flags |= kPbAddressTaken;
        b->setup = StmtConcat(b->setup, CreateConstParamInitStmt(k, temp, t, a));
        // The writable bit is cleared only after the initial assignment has been built, and from
        // then on the body sees a read-only variable.
        temp->flags &= static_cast<std::uint8_t>(~kPbWritable);
        ctx->symbolSlots[i] = CreateConstParamAccessExpr(k, temp, t);
        return 1;
    }
    // A parameter that the body may write gets a copy, so its changes do not reach the caller's
    // variable.
    Symbol* temp = NewTemp(ctx, t, addressTaken);
    TypeRecord* at = NodeTypeOf(a);
    std::uint8_t form = FormOf(t);
    // For these forms the argument is given the parameter's exact type first, so the assignment
    // sees the same type on both sides.
    if ((IsIntfFlag40(t) && FormOf(at) == kFormInterface) || form == kFormPointer || form == kFormArray)
        a = DCMakeFieldCastNode(a, t);
    b->setup = StmtConcat(b->setup, Assign(temp, a));
    ctx->symbolSlots[i] = SymNode(temp);
    return 1;
}

// Leading sequences give their statements to the set-up list.
Node* PeelSequences(Binding* b, Node* a) {
    // A nested sequence (s1, (s2, v)) puts s1 and then s2 into the set-up and leaves v as the
    // argument.
    while (a && !IsSymbolLeaf(a) && a->kind == kNodeSeq) {
        if (Node* s = a->op1) {
            if (!IsSymbolLeaf(s)) {
                // The flag is cleared on a copy, which leaves the caller's argument tree as it
                // was.
                s = CloneExpr(s, &ExprAllocator);
                s->nodeFlags &= static_cast<std::uint8_t>(~kNodeSequence);
                if (s->type && s->type != VoidType()) s = Nop(s, 0);
            }
            b->setup = StmtConcat(b->setup, s);
        }
        a = a->op2;
    }
    return a;
}

int BindVarParam(Binding* b, std::uint32_t i, Symbol* formal, TypeRecord* t) {
    DecodeContext* ctx = b->ctx;
    PortableBody* body = b->body;
    Node* a = TakeArgument(b);
    if (!a) return 0;
    // Leading statements must run before any address is taken, since they may set what the address
    // depends on.
    a = PeelSequences(b, a);
    std::uint32_t flags = i < body->paramCount && body->paramFlags ? body->paramFlags[i] : 0;
    if (!IsSymbolLeaf(a) && a->kind == kNodeAddressOf) {
        a = PeelSequences(b, a->op1);
        // Field accesses are followed down to what they start from. A call there has no lasting
        // storage, so its result is stored in a temporary that can be addressed.
        Node* base = a;
        while (!IsSymbolLeaf(base) && base->kind == kNodeField) base = base->op2;
        if (!IsSymbolLeaf(base) && base->kind == kNodeCall) {
            Symbol* temp = NewTemp(ctx, DCImportTypeForTempVar(NodeTypeOf(base)), true);
            b->setup = StmtConcat(b->setup, Assign(temp, base));
            // The chain of field accesses, now over the temporary.
            Node* chain = SymNode(temp);
            // For f().a.b the chain runs from b over a to the call. The copy's innermost field
            // access, a, is turned to the temporary, and the original chain is not changed.
            if (base != a) {
                chain = CloneExpr(a, &ExprAllocator);
                Node* last = chain;
                while (last->op2 && !IsSymbolLeaf(last->op2) && last->op2->kind == kNodeField) last = last->op2;
                last->op2 = SymNode(temp);
            }
            ctx->symbolSlots[i] = chain;
            return 1;
        }
        if (!IsSymbolLeaf(a)) {
            if (flags & kParamUnreferenced) {
                b->setup = StmtConcat(b->setup, Discard(a));
                ctx->symbolSlots[i] = nullptr;
                return 1;
            }
            // The address is computed once, before the body runs. With a[i] as argument the
            // parameter keeps meaning the same element even if the body changes i.
            Symbol* temp = NewTemp(ctx, MakePointerType(t, nullptr), true);
            b->setup = StmtConcat(b->setup, Assign(temp, TakeVarAddress(a)));
            ctx->symbolSlots[i] = MakeIndir(SymNode(temp), 0, t);
            return 1;
        }
        // A plain variable stands for the parameter itself, so writes in the body go directly to
        // it. It is marked as having its address taken.
        NodeSym(a)->flags |= kPbAddressTaken;
        ctx->symbolSlots[i] = a;
        return 1;
    }
    TypeRecord* at = NodeTypeOf(a);
    // The argument is already an address, so it is stored and the slot reads through it.
    if (at && at->form == kFormPointer) {
        TypeRecord* pt = at->typeSym ? ExprImportType(at) : StdType(kStdPointer);
        Symbol* temp = NewTemp(ctx, pt, true);
        b->setup = StmtConcat(b->setup, Assign(temp, a));
        // The assignment was built with the general pointer type; only afterwards does the
        // temporary get a type that points to the parameter's type.
        if (!at->typeSym) temp->type = MakePointerType(t, nullptr);
        ctx->symbolSlots[i] = MakeIndir(SymNode(temp), 0, t);
        return 1;
    }
    if (FormOf(t) == kFormObject) {
        Symbol* temp = NewTemp(ctx, MakePointerType(t, nullptr), true);
        b->setup = StmtConcat(b->setup, Assign(temp, TakeVarAddress(a)));
        ctx->symbolSlots[i] = MakeIndir(SymNode(temp), 0, t);
        return 1;
    }
    // A parameter that the body may write, but that is not a var parameter, gets a copy so the
    // caller's value stays untouched.
    if (formal && (formal->flags & kPbWritable) && formal->kind != kSymVarParam) {
        Symbol* temp = NewTemp(ctx, t, false);
        b->setup = StmtConcat(b->setup, Assign(temp, DCMakeFieldCastNode(a, t)));
        ctx->symbolSlots[i] = SymNode(temp);
        return 1;
    }
    ctx->symbolSlots[i] = DCMakeFieldCastNode(a, t);
    return 1;
}

TypeRecord* SlotType(DecodeContext* ctx, std::uint32_t i) {
    PortableBody* body = ctx->body;
    // Index 0 and indexes outside the type table mean that no type was recorded in the slot, and
    // the symbol's own type is used instead.
    std::uint32_t index = body->symRefEntries[i].typeIndex;
    TypeRecord* t = index > 0 && index < body->typeCount ? ctx->typeSlots[index] : nullptr;
    if (!t && body->symRefEntries[i].symbol) t = body->symRefEntries[i].symbol->type;
    if (t && t->typeSym) return ExprImportType(t);
    if (t && t->form == kFormClassRef) return MakeLocalClassRefType(t);
    return t;
}

bool SlotAddressTaken(PortableBody* body, std::uint32_t i) {
    Symbol* s = body->symRefEntries[i].symbol;
    // Bodies up to version 5 keep this mark in the symbol's flags; later ones keep it in a
    // separate usage table, which may be absent.
    if (body->version <= kPbOldSymbolFlagsVersion) return s && (s->flags & kPbAddressTaken);
    return body->usageFlags && (body->usageFlags[i] & 2);
}

// Nodes of classes 0 and 1 hold no subtree in op1, so it must not be walked.
bool IsOperandClass(std::uint8_t c) { return c != 0 && c != 1; }

}  // namespace

// ---- binding -----------------------------------------------------------------------------------

int DecodeBuildLocalSym(DecodeContext* ctx, Node* arguments, Node** setup, Node** resultInit) {
    PortableBody* body = ctx->body;
    Binding b{ctx, body, arguments, nullptr, 0};
    *setup = nullptr;
    *resultInit = nullptr;
    TypeRecord* owner = body->ownerSym ? body->ownerSym->type : nullptr;
    // The formal parameters are walked in step with the slots, which works because parameters take
    // the first slots. Beyond them the formal is null.
    Symbol* formal = owner && owner->form == kFormProcedure ? owner->proc.params : nullptr;
    for (std::uint32_t i = 0; i < body->localSymCount; ++i) {
        Symbol* entryFormal = formal;
        if (formal) formal = formal->next;
        TypeRecord* t = SlotType(ctx, i);
        Symbol* s = body->symRefEntries[i].symbol;
        bool addressTaken = SlotAddressTaken(body, i);
        if (!s) {
            ctx->symbolSlots[i] = SymNode(NewTemp(ctx, t, false));
            continue;
        }
        std::uint8_t kind = s->kind;
        // A const parameter that is passed by reference must be bound like a var parameter, or the
        // argument would be taken for a value when it is an address.
        if (kind == kSymValParam && !(s->flags & kPbWritable) && NeedToUpdateConstParToVarPar(t, nullptr))
            kind = kSymVarParam;
        switch (kind) {
            case kSymVar: {
                Symbol* temp = NewTemp(ctx, t, addressTaken);
                if (!(s->flags & kPbWritable)) temp->flags &= static_cast<std::uint8_t>(~kPbWritable);
                CloneAttrs(ctx->cloneContext, temp, s);
                // A temporary of the caller can outlive one run of the body, for example inside a
                // loop, so a managed local is cleaned up before the body starts.
                if ((temp->flags & kPbWritable) && t && MustDestroy(t)) {
                    Node* init = BuildCleanupVarStmt(temp, ctx->callLine);
                    b.setup = StmtConcat(b.setup, init);
                    // Half of resultRef is a slot index, so both 6 and 7 mean slot 3. The caller
                    // gets this one statement separately as well.
                    if (body->resultRef / 2 == i) *resultInit = init;
                }
                ctx->symbolSlots[i] = SymNode(temp);
                break;
            }
            case kSymValParam:
                if (!BindValueParam(&b, i, entryFormal, t, addressTaken)) return 0;
                break;
            case kSymVarParam:
                if (!BindVarParam(&b, i, entryFormal, t)) return 0;
                break;
            case kSymResult: {
                Symbol* temp = NewTemp(ctx, t, addressTaken);
                CloneAttrs(ctx->cloneContext, temp, s);
                ctx->symbolSlots[i] = SymNode(temp);
                break;
            }
            case kSymAbsolute: ctx->symbolSlots[i] = nullptr; break;
            // The constant gets a symbol of its own with its low three flag bits replaced, and its
            // value is cloned when that service is installed.
            case kSymConst: {
                Symbol* temp = NewTemp(ctx, t, false);
                temp->kind = kSymConst;
                temp->flags = static_cast<std::uint8_t>((temp->flags & ~0x07) | 0x05);
                temp->value = attrServices.cloneConstValue ? attrServices.cloneConstValue(s) : s->value;
                CloneAttrs(ctx->cloneContext, temp, s);
                ctx->symbolSlots[i] = SymNode(temp);
                break;
            }
            case kSymType: ctx->symbolSlots[i] = SymNode(s); break;
            // A new label for each expansion keeps two expansions of one body in the same routine
            // from sharing jump targets.
            case kSymLabel: ctx->symbolSlots[i] = SymNode(DecodeNewLabel(ctx)); break;
            default: InternalError("I", kIInlineSlotKind);
        }
    }
    // Arguments left over mean that the call does not fit the body. The output lists are still
    // null then, because the set-up is handed out only on success.
    if (ArgAt(arguments, b.next)) return 0;
    *setup = b.setup;
    return 1;
}

// ---- argument classification ---------------------------------------------------------------

int CheckSymUsedInExprTree(Node* t, Symbol* s) {
    if (!t) return 0;
    if (IsSymbolLeaf(t)) return NodeSym(t) == s ? kUsedOccurs | kUsedStorage : 0;
    std::uint8_t c = EncLayoutClass(t->kind);
    auto first = [&] { return IsOperandClass(c) ? CheckSymUsedInExprTree(t->op1, s) : 0; };
    auto second = [&] { return CheckSymUsedInExprTree(t->op2, s); };
    const int noStorage = ~kUsedStorage;
    if (c == 2 || c == 25 || c == 26 || c >= 30) return kUsedUnknown;
    switch (c) {
        case 3: return 0;
        case 4:
        // What is reached through this operand is other storage, so the symbol merely occurs.
        case 5: return first() & noStorage;
        case 6: {
            int bits = first();
            return (bits & kUsedStorage) ? bits | kUsedAddress : bits;
        }
        case 7:
        case 8:
        case 9:
        case 10: return first();
        case 21: return second();
        // In a[i] the array keeps its storage bit while the index is only read: the result is 3
        // for a and 1 for i.
        case 22: return second() | (CheckSymUsedInExprTree(t->op3, s) & noStorage);
        case 27:
            // The value of a sequence is its second operand, so only that one can pass on storage.
            if (t->kind == kNodeSeq) return second() | (first() & noStorage);
            return first() | (second() & noStorage);
        case 14:
        case 15:
        case 28:
        case 29: return first() | (second() & noStorage);
        default: return (first() | second()) & noStorage;
    }
}

int ParamExprCheckAlias(ParamExprContext* ctx, Node* e) {
    PortableBody* body = ctx->decode->body;
    Symbol* s = IsSymbolLeaf(e) ? NodeSym(e) : nullptr;
    if (!s) return 0;
    std::uint32_t i = 0;
    for (Node* a = ctx->arguments; a; a = a->op2, ++i) {
        // The argument being classified would always contain the variable, so it is left out of
        // the comparison.
        if (a->op1 == ctx->current) continue;
        int bits = CheckSymUsedInExprTree(a->op1, s);
        Symbol* slot = i < body->localSymCount ? body->symRefEntries[i].symbol : nullptr;
        bool byRef = slot && (slot->kind == kSymVarParam || slot->kind == kSymResult);
        // With x bound to a read-only parameter and also to a var parameter, writing the second
        // would change the first; the bits 3 & 2 show this. If the other argument is x + 1 passed
        // by value, 1 & 4 is 0 and x can still be substituted.
        if (byRef ? (bits & kUsedStorage) : (bits & kUsedAddress)) return 1;
    }
    return 0;
}

int GetParamExprKind(ParamExprContext* ctx, Node* e) {
    if (!e) return 4;
    if (NodeValueFlags(e) & kValConstant) return 0;
    if (IsSymbolLeaf(e)) {
        Symbol* s = NodeSym(e);
        if (s->kind <= kSymResult) {
            // A variable of another nesting level is not substituted; one of level 0 or of the
            // current level is, unless another argument aliases it.
            if (s->level > 0 && s->level != decLevel) return 4;
            return ParamExprCheckAlias(ctx, e) ? 4 : 1;
        }
        // Constants, typed constants and routines stand for fixed values.
        if (s->kind == kSymConst || s->kind == kSymProc || s->kind == kSymType) return 2;
        return 4;
    }
    std::uint8_t c = EncLayoutClass(e->kind);
    auto below = [&](Node* n) { return GetParamExprKind(ctx, n) < 4; };
    switch (c) {
        case 3: return 0;
        case 4:
        case 6:
        case 7:
            // A checked operation can raise an error, so it has to run exactly once, at the point
            // of the call.
            if (e->nodeFlags & kNodeOverflowCheck) return 4;
            return below(e->op1) ? 3 : 4;
        case 5:
        case 8:
        case 9:
        case 10: return below(e->op1) ? 3 : 4;
        case 11:
            if (e->nodeFlags & kNodeOverflowCheck) return 4;
            [[fallthrough]];
        case 12:
        case 14:
        case 16:
        case 17:
        case 18:
        case 19:
            if (e->kind == 200 || !below(e->op1)) return 4;
            return below(e->op2) ? 3 : 4;
        case 21: {
            if (e->kind != kNodeField) return 4;
            // Only casts over the whole value are looked through: offset 0 and the same size as
            // the operand. A real field access stops the loop at once, leaves base equal to e and
            // gives 4.
            Node* base = e;
            while (!IsSymbolLeaf(base) && base->kind == kNodeField && base->ivalue == 0 && base->op2 &&
                   NodeTypeOf(base->op2) && e->type && NodeTypeOf(base->op2)->size == e->type->size)
                base = base->op2;
            if (base == e) return 4;
            return below(base) ? 3 : 4;
        }
        case 24: {
            // The operand may be a chain of argument nodes or a single expression, and the loop
            // accepts both.
            for (Node* a = e->op2; a; a = IsSymbolLeaf(a) || a->kind != kNodeArg ? nullptr : a->op2) {
                Node* arg = (!IsSymbolLeaf(a) && a->kind == kNodeArg) ? a->op1 : a;
                if (!below(arg)) return 4;
            }
            return IsSideEffectExprCore(e) ? 4 : 3;
        }
        default: return 4;
    }
}

// ---- tree makers -------------------------------------------------------------------------------

Node* DCMakeFieldCastNode(Node* e, TypeRecord* t) {
    // The cast is a field access at offset 0, which gives the same bytes another type without
    // converting them.
    Node* n = MakeOp(kNodeField, t, nullptr, e);
    n->ivalue = 0;
    n->op2 = e;
    n->valueFlags = NodeValueFlags(e) & 0x07;
    // Volatility must survive the cast, or accesses through the new node would be treated as
    // ordinary ones.
    bool volatileAccess = false;
    if (IsSymbolLeaf(e))
        volatileAccess = TestSymFlagsEx(NodeSym(e), 0x4000000) != 0;
    else
        volatileAccess = e->kind >= kNodeField && e->kind <= kNodeElement && (e->nodeFlags & kNodeVolatile);
    n->nodeFlags = volatileAccess ? kNodeVolatile : 0;
    if (FormOf(t) == kFormProcedure || IsIntfFlag40(t))
        n->valueFlags &= static_cast<std::uint8_t>(~kValYields);
    else
        n->valueFlags |= kValYields;
    return n;
}

// Kind 0 stores the value itself, 1 stores it reinterpreted as a pointer, 2 stores its address,
// and 3 is a type parameter whose representation is not known yet. Forms 12, 7 and 14, for
// example, give 0, 1 and 2.
int GetConstParamTempKind(TypeRecord* t) {
    std::uint8_t form = FormOf(t);
    if (form <= 6 || (form >= 9 && form <= 13)) return 0;
    if (form == 7 || form == 8 || (form >= 15 && form <= 18)) return 1;
    if (form == 14 || (form >= 19 && form <= 25)) return 2;
    if (form == kFormTypeParam) return 3;
    InternalError("I", kIInlineConstForm);
}

TypeRecord* ConstParamTempVarType(int kind, TypeRecord* t) { return kind == 0 ? t : StdType(kStdPointer); }

Symbol* CreateConstParamTempVar(DecodeContext* ctx, int kind, TypeRecord* t) {
    return NewTemp(ctx, ConstParamTempVarType(kind, t), false);
}

// The kind must be the one used for CreateConstParamTempVar and CreateConstParamAccessExpr, since
// all three have to agree on what the temporary holds.
Node* CreateConstParamInitStmt(int kind, Symbol* temp, TypeRecord*, Node* a) {
    switch (kind) {
        case 2: return Assign(temp, TakeVarAddressWithType(a, temp->type));
        case 3: {
            // For a type parameter the choice between value and address is put off: this node
            // records the copy, and ConvertAsgGenericConstParamExpr resolves it by the value's
            // type.
            Node* n = MakeStatement(kPbConstParamCopy, SymNode(temp), a);
            n->type = VoidType();
            n->valueFlags = 0;
            return n;
        }
        case 1: return Assign(temp, DCMakeFieldCastNode(a, temp->type));
        default: {
            Node* n = Assign(temp, a);
            if (n->kind == kPbPlainAssignKind) n->nodeFlags |= kPbAsgMark;
            return n;
        }
    }
}

Node* CreateConstParamAccessExpr(int kind, Symbol* temp, TypeRecord* t) {
    switch (kind) {
        case 1: return DCMakeFieldCastNode(SymNode(temp), t);
        case 2: return MakeIndir(SymNode(temp), 0, t);
        case 3: return MakeOp(kPbConstParamAccess, t, SymNode(temp), nullptr);
        default: return SymNode(temp);
    }
}

Node* ConvertAsgGenericConstParamExpr(Node* node) {
    Node* temp = node->op1;
    Node* value = node->op2;
    TypeRecord* v = NodeTypeOf(value);
    TypeRecord* tt = NodeTypeOf(temp);
    switch (GetConstParamTempKind(v)) {
        case 1: return MakeAssignStmt(temp, DCMakeFieldCastNode(value, tt));
        case 3: return node;
        default: {
            // A value larger than the temporary is held by address; one that fits is stored in the
            // temporary's own bytes. With an 8-byte pointer, a 16-byte record goes by address and
            // a 4-byte value is stored in place.
            if (tt->size < v->size) return MakeAssignStmt(temp, TakeVarAddressWithType(value, tt));
            Node* n = MakeAssignStmt(DCMakeFieldCastNode(temp, v), value);
            if (n->kind == kPbPlainAssignKind) n->nodeFlags |= kPbAsgMark;
            return n;
        }
    }
}

Node* ConvertGenericConstParamAccessExpr(Node* node) {
    Node* temp = node->op1;
    TypeRecord* v = node->type;
    switch (GetConstParamTempKind(v)) {
        case 1: return DCMakeFieldCastNode(temp, v);
        case 3: return node;
        default:
            // This size test must match the one in ConvertAsgGenericConstParamExpr, or a stored
            // value would be read as an address.
            if (NodeTypeOf(temp)->size < v->size) return MakeIndir(temp, 0, v);
            return DCMakeFieldCastNode(temp, v);
    }
}

// ---- hoisting calls out of an argument ------------------------------------------------------

namespace {

// Nested splitters share the split mark but may have a set-up list of their own, which is how the
// alternatives of a conditional keep their statements apart.
struct Splitter {
    DecodeContext* ctx;
    Node** setup;
    int* split;
};

Node* Hoist(Splitter* sp, Node* part) {
    // The part moves as a whole into an assignment, and the returned leaf takes its place in the
    // argument.
    Symbol* temp = NewTemp(sp->ctx, DCImportTypeForTempVar(NodeTypeOf(part)), false);
    *sp->setup = StmtConcat(*sp->setup, Assign(temp, part));
    *sp->split = 1;
    return SymNode(temp);
}

Node* Split(Splitter* sp, Node* e);

// Walks down one slot at a time; each hoist replaces what the slot held.
void SplitSlot(Splitter* sp, Node** slot) {
    while (*slot && !IsSymbolLeaf(*slot)) {
        Node* n = *slot;
        std::uint8_t c = EncLayoutClass(n->kind);
        switch (c) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 28:
            case 29: return;
            case 4:
            case 5:
            case 6:
            case 8:
            case 9:
            case 10:
            case 26: slot = &n->op1; continue;
            // The node is hoisted with its operands unwalked, so calls inside it move along with
            // it and keep their order.
            case 7:
            case 23: *slot = Hoist(sp, n); return;
            case 24:
                // Other standard routine calls stay where they are, and their arguments are not
                // searched.
                if (n->op1 && IsSymbolLeaf(n->op1) && NodeSym(n->op1)->value == kPbDefaultRoutine) *slot = Hoist(sp, n);
                return;
            case 20: {
                // The condition decides which alternative's statements run.
                Node* cond = Split(sp, n->op1);
                Symbol* temp = NewTemp(sp->ctx, DCImportTypeForTempVar(NodeTypeOf(n)), false);
                Node* pair = n->op2;
                Node* lists[2] = {nullptr, nullptr};
                for (int k = 0; k < 2; ++k) {
                    Node* alt = pair ? (k == 0 ? pair->op1 : pair->op2) : nullptr;
                    // Calls hoisted from an alternative go into that alternative's list, so they
                    // run only when it is chosen.
                    Splitter inner{sp->ctx, &lists[k], sp->split};
                    Node* value = Split(&inner, alt);
                    lists[k] = StmtConcat(lists[k], Assign(temp, value));
                }
                *sp->setup = StmtConcat(*sp->setup, MakeIfStmt(cond, lists[0], lists[1], scannerState.line));
                *slot = SymNode(temp);
                *sp->split = 1;
                return;
            }
            case 22:
                // op2 is split before op3, so its hoisted calls also run first.
                n->op2 = Split(sp, n->op2);
                slot = &n->op3;
                continue;
            case 21: slot = &n->op2; continue;
            case 27:
                if (n->kind == kNodeSeq) {
                    *sp->setup = StmtConcat(*sp->setup, Discard(Split(sp, n->op1)));
                    *slot = n->op2;
                    *sp->split = 1;
                    continue;
                }
                if (n->kind == kPbSeqAfter) {
                    // Here the second operand runs after the value has been computed, so the value
                    // is saved first and the second operand follows it in the set-up.
                    Node* value = Hoist(sp, n->op1);
                    *sp->setup = StmtConcat(*sp->setup, Discard(Split(sp, n->op2)));
                    *slot = value;
                    return;
                }
                InternalError("I", kIInlineSplitClass);
            default:
                if (c == 25 || c > 29) InternalError("I", kIInlineSplitClass);
                // The left operand's calls are hoisted before the walk goes on into the right one,
                // which keeps their order of evaluation.
                n->op1 = Split(sp, n->op1);
                slot = &n->op2;
                continue;
        }
    }
}

// The local root gives SplitSlot a slot for the whole expression, so even the topmost node can be
// replaced.
Node* Split(Splitter* sp, Node* e) {
    Node* root = e;
    SplitSlot(sp, &root);
    return root;
}

}  // namespace

Node* DCSplitCallTemp(DecodeContext* ctx, Node* e, Node** setup, int* split) {
    // The split mark is only ever set to 1 here, so the caller must clear it beforehand.
    Splitter sp{ctx, setup, split};
    return Split(&sp, e);
}

TypeRecord* DCImportTypeForTempVar(TypeRecord* t) {
    if (!t) return t;
    if (t->typeSym) t = ExprImportType(t);
    // An instance of a generic type gets a local instance type where one can be made; otherwise
    // the imported type is kept.
    if (PBIsGenericInstance(t)) {
        if (TypeRecord* local = PBMakeLocalGenericInstType(nullptr, t, 1, t->typeSym ? t->typeSym->name : ""))
            return local;
    }
    return t;
}

// ---- inline temporaries -----------------------------------------------------------------------

Symbol* MakeInlineTempVar(TypeRecord* type) {
    Symbol* t = MakeTempVar(type, 0);
    t->name[0] = kTempInline;
    return t;
}

void FreeInlineTempVars() {
    Scope* scope = symtabState.curScope;
    if (!scope) return;
    // Only variables go back to the free state. A temporary that was turned into a constant symbol
    // keeps its name byte and is not given out again.
    for (Symbol* s = scope->symList; s; s = s->next)
        if (s->kind == kSymVar && s->name[0] == kTempInline) s->name[0] = kTempFree;
}

void MarkAllTempVarsUsed() {
    Scope* scope = symtabState.curScope;
    if (!scope) return;
    for (Symbol* s = scope->symList; s; s = s->next) {
        // Free temporaries are marked as in use so that none of them is picked again; those that
        // still carry the inline byte are not touched.
        if (s->kind == kSymVar && s->name[0] == kTempFree) s->name[0] = kTempInUse;
    }
}
