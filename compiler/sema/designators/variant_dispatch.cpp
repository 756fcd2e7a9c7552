// Late-bound member access and calls on Variants and late-bound interfaces, and Variant array
// elements, as calls of the run-time dispatchers.

#include "variant_dispatch.h"

#include <cstring>
#include <vector>

#include "assignment_compatibility.h"
#include "class_casts.h"
#include "designators.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "expression_hooks.h"
#include "expression_insight.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "helped_types.h"
#include "helpers.h"
#include "member_selection.h"
#include "memory.h"
#include "message_ids.h"
#include "parameter_passing.h"
#include "real_types.h"
#include "scanner.h"
#include "string_conversions.h"
#include "symbol.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "token_snapshots.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"
#include "variable_addresses.h"
#include "variant_call_descriptor.h"

namespace {

// Turns a name after the dot of a Variant or late-bound interface, and an index on a Variant, into
// call nodes for run-time routines. A dispatched access is parsed first into a chain of argument
// cells, with the names going into a VariantCallDescriptor as they are met. A second pass converts
// each argument and adds its type code, and only then can the descriptor be frozen into a constant
// and put before the arguments. Array access needs no descriptor: it passes an index count and an
// open array of Integer indexes. Errors are reported where they are found, and parsing usually
// continues so that a node can still be returned.
constexpr std::int32_t kMsgTooManyActuals = ErrId(116);          // E2034
constexpr std::int32_t kMsgLeftSideNotAssignable = ErrId(146);   // E2064
constexpr std::int32_t kMsgOleTypeNotAllowed = ErrId(242);       // E2160
constexpr std::int32_t kMsgUnnamedAfterNamed = ErrId(248);       // E2166
constexpr std::int32_t kMsgDispatchTypeNotAllowed = ErrId(363);  // E2281

constexpr std::uint16_t kVdLookupStrict = 0x83;
constexpr std::uint16_t kVdLookupVisible = 0x183;
constexpr std::uint8_t kVdOleVariantKind = 1;
// Range masks of the integer types that keep a code of their own.
constexpr std::uint16_t kVdMaskSmallInt = 0x54;
constexpr std::uint16_t kVdMaskByte = 0xFE;
constexpr std::uint16_t kVdMaskShortInt = 0x55;
constexpr std::uint16_t kVdMaskWord = 0xF8;
constexpr std::uint16_t kVdMaskCardinal = 0xE0;
constexpr std::uint16_t kVdMaskNativeCardinal = 0x2E0;
constexpr std::uint16_t kVdMaskUInt64 = 0x80;

// An instantiated type is resolved first, because callers choose by form and would otherwise meet
// kFormInstantiated. The result may be null.
TypeRecord* VdTypeOf(Node* e) {
    TypeRecord* t = NodeTypeOf(e);
    if (t && t->form == kFormInstantiated) t = HookInstantiate(t);
    return t;
}

// The leaf test comes first so that kind is read only from a real node.
bool VdIsOmitted(const Node* e) { return !IsSymbolLeaf(e) && e->kind == kNodeEmpty; }

bool VdIsTDateTime(const TypeRecord* t) {
    return systemTDateTime && (t->typeSym == systemTDateTime || t == systemTDateTime->type);
}

// A plain Variant and an interface share E2281; only a Variant of the OLE kind gets E2160.
void VdTypeNotAllowed(bool ole) { Error(ole ? kMsgOleTypeNotAllowed : kMsgDispatchTypeNotAllowed); }

// The address of a value the call reads in place: a variable's, marked as escaping; a value the
// expression computes (a function result, a conversion) is addressed where the call keeps it.
Node* VdAddressOf(Node* e) {
    if (IsSymbolLeaf(FindBaseVariableAsTakeVarAddress(e))) return TakeVarAddress(e);
    // TakeVarAddress would report E2036 for an operand that is no variable, so the address node of
    // a computed value is built by hand.
    Node* address = MakeOp(kNodeAddressOf, StdType(kStdPointer), e, nullptr);
    address->valueFlags = kValYields;
    return address;
}

// The range mask picks the code, not the size. A type whose mask has no code of its own travels as
// Integer.
std::uint8_t VdIntegerCode(Node** e, TypeRecord* t) {
    switch (t->ord.rangeMask) {
        case kVdMaskSmallInt: return kVtSmallInt;
        case kVdMaskByte:
            // An unnamed type with this mask falls through to the Integer path.
            if (t->typeSym) return kVtByte;
            break;
        case kVdMaskShortInt: return kVtShortInt;
        case kVdMaskWord: return kVtWord;
        case kVdMaskCardinal:
        case kVdMaskNativeCardinal: return kVtCardinal;
        default: break;
    }
    // A 4-byte value already has Integer's width and goes without a cast.
    if (t->size != 4) *e = Cast(*e, StdType(kStdInteger));
    return kVtInteger;
}

std::uint8_t VdRealCode(Node** e, TypeRecord* t) {
    std::uint8_t kind = t->real.subtype;
    // Scaled reals and Comp share Currency's code, so this test must come before those for Single
    // and Double. A Comp argument, for example, is cast to Currency and coded 6.
    if (t->real.scale != 0 || kind == kRealComp || kind == kRealCurrency) {
        TypeRecord* currency = CurrencyType();
        if (t != currency) *e = CastReal(*e, currency);
        return kVtCurrency;
    }
    if (kind == kRealSingle) return kVtSingle;
    // The test looks at the source type, which the cast below does not change, so a date keeps the
    // code 7 rather than 5.
    bool date = VdIsTDateTime(t);
    if (kind != kRealDouble) *e = CastReal(*e, DoubleType());
    return date ? kVtDate : kVtDouble;
}

// The automation type code of an argument, converted first where the dispatcher takes it in
// another type; 0 after E2160 or E2281 for a type it cannot take.
std::uint8_t VdArgumentCode(Node** e, bool ole) {
    TypeRecord* t = VdTypeOf(*e);
    // An argument without a usable type yields 0 silently; the message belongs to whoever produced
    // the error node.
    if (!t || t == errorType) return 0;
    switch (t->form) {
        case kFormBoolean:
            // The dispatcher's Boolean is 2 bytes wide, so a 1-byte Boolean is widened while a
            // 2-byte one passes as it is.
            if (t->size != 2) *e = Cast(*e, ImportFromSystem(wordBoolHash, wordBoolName)->type);
            return kVtBoolean;
        case kFormAnsiChar:
        case kFormShortString: *e = LStringize(*e, 0); return kVtAnsiString;
        case kFormAnsiString: return kVtAnsiString;
        case kFormWideChar: *e = UStringize(*e, 0); return kVtUnicodeString;
        case kFormUnicodeString: return kVtUnicodeString;
        case kFormEnum: *e = Cast(*e, StdType(kStdInteger)); return kVtInteger;
        case kFormInteger: return VdIntegerCode(e, t);
        case kFormPointer:
            // Among pointers only the constant nil has a code; another pointer ends in the error
            // below.
            if (IsNil(*e)) return kVtNull;
            break;
        case kFormClass: return kVtObject;
        case kFormInt64: return t->ord.rangeMask == kVdMaskUInt64 ? kVtUInt64 : kVtInt64;
        case kFormReal: return VdRealCode(e, t);
        case kFormWideString: return kVtOleStr;
        case kFormInterface: return IsDerivedFromIDispatch(t) ? kVtDispatch : kVtUnknown;
        case kFormVariant: return kVtVariant;
        default: break;
    }
    VdTypeNotAllowed(ole);
    return 0;
}

// The member of the Variant type's helper named by the current token, or null.
Symbol* VdHelperMember(Node* v, TypeRecord* variant) {
    TypeRecord* helper = HelperOf(variant);
    if (!helper || token.code != tIdent) return nullptr;
    TypeRecord* current = symtabState.contextType;
    bool self = symtabState.selfParam && v == SymNode(symtabState.selfParam);
    bool inside = current && (current == variant || current == helper ||
                              (current->form == kFormHelper && current->st.cls.extendedType == variant));
    // The strict flags apply only when the receiver is Self and the surrounding code belongs to
    // the Variant type or a helper of it. Another Variant inside the same method is searched with
    // the visible flags.
    std::uint16_t flags = self && inside ? kVdLookupStrict : kVdLookupVisible;
    return ExprObjFldLookupEx2(helper, token.hash, token.text, symtabState.curUnit, current, flags);
}

// The arguments in the brackets (the opening one is current), appended at *tail as argument
// cells in source order; an omitted one holds an empty statement.
Node** VdArgumentList(Node** tail, VariantCallDescriptor* d, bool ole) {
    TokenCode close = token.code == tLBracket ? tRBracket : tRParen;
    Scan();
    // An empty pair of brackets passes nothing.
    bool more = token.code != close;
    bool named = false;
    while (more) {
        // An identifier alone may start an ordinary expression, so the token after it is examined
        // before it is taken as an argument name.
        if (token.code == tIdent && PrefetchNextToken()->code == tAssign) {
            if (!d->AddName(token.text)) Error(kMsgTooManyActuals);
            // The count stops at 255 because it is stored in one byte and would otherwise wrap to
            // 0.
            if (d->namedCount < kVariantCallMaxArgs) ++d->namedCount;
            named = true;
            Scan();
            Scan();
        } else if (named) {
            // The argument is still parsed and kept, so the scanner stays in step with the list.
            Error(kMsgUnnamedAfterNamed);
        }
        Node* arg;
        // A comma or closing bracket where a value should start means an omitted argument. Thus
        // (,s) gives an empty cell and then s, and (s,) gives s and then an empty cell.
        if (token.code == tComma || token.code == tRParen || token.code == tRBracket) {
            arg = EmptyStatement();
        } else {
            arg = Expr(ctxExpr);
            TypeRecord* t = VdTypeOf(arg);
            if (t && t != errorType && !CanCastToVariant(t)) {
                VdTypeNotAllowed(ole);
                // Reported once: the code table says nothing more of the error node.
                arg = ErrorNode();
            }
        }
        *tail = MakeArgNode(arg, nullptr);
        tail = &(*tail)->op2;
        if (token.code == tComma) {
            Scan();
            continue;
        }
        if (token.code == tRParen || token.code == tRBracket) break;
        // After a malformed argument the parse resumes at the next comma; at a closing bracket or
        // a statement boundary the list ends.
        SkipTo(cRBracket | cRParen | cComma, cStatStart | cExprStart | cDeclStart);
        more = token.code == tComma;
        if (more) Scan();
    }
    // The loop stops at either kind of closing bracket, so a mismatched one is reported here and
    // left unread.
    if (token.code == close)
        Scan();
    else
        Expected(close);
    // The caller uses the returned tail to append the assigned value of a property write.
    return tail;
}

// Codes every argument (converting it) into the descriptor and unlinks the omitted ones; the
// 256th argument is reported and it and those after it are dropped.
Node* VdCodeArguments(Node* args, VariantCallDescriptor* d, bool ole) {
    // A new chain is built because omitted arguments keep a code but lose their cell. For (,s)
    // with s a UnicodeString variable, the codes are 10 and 202 (74 plus 0x80) and one cell
    // remains.
    Node* kept = nullptr;
    Node** tail = &kept;
    for (Node* cell = args; cell; cell = cell->op2) {
        if (d->codes.size() == kVariantCallMaxArgs) {
            Error(kMsgTooManyActuals);
            break;
        }
        Node* arg = cell->op1;
        if (VdIsOmitted(arg)) {
            d->codes.push_back(kVtOmitted);
            continue;
        }
        std::uint8_t code = VdArgumentCode(&arg, ole);
        // The flags are read after VdArgumentCode, since a conversion may have replaced the node;
        // what counts is whether the value actually passed is assignable.
        if (NodeValueFlags(arg) & kValAssignable) {
            code |= kVtByRef;
            arg = TakeAddress(arg);
        }
        d->codes.push_back(code);
        *tail = MakeArgNode(arg, nullptr);
        tail = &(*tail)->op2;
    }
    return kept;
}

// The descriptor as a constant array of AnsiChar.
Node* VdDescriptorConst(const VariantCallDescriptor& d) {
    std::vector<std::uint8_t> bytes = d.Bytes();
    auto length = static_cast<std::int32_t>(bytes.size());
    // The byte vector dies on return, so the constant needs its own copy.
    void* value = ExprDupMem(bytes.data(), length);
    Node* n = MakeConstNode(ZeroBasedCharArrayType(length, StdType(kStdAnsiChar)), value);
    n->valueFlags = kValYields | kValConstant;
    return n;
}

}  // namespace

