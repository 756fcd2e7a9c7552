// List literals: parsed untyped, and typed by their consumer as a set, a dynamic array, an open
// array of an element type or an array of const.

#include "list_literals.h"

#include "assignment_compatibility.h"
#include "call_building.h"
#include "call_hooks.h"
#include "diagnostics.h"
#include "dynamic_array_building.h"
#include "error_recovery.h"
#include "expression_hooks.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "message_ids.h"
#include "overload_sets.h"
#include "parameter_passing.h"
#include "real_types.h"
#include "routine_flags.h"
#include "scanner.h"
#include "set_constructors.h"
#include "string_conversions.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_conversions.h"
#include "type_queries.h"
#include "type_records.h"
#include "variable_addresses.h"

#include <vector>

namespace {

constexpr std::int32_t kMsgLlBadVarRecItem = ErrId(232);  // E2150
constexpr std::uint8_t kLlProcValueBit = 0x08;

// The void type is what marks the literal as untyped for IsUntypedListLiteral. It gets only
// kValYields, so a list of constants is not itself flagged constant.
Node* LlNewLiteral() {
    Node* n = MakeOp(kNodeListLiteral, VoidType(), nullptr, nullptr);
    n->valueFlags = kValYields;
    return n;
}

// An item is either one expression or, for low..high, an argument node pairing both bounds: [1,
// 3..5] gives the item 1 and the pair (3, 5). The range flag is only ever raised here, so the
// caller must clear it once before the first item.
Node* LlParseItem(std::uint8_t context, bool* range) {
    std::uint8_t itemContext = (context & kLlProcValueBit) ? ctxProcValue : ctxListExpr | ctxKeepList;
    Node* item = Expr(itemContext);
    if (token.code != tDotDot) return item;
    // Nested lists are kept untyped by the item context. One that turns out to be a low bound is
    // made a set here, before the pair hides it from a consumer that tests the item with
    // IsUntypedListLiteral.
    if (IsUntypedListLiteral(item)) item = ListLiteralToSet(item);
    Scan();
    Node* high = Expr(ctxExpr);
    *range = true;
    return MakeArgNode(item, high);
}

// A routine value that stands for its result where a value is wanted: a function, or a
// method reference whose Invoke is one.
bool LlCalledImplicitly(Node* item) {
    TypeRecord* t = HookInstantiate(NodeTypeOf(item));
    if (!t) return false;
    // A procedure without a result answers false and so stays a routine value, as there is nothing
    // a call could yield.
    if (t->form == kFormProcedure) return (t->proc.routineFlags & kProcFlagFunction) != 0;
    if (!IsRoutineValueType(t)) return false;
    TypeRecord* invoke = GetMethRefProcType(t);
    return invoke && (invoke->proc.routineFlags & kProcFlagFunction);
}

// Expects an array or dynamic array type. A dynamic array holds its element type one level down,
// in an inner array record, and each level is instantiated before it is read.
TypeRecord* LlElementOf(TypeRecord* arrayType) {
    TypeRecord* t = HookInstantiate(arrayType);
    if (t->form == kFormDynArray) t = HookInstantiate(t->dyn.arrayType);
    return HookInstantiate(t->arr.elementType);
}

Node* LlBadVarRecItem() {
    Error(kMsgLlBadVarRecItem);
    return ErrorNode();
}

// An item of an array of const as the variant record takes it; plain routine values stay, and
// a Comp of scale 0 keeps its Comp type.
Node* LlVarRecItem(Node* item) {
    TypeRecord* t = NodeTypeOf(item);
    // Items that already failed pass through unchanged, so one mistake does not also raise E2150.
    if (!t || t == errorType) return item;
    // The case is chosen by the generic base's form, but size, scale and subtype are read from the
    // item's own type.
    TypeRecord* g = GenericOfInstance(t);
    switch (g->form) {
        case kFormBoolean: return (t->ord.rangeMask & kRangeShortInt) ? item : Cast(item, StdType(kStdBoolean));
        // A 4-byte integer keeps its type, signed or unsigned; another size is cast to Integer.
        case kFormInteger: return t->size == 4 ? item : Cast(item, StdType(kStdInteger));
        case kFormProcedure: return LlCalledImplicitly(item) ? MakeIntoCall(item) : item;
        case kFormReal: {
            TypeRecord* standard = StdType(kStdExtended);
            // A scaled variable becomes Currency, while a scaled constant becomes a real of scale
            // 0. This test must precede the Comp test, which would otherwise turn a scaled Comp
            // into one of scale 0.
            if (t->real.scale >= 1)
                return CastReal(item, IsConstantNode(item) ? MakeRealType(0) : StdType(kStdCurrency));
            if (t->real.subtype == kRealComp) return CastReal(item, MakeCompType(0));
            return t->real.subtype == standard->real.subtype ? item : CastReal(item, standard);
        }
        case kFormArray:
            // A zero-based character array is passed by address, retyped as a character pointer.
            // Arrays with another lower bound or element are refused.
            if (IsZeroBasedArrayOf(t, kFormAnsiChar)) return TakeVarAddressWithType(item, PCharType());
            if (IsZeroBasedArrayOf(t, kFormWideChar)) return TakeVarAddressWithType(item, PWCharType());
            return LlBadVarRecItem();
        case kFormUntyped:
        case kFormEnum:
        case kFormSet:
        case kFormRecord:
        case kFormObject: return LlBadVarRecItem();
        // Depends on the order of the form numbers: unlisted forms up to kFormVariant pass
        // unchanged, and those after it are refused.
        default: return g->form > kFormVariant ? LlBadVarRecItem() : item;
    }
}

// Rewrites the items in their own cells and hands the same chain to the constructor node, so the
// list must not be used as an untyped literal afterwards. An empty list passes a null chain.
Node* LlArrayOfConst(Node* list) {
    if (!systemTVarRec || !systemTVarRec->type) InternalError("E", kEListLiteralNoTVarRec);
    for (Node* cell = list->op1; cell; cell = cell->op2) {
        cell->op1 = LlVarRecItem(cell->op1);
        // The cell carries its item's type, so it must be refreshed after the item may have been
        // replaced.
        cell->type = NodeTypeOf(cell->op1);
    }
    return MakeOpenArrayConstructorNode(systemTVarRec->type, list->op1);
}

Node* LlOpenArrayOf(TypeRecord* element, Node* list) {
    bool routineElements = IsRoutineValueType(element);
    for (Node* cell = list->op1; cell; cell = cell->op2) {
        Node* item = cell->op1;
        // For elements that are not routine values, a function named as an item is called first
        // and its result is what gets converted. For routine elements the routine itself is the
        // value.
        if (!routineElements && LlCalledImplicitly(item)) item = MakeIntoCall(item);
        cell->op1 = AssCompatEx(element, item, kAssCompatInferring);
        cell->type = NodeTypeOf(cell->op1);
    }
    return MakeOpenArrayConstructorNode(element, list->op1);
}

bool LlIsArrayOfConst(TypeRecord* formal) {
    TypeRecord* element = LlElementOf(formal);
    return element && IsTVarRecSym(element->typeSym);
}

// Picks the conversion by the formal's form. Forms other than set, array and dynamic array, and a
// formal without a type, end in an internal error, so overload resolution must have accepted the
// list beforehand.
Node* LlForFormal(TypeRecord* formal, Node* list) {
    TypeRecord* t = HookInstantiate(formal);
    std::uint8_t form = t ? t->form : static_cast<std::uint8_t>(kFormUntyped);
    switch (form) {
        case kFormSet: return ListLiteralToSet(list);
        case kFormArray:
            if (LlIsArrayOfConst(t)) return LlArrayOfConst(list);
            return LlOpenArrayOf(HookInstantiate(t->arr.elementType), list);
        case kFormDynArray:
            if (LlIsArrayOfConst(t)) return LlArrayOfConst(list);
            // The formal itself is passed rather than its instantiated form, so the temporary is
            // declared with the formal's own type.
            return AssCompatDynArrayListLiteral(formal, list);
        default: InternalError("E", kEListLiteralFormal);
    }
}

Node* LlHookParse(std::uint8_t argFlags) { return ParseListLiteral(argFlags); }

}  // namespace

bool IsUntypedListLiteral(const Node* e) {
    if (!e || IsSymbolLeaf(e) || e->kind != kNodeListLiteral) return false;
    // A missing type counts as untyped too.
    return !e->type || e->type->form == kFormUntyped;
}

Node* ParseListLiteral(std::uint8_t context) {
    Node* list = LlNewLiteral();
    Scan();  // [
    bool range = false;
    if (token.code != tRBracket) {
        // The link points at the slot for the next cell, first the list's own and then each cell's
        // op2, so items are appended in source order without a special case for the first.
        Node** link = &list->op1;
        for (;;) {
            Node* cell = MakeArgNode(LlParseItem(context, &range), nullptr);
            *link = cell;
            link = &cell->op2;
            if (token.code != tComma) break;
            Scan();
        }
    }
    // On a missing bracket the parser skips ahead, with a closing parenthesis or semicolon as
    // further stopping points. Only a found "]" is consumed, leaving the others to the enclosing
    // construct.
    if (token.code == tRBracket)
        Scan();
    else if (Skip(tRBracket, cRBracket | cRParen | cSemicolon) & cRBracket)
        Scan();
    // A single range settles the whole list, since the other consumers take plain items only: [1,
    // 3..5] is a set at once, [1, 3] stays open.
    return range ? ListLiteralToSet(list) : list;
}

Node* ListLiteralToSet(Node* list) { return SetOfItems(list->op1); }