// A member of the Variant's helper takes precedence and is bound at compile time; other names are
// left to the dispatcher.
Node* ParseVariantDispatch(Node* v, std::uint8_t context) {
    TypeRecord* vt = VdTypeOf(v);
    bool variant = vt && vt->form == kFormVariant;
    bool ole = variant && vt->variant.variantKind == kVdOleVariantKind;
    if (!ScanIntlIdent() && !SkipTo(cIdent, cStatStart | cExprStart | cDeclStart)) return ErrorNode();
    if (variant) {
        if (Symbol* member = VdHelperMember(v, vt)) {
            Scan();
            member = ReadExplicitTypeArgs(member, context);
            if (token.code == tTamblorPoint) TamblorFieldSymbol(vt, member);
            return ApplyDot(v, member, context);
        }
    }

    VariantCallDescriptor d;
    // The member name must go in before the arguments are parsed, because the descriptor lists it
    // ahead of the named arguments.
    d.AddName(token.text);
    Scan();
    Node* args = nullptr;
    Node** tail = &args;
    d.callKind = token.code == tLBracket ? kVariantCallGet : kVariantCallMethod;
    if (token.code == tLParen || token.code == tLBracket) tail = VdArgumentList(tail, &d, ole);
    // An assignment overrides the kind chosen above, and its value becomes the last argument:
    // v.Item[i] := x is a put with the codes of i and x. In an expression context the := is left
    // unread.
    if (token.code == tAssign && context < ctxExpr) {
        d.callKind = kVariantCallPut;
        Scan();
        *tail = MakeArgNode(Expr(ctxExpr), nullptr);
    }
    // Coding fills in the descriptor's codes, so it must precede VdDescriptorConst.
    Node* list = VdCodeArguments(args, &d, ole);
    list = MakeArgNode(TakeVarAddress(VdDescriptorConst(d)), list);
    // Cells are added at the front, so the final order is the nil if there is one, the receiver,
    // the descriptor and the arguments. A Variant goes by address, an interface as itself.
    list = MakeArgNode(variant ? VdAddressOf(v) : v, list);
    // A following dot needs the value even in a statement: in v.A.B the call for A must yield the
    // Variant on which B is looked up.
    bool resultWanted = context >= ctxExpr || token.code == tDot;
    if (!resultWanted) list = MakeArgNode(MakeNil(), list);
    Symbol* dispatcher =
        variant ? ImportFromVariantsUnit(dispInvokeHash, dispInvokeName) : ImportFromSystem(intfVarHash, intfVarName);
    return MakeOp(kNodeCall, resultWanted ? VariantType() : VoidType(), SymNode(dispatcher), list);
}