// Only the first item decides, and for a range its low bound.
TypeRecord* ListLiteralElementType(Node* list) {
    Node* first = list->op1 ? list->op1->op1 : nullptr;
    if (!first) return nullptr;
    if (!IsSymbolLeaf(first) && first->kind == kNodeArg) first = first->op1;
    TypeRecord* t = NodeTypeOf(first);
    if (!t) return nullptr;
    if (t->form == kFormWideChar) return StdType(kStdAnsiChar);
    // Depends on the form order: forms up to kFormInteger have ordinal bounds, which the next test
    // reads.
    if (t->form == kFormUntyped || t->form > kFormInteger) return StdType(kStdByte);
    // Integers, and ordinals reaching outside 0..255, are narrowed by MakeByteSubRange; another
    // ordinal with bounds such as 0..2 is returned as it is.
    if (t->ord.low < 0 || t->ord.high >= 256 || t->form == kFormInteger) return MakeByteSubRange(t);
    return t;
}

Node* AssCompatDynArrayListLiteral(TypeRecord* d, Node* list) {
    TypeRecord* element = LlElementOf(d);
    // Inferring mode is used only while the element is still a type parameter.
    int mode = element && element->form == kFormTypeParam ? kAssCompatInferring : 0;
    std::vector<Node*> items;
    // All items are converted before the temporary is made, and the list's cells are left as they
    // were.
    for (Node* cell = list->op1; cell; cell = cell->op2) items.push_back(AssCompatEx(element, cell->op1, mode));
    if (items.empty()) return MakeNull(d);
    Symbol* temporary = MakeTempVar(d, 0);
    std::vector<Node*> stores;
    // Each store's index is its item's position: three items are stored at 0, 1 and 2, and the
    // count handed on is 3.
    for (std::size_t i = 0; i < items.size(); ++i)
        stores.push_back(ArrayStoreExpr(SymNode(temporary), items[i], static_cast<std::int32_t>(i)));
    return DynArrayValueOfStores(temporary, d, stores.data(), static_cast<std::int32_t>(stores.size()));
}

int IsAssCompatDynArrayListLiteral(TypeRecord* arrayType, Node* list) {
    TypeRecord* element = LlElementOf(arrayType);
    for (Node* cell = list->op1; cell; cell = cell->op2)
        if (!IsAssCompat(element, NodeTypeOf(cell->op1), cell->op1)) return 0;
    return 1;
}

int ListLiteralFits(TypeRecord* formal, Node* list) {
    TypeRecord* t = HookInstantiate(formal);
    if (!t) return 0;
    switch (t->form) {
        case kFormSet: {
            TypeRecord* element = t->set.elementType;
            for (Node* cell = list->op1; cell; cell = cell->op2) {
                Node* item = cell->op1;
                // A range is judged by its low bound alone.
                if (!IsSymbolLeaf(item) && item->kind == kNodeArg) item = item->op1;
                TypeRecord* it = NodeTypeOf(item);
                if (!it || it->form == kFormUntyped || it->form > kFormInteger) return 0;
                // A set type without an element type accepts items of any ordinal form. A wide
                // character is tested as an AnsiChar, matching ListLiteralElementType.
                if (element && !CompTypesNoError(element, it->form == kFormWideChar ? StdType(kStdAnsiChar) : it))
                    return 0;
            }
            return 1;
        }
        case kFormArray:
        // An array of const accepts any list at this point; unsuitable items are reported later,
        // by LlVarRecItem.
        case kFormDynArray: return LlIsArrayOfConst(t) || IsAssCompatDynArrayListLiteral(t, list);
        default: return 0;
    }
}

// Relinks second's cells instead of copying them, so both lists share those cells afterwards. An
// empty first works because the walk starts at its own item slot.
Node* ConcatListLiteral(Node* first, Node* second) {
    Node** link = &first->op1;
    while (*link) link = &(*link)->op2;
    *link = second->op1;
    return first;
}

void NormalizeListLiteralArgs(Node* arguments, TypeRecord* routineType) {
    if (!routineType) {
        // Without a chosen routine there is no formal to give a list its type, so an error node
        // takes its place and no untyped list is left in the arguments.
        for (Node* cell = arguments; cell; cell = cell->op2)
            if (IsUntypedListLiteral(cell->op1)) cell->op1 = ErrorNode();
        return;
    }
    Symbol* formal = FirstFormalArg(HookInstantiate(routineType));
    // Arguments and formals advance in step, also past arguments that are not lists. The walk ends
    // with the shorter chain, so surplus arguments stay untouched.
    for (Node* cell = arguments; cell && formal; cell = cell->op2, formal = NextFormalArg(formal)) {
        if (!IsUntypedListLiteral(cell->op1)) continue;
        cell->op1 = LlForFormal(formal->type, cell->op1);
        cell->type = NodeTypeOf(cell->op1);
    }
}

void InstallListLiteralHooks() {
    // Only empty slots are filled, so hooks installed earlier win and a second call changes
    // nothing.
    if (!callHooks.parseListLiteral) callHooks.parseListLiteral = LlHookParse;
    if (!callHooks.normalizeListLiteralArgs) callHooks.normalizeListLiteralArgs = NormalizeListLiteralArgs;
}