Node* ParseVariantArrayAccess(Node* v) {
    Node* indexes = nullptr;
    Node** tail = &indexes;
    std::int32_t count = 0;
    // The first Scan passes the opening bracket and later ones the commas, so count matches the
    // indexes parsed: v[i, j] gives 2.
    do {
        Scan();
        *tail = MakeArgNode(AssCompat(StdType(kStdInteger), Expr(ctxExpr)), nullptr);
        tail = &(*tail)->op2;
        ++count;
    } while (token.code == tComma);
    if (token.code == tRBracket)
        Scan();
    else if (Skip(tRBracket, cRBracket) & cRBracket)
        Scan();
    Node* indexArray = TakeVarAddress(MakeOpenArrayConstructorNode(StdType(kStdInteger), indexes));
    Node* countConst = MakeIntConst(StdType(kStdInteger), count);
    // Only the token after the bracket tells a read from a write, so the indexes are parsed before
    // the routine is chosen.
    if (token.code != tAssign) {
        Node* args = MakeArgList3(VdAddressOf(v), countConst, indexArray);
        return MakeOp(kNodeCall, VariantType(), SymNode(VariantHelper(getVarArrayName)), args);
    }
    if (!(NodeValueFlags(v) & kValAssignable)) Error(kMsgLeftSideNotAssignable);
    Scan();
    Node* value;
    {
        TamblorValueContext expected(VariantType());
        if (token.code == tTamblorPoint) TamblorExpr();
        value = AssCompat(VariantType(), Expr(ctxExpr));
        if (token.code == tTamblorPoint) TamblorExpr();
    }
    // The value stands between the array and the count, unlike the argument order of a read.
    Node* args = MakeArgList4(VdAddressOf(v), VdAddressOf(value), countConst, indexArray);
    return MakeOp(kNodeCall, VoidType(), SymNode(VariantHelper(setVarArrayName)), args);
}

void InstallVariantDispatch() {
    designatorHooks.parseVariantDispatch = ParseVariantDispatch;
    designatorHooks.parseVariantArrayAccess = ParseVariantArrayAccess;
}
