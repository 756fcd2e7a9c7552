// The for-in loop: the collection parsed and typed, the loop lowered by the collection's form,
// the body parsed inside it with the control variable and the counter protected, and the
// enumerator freed or cleared after it.

#include "for_in_statements.h"

#include <cstring>

#include "assignment_compatibility.h"
#include "diagnostics.h"
#include "enumerable_methods.h"
#include "exception_blocks.h"
#include "expression_hooks.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "field_access.h"
#include "for_statements.h"
#include "helped_types.h"
#include "index_expressions.h"
#include "managed_types.h"
#include "name_hash.h"
#include "options.h"
#include "scanner.h"
#include "scanner_state.h"
#include "self_and_result.h"
#include "standard_names.h"
#include "standard_routine_ids.h"
#include "symbol_names.h"
#include "system_imports.h"
#include "statement_parser.h"
#include "symbol.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_conversions.h"
#include "type_records.h"
#include "variable_addresses.h"

// Turns a for-in statement into ordinary loop nodes while the source is still being parsed.
// ForInStatement parses the collection and passes an empty FiLowering to FiLower, which picks a
// lowering by the form of the collection's type. That lowering fills in the pieces and sets the
// loop form as its last step, so an early return leaves the loop marked as failed. ForInStatement
// then parses the body, puts the element assignment in front of it, attaches it as the loop form
// requires, and joins the statements before and after. The hooks let code emission supply the
// length calls.
ForInServices forInServices{};

namespace {

constexpr std::int32_t kFiMsgCannotEnumerate = ErrId(512);  // E2430
constexpr std::uint8_t kFiNodeDynArrayLess = 116;           // 32-bit less-than
constexpr std::uint8_t kFiNodeLessEqual = 117;              // 32-bit less-or-equal
constexpr std::uint8_t kFiNodeLessEqual64 = 97;
constexpr std::uint8_t kFiNodeNotEqual = 115;
constexpr std::uint8_t kFiNodeIn = 142;
constexpr std::uint8_t kFiNodeStdCall = 172;
constexpr std::uint8_t kFiFinalizeValue = 68;
// The mark of the assignment that clears an enumerator after its loop.
constexpr std::uint8_t kFiEnumeratorCleared = 0x80;

// Length of a collection, typed as given: a call of the standard routine Length with its argument
// built, passed through code emission; without it, the standard routine's call as the evaluator
// reads it (the routine's number in place of its symbol).
Node* FiLength(Node* collection, TypeRecord* type) {
    if (forInServices.callStdProc) {
        Symbol* routine = ImportFromSystem(HashName("Length"), "Length");
        return forInServices.callStdProc(MakeOp(kNodeCall, type, SymNode(routine), MakeArgList1(collection)));
    }
    Node* length = MakeOp(kFiNodeStdCall, type, nullptr, MakeArgList1(collection));
    length->ivalue = kStdRoutineLength;
    length->valueFlags = kValYields;
    return length;
}

// Decides how ForInStatement attaches the body. A counting loop still needs its increment
// statement, a stepped loop got its step in the lowering, and an enumerator loop goes on to
// FiEnumeratorCleanUp. A failed one takes the plain loop path with a condition that is constantly
// False.
enum class FiLoop { kCounting, kStepped, kEnumerator, kFailed };

// What a lowering gives: statements before the loop, the loop, the assignment of the element at
// the top of the body, and statements after the loop.
struct FiLowering {
    // Stays kFailed until a lowering has built everything, so a lowering that reports an error can
    // simply return.
    FiLoop form = FiLoop::kFailed;
    Node* before = nullptr;
    Node* loop = nullptr;
    Node* element = nullptr;
    Node* after = nullptr;
    Symbol* counter = nullptr;   // the counting loop's variable, protected with the control
    Node* membership = nullptr;  // a set loop's test of the element
    // Room for four. The static array and string lowerings take the most, three at their largest;
    // a lowering that needs more than four must enlarge the array.
    Symbol* temps[4] = {};       // released when the statement is complete
    int tempCount = 0;
    Symbol* enumerator = nullptr;  // enumerator loops
    TypeRecord* enumeratorType = nullptr;
    Symbol* destroy = nullptr;
};

// Takes a temporary and records it in the lowering, so that ForInStatement can release it after
// the whole statement is built. Temporaries taken any other way would not be released there.
Symbol* FiTemp(FiLowering& l, TypeRecord* type) {
    Symbol* s = MakeTempVar(type, 0);
    l.temps[l.tempCount++] = s;
    return s;
}

void FiBefore(FiLowering& l, Node* statement) { l.before = StmtConcat(l.before, statement); }

// An expression counts as failed both when it is the shared error node and when it is another node
// that carries the error type.
bool FiIsError(Node* n) { return n == ErrorNode() || NodeTypeOf(n) == errorType; }

// The element of an indexable value at the counter, converted and checked as any index is.
Node* FiElement(Node* base, Node* index) { return ApplyIndex(base, index); }

// The element converted for the control variable: by assignment where that is allowed, else by a
// cast (a WideChar variable over AnsiChar elements).
Node* FiConvert(TypeRecord* controlType, Node* value) {
    if (IsAssCompat(controlType, NodeTypeOf(value), value)) return AssCompat(controlType, value);
    return Cast(value, controlType);
}

Node* FiAssignControl(Node* control, Node* value) {
    return MakeAssignStmt(control, FiConvert(NodeTypeOf(control), value));
}

// Checks the types alone, with no value node, because the element expression has not been built
// yet. It reports the mismatch itself, so callers return without a message of their own.
bool FiElementFits(TypeRecord* controlType, TypeRecord* element) {
    if (IsAssCompat(controlType, element, nullptr)) return true;
    CompTypeError(controlType, element);
    return false;
}

// Both bounds are included: 3..7 gives 7 - 3 + 1 = 5, and an empty range such as 0..-1 gives 0. An
// array without an index type also counts as 0.
std::int64_t FiIndexCount(const TypeRecord* array) {
    const TypeRecord* index = array->arr.indexType;
    return index ? index->ord.high - index->ord.low + 1 : 0;
}

// A negative size marks an open array, whose length is not known here; FiLower makes the same
// distinction.
bool FiStaticArray(const TypeRecord* t) { return t && t->form == kFormArray && t->size >= 0; }

Node* FiCardinal(std::int64_t v) { return MakeIntConst(StdType(kStdCardinal), static_cast<std::int32_t>(v)); }

Node* FiCondition(Node* condition, std::int32_t line) {
    return Nop(ConditionProbe(condition, kProbeWhileCondition, line), line);
}

Node* FiCompare(std::uint8_t kind, Node* a, Node* b) {
    Node* n = MakeOp(kind, StdType(kStdBoolean), a, b);
    n->valueFlags = kValYields;
    return n;
}

// Static arrays: the leading static dimensions flattened into one count, walked by a Cardinal
// counter through a pointer.
void FiStaticArrayLoop(FiLowering& l, Node* control, Node* collection, TypeRecord* arrayType, std::int32_t line) {
    TypeRecord* controlType = NodeTypeOf(control);
    std::int64_t count = 1;
    TypeRecord* element = arrayType;
    // Multiplies dimensions until the element is no longer a static array or is exactly the
    // control variable's type. For an array [0..1, 0..2] of Integer, an Integer control gives 2 *
    // 3 = 6 steps, while a control of the inner array type stops after the first dimension with 2
    // steps.
    do {
        std::int64_t n = FiIndexCount(element);
        if (n < 1) {
            // An empty dimension holds no element at all.
            count = 0;
            element = HookInstantiate(element->arr.elementType);
            break;
        }
        count *= n;
        element = HookInstantiate(element->arr.elementType);
    } while (FiStaticArray(element) && !IdenticalTypes(element, controlType));
    if (!FiElementFits(controlType, element)) return;

    // The loop walks the array through its address, so a collection that cannot be passed as a var
    // parameter, such as a computed value, is first stored in a temporary.
    if (!CanPassAsVarParameter(collection)) {
        Symbol* copy = FiTemp(l, arrayType);
        FiBefore(l, MakeAssignStmt(SymNode(copy), collection));
        collection = SymNode(copy);
    }
    std::int32_t size = element->size;
    // Elements of these sizes are read by indexing the flattened array with the counter. For other
    // sizes the pointer itself moves from element to element and the counter just counts the
    // steps.
    bool small = size == 0 || size == 1 || size == 2 || size == 4 || size == 8;
    TypeRecord* flat = nullptr;
    if (small) {
        TypeRecord* index = NewIndexType(StdType(kStdCardinal), 0, count - 1);
        flat = NewArrayType(index, element, static_cast<std::int32_t>(count));
    }
    TypeRecord* pointerType = MakePointerType(small ? flat : element, nullptr);
    Symbol* pointer = FiTemp(l, pointerType);
    FiBefore(l, MakeAssignStmt(SymNode(pointer), TakeVarAddressWithType(collection, pointerType)));

    Symbol* counter = FiTemp(l, StdType(kStdCardinal));
    l.counter = counter;
    l.loop = MakeForStmt(line, counter);
    // With no elements there is no valid last index: count - 1 would be -1, which a Cardinal
    // cannot hold. The node is turned into an empty statement instead, and the body is still
    // parsed and attached to it later.
    if (count == 0) {
        l.loop->kind = kNodeEmpty;
    } else {
        SetForStmtStartEndExpr(l.loop, FiCardinal(0), FiCardinal(count - 1), false);
    }
    if (small) {
        l.element = FiAssignControl(control, FiElement(MakeIndir(SymNode(pointer), 0, flat), SymNode(counter)));
    } else {
        // The pointer moves on right after the element is read, ahead of the user's statements, so
        // a continue in the body cannot skip the move. With 12-byte records the pointer advances
        // by 12 on each pass.
        l.element = StmtConcat(FiAssignControl(control, MakeIndir(SymNode(pointer), 0, element)),
                               MakeIncrStmt(line, SymNode(pointer), size));
    }
    l.form = FiLoop::kCounting;
}

// Dynamic and open arrays: a NativeInt counter from 0 in a stepped loop.
void FiDynamicArrayLoop(FiLowering& l, Node* control, Node* collection, TypeRecord* type, std::int32_t line) {
    bool dynamic = type->form == kFormDynArray;
    TypeRecord* array = dynamic ? type->dyn.arrayType : type;
    TypeRecord* element = HookInstantiate(array->arr.elementType);
    if (!FiElementFits(NodeTypeOf(control), element)) return;

    Symbol* copy = nullptr;
    // The temporary holds its own reference to the array, so assigning another array to the
    // collection variable inside the body does not change what the loop walks. An open array is
    // used in place.
    if (dynamic) {
        copy = FiTemp(l, type);
        FiBefore(l, MakeAssignStmt(SymNode(copy), collection));
        collection = SymNode(copy);
    }
    TypeRecord* counterType = StdType(kStdNativeInt);
    Symbol* counter = FiTemp(l, counterType);
    FiBefore(l, MakeAssignStmt(SymNode(counter), MakeIntConst(counterType, 0)));
    Node* condition;
    if (dynamic) {
        Node* length = forInServices.callDynArrayLength ? forInServices.callDynArrayLength(collection) : nullptr;
        if (!length) length = FiLength(collection, StdType(kStdInteger));
        if (NodeTypeOf(length) != counterType) length = Cast(length, counterType);
        // The length is part of the condition, so it is evaluated again on each test, unlike the
        // string loop, which stores it once. The comparison is strict: length 3 visits 0, 1 and 2.
        condition = FiCompare(kFiNodeDynArrayLess, SymNode(counter), length);
    } else {
        // For an open array the symbol attached to the index type serves as the high bound. That
        // bound is itself a valid index, hence less-or-equal: a high bound of 2 visits 0, 1 and 2.
        Symbol* high = array->arr.indexType ? array->arr.indexType->typeSym : nullptr;
        Node* bound = high ? SymNode(high) : MakeIntConst(StdType(kStdInteger), 0);
        if (NodeTypeOf(bound) != counterType) bound = Cast(bound, counterType);
        condition =
            FiCompare(counterType->form == kFormInt64 ? kFiNodeLessEqual64 : kFiNodeLessEqual, SymNode(counter), bound);
    }
    l.loop = MakeCForStmt(line, FiCondition(condition, line));
    SetCForStmtStep(l.loop, MakeForIncrStmt(line, SymNode(counter), false));
    l.element = FiAssignControl(control, FiElement(collection, SymNode(counter)));
    // Assigning nil after the loop drops the reference the temporary held, so the array is not
    // kept alive by a temporary that is no longer in use.
    if (copy) l.after = MakeAssignStmt(SymNode(copy), AssCompat(type, MakeNil()));
    l.counter = counter;
    l.form = FiLoop::kStepped;
}

// Strings: a copy, its length read once, and an Integer counter in a stepped loop.
void FiStringLoop(FiLowering& l, Node* control, Node* collection, TypeRecord* type, std::int32_t line) {
    TypeRecord* element = type->arr.elementType;
    if (!FiElementFits(NodeTypeOf(control), element)) return;
    TypeRecord* integer = StdType(kStdInteger);
    Symbol* copy = FiTemp(l, type);
    FiBefore(l, MakeAssignStmt(SymNode(copy), collection));
    // The start is 1 - low. Without an index type low is 1 and the counter starts at 0; with an
    // index type that begins at 0 it starts at 1, which passes over the length byte of a short
    // string.
    std::int64_t low = type->arr.indexType ? type->arr.indexType->ord.low : 1;
    Symbol* counter = FiTemp(l, integer);
    FiBefore(l, MakeAssignStmt(SymNode(counter), MakeIntConst(integer, static_cast<std::int32_t>(1 - low))));
    Node* length = FiLength(SymNode(copy), integer);
    if (NodeTypeOf(length) != integer) length = Cast(length, integer);
    Symbol* lengthTemp = FiTemp(l, integer);
    FiBefore(l, MakeAssignStmt(SymNode(lengthTemp), length));

    bool shortString = type->form == kFormShortString;
    // The comparison has to match the start value. For a string of length 3, a short string counts
    // 1 to 3 with less-or-equal, while the other strings count 0 to 2 with less-than.
    Node* condition =
        FiCompare(shortString ? kFiNodeLessEqual : kFiNodeDynArrayLess, SymNode(counter), SymNode(lengthTemp));
    l.loop = MakeCForStmt(line, FiCondition(condition, line));
    SetCForStmtStep(l.loop, MakeForIncrStmt(line, SymNode(counter), false));
    Node* index = SymNode(counter);
    // The counter of a long string starts from 0, so one is added to index one-based strings:
    // counters 0, 1, 2 read characters 1, 2, 3. With zero-based strings the counter is already the
    // index, as it is for a short string.
    if (!shortString && !(compOptions.featureFlags & kFeatureZeroBasedStrings)) {
        index = MakeOp(kNodeAdd, integer, index, MakeIntConst(integer, 1));
        index->valueFlags = kValYields;
    }
    l.element = FiAssignControl(control, FiElement(SymNode(copy), index));
    l.counter = counter;
    l.form = FiLoop::kStepped;
}

// Sets: an element temporary counts from the low to the high bound; elements that may be missing
// are tested against a copy of the set.
void FiSetLoop(FiLowering& l, Node* control, Node* collection, TypeRecord* type, std::int32_t line) {
    TypeRecord* controlType = NodeTypeOf(control);
    TypeRecord* element = type->set.elementType ? type->set.elementType : StdType(kStdByte);
    // A WideChar control over AnsiChar elements skips the assignment check, which could refuse it;
    // FiConvert falls back to a cast for this pair.
    bool widened = controlType && controlType->form == kFormWideChar && element->form == kFormAnsiChar;
    if (!widened && !FiElementFits(controlType, element)) return;

    Symbol* e = FiTemp(l, element);
    l.loop = MakeForStmt(line, e);
    Node* start;
    Node* end;
    // A set written as a single range supplies its bounds directly. Everything between them
    // belongs to the set, so neither a copy nor a membership test is needed.
    if (!IsSymbolLeaf(collection) && collection->kind == kNodeSetRange) {
        start = collection->op1;
        end = collection->op2;
        for (Node** bound : {&start, &end}) {
            TypeRecord* t = NodeTypeOf(*bound);
            if (t && (t->form != element->form || t->size != element->size)) *bound = Cast(*bound, element);
        }
    } else {
        std::int64_t low = 0;
        std::int64_t high = 0;
        bool complete = GetMinimalRange(collection, element, &low, &high) != 0;
        start = element->form == kFormInt64 ? MakeLongConst(element, low)
                                            : MakeIntConst(element, static_cast<std::int32_t>(low));
        end = element->form == kFormInt64 ? MakeLongConst(element, high)
                                          : MakeIntConst(element, static_cast<std::int32_t>(high));
        // The range contains elements that are missing, or that may be. For the constant [2, 3, 5]
        // the loop runs from 2 to 5 and the test drops 4. Testing a copy keeps changes the body
        // makes to the set variable from altering which elements are visited.
        if (!complete) {
            Symbol* copy = FiTemp(l, type);
            FiBefore(l, MakeAssignStmt(SymNode(copy), collection));
            l.membership = FiCompare(kFiNodeIn, SymNode(e), SymNode(copy));
        }
    }
    SetForStmtStartEndExpr(l.loop, start, end, false);
    l.element = FiAssignControl(control, SymNode(e));
    l.counter = e;
    l.form = FiLoop::kCounting;
}

// The type forms in which members can be searched. FiEnumeratorLoop uses this to decide whether
// its own message must still be given after the lookup has failed.
bool FiMemberForm(const TypeRecord* t) {
    return t && (t->form == kFormClass || t->form == kFormInterface || t->form == kFormRecord ||
                 t->form == kFormObject || t->form == kFormHelper);
}

// Enumerators of these forms are references: they can be compared with nil and cleared by
// assigning nil. Others, such as records, are finalised in place.
bool FiReferenceEnumerator(const TypeRecord* t) {
    return t->form == kFormClass || t->form == kFormInterface || t->form == kFormHelper;
}

// Objects: GetEnumerator into a temporary, a while loop on MoveNext, Current into the control.
void FiEnumeratorLoop(FiLowering& l, Node* control, Node* collection, TypeRecord* type, std::int32_t line) {
    EnumeratorDescription d{};
    // Remembered so that a failed lookup that reported something can be told from a silent one;
    // the suppression cache needs clearing only after a report.
    std::int32_t errors = errCnt;
    if (!IsEnumerableCollectionPattern(NodeTypeOf(control), type, &d)) {
        // A type without members has had this very message; after the report of what the
        // collection lacks, it is said at the same place, where a second error would be dropped.
        if (!FiMemberForm(HookInstantiate(type))) return;
        if (errCnt != errors) ClearMultipleMessageSupressionCache();
        Error(kFiMsgCannotEnumerate, GetTypeName(type));
        return;
    }
    Symbol* en = FiTemp(l, d.enumeratorType);
    // GetEnumerator runs once, before the loop. MoveNext is the loop condition and Current is read
    // at the top of the body, so Current is not touched before a MoveNext has returned True.
    FiBefore(l, MakeAssignStmt(SymNode(en), MakeCallNoParams(d.getEnumerator, collection)));
    l.loop = MakeLoopStmt(kNodeWhile, line, FiCondition(MakeCallNoParams(d.moveNext, SymNode(en)), line));
    Node* current;
    switch (d.currentKind) {
        case kCurrentField: current = AccessField(nullptr, d.currentType, SymNode(en), d.current); break;
        case kCurrentStaticField: current = SymNode(d.current); break;
        default: current = MakeCallNoParams(d.current, SymNode(en)); break;
    }
    l.element = FiAssignControl(control, current);
    l.enumerator = en;
    l.enumeratorType = d.enumeratorType;
    // Stays null when the enumerator has no parameterless destructor. This one field decides both
    // whether the body is parsed in a new try block and whether FiEnumeratorCleanUp builds the
    // finally block, so the two agree.
    l.destroy = FindMethodNoParams(d.enumeratorType, kSymDestructor, kStdNameDestroy);
    l.form = FiLoop::kEnumerator;
}

// The enumerator freed in a finally block, or cleared or finalised after the loop.
Node* FiEnumeratorCleanUp(FiLowering& l, Node* loop, std::int32_t line) {
    Node* en = SymNode(l.enumerator);
    bool reference = FiReferenceEnumerator(l.enumeratorType);
    if (l.destroy) {
        Node* call = MakeCallNoParams(l.destroy, en);
        // The call may come wrapped in a sequence whose second operand is the real call. The extra
        // ShortInt argument has to go to the end of that call's argument list, which may still be
        // empty, so the walk starts at the list's own link.
        Node* inner = !IsSymbolLeaf(call) && call->kind == kNodeSeq ? call->op2 : call;
        Node** tail = &inner->op2;
        while (*tail) tail = &(*tail)->op2;
        *tail = MakeArgList1(MakeIntConst(StdType(kStdShortInt), 1));
        Node* finallyBlock = NodeTypeOf(call) != VoidType() ? Drop(call) : call;
        // A reference enumerator is destroyed only if it is not nil, and it is set to nil
        // afterwards. A record or object enumerator has no nil state, so its destructor is called
        // unconditionally.
        if (reference) {
            Node* cleared = MakeAssignStmt(en, AssCompat(l.enumeratorType, MakeNil()));
            finallyBlock = MakeIfStmt(FiCompare(kFiNodeNotEqual, en, AssCompat(l.enumeratorType, MakeNil())),
                                      StmtConcat(finallyBlock, cleared), nullptr, line);
        }
        Node* guarded = MakeTryFinallyStmt(line, loop);
        SetTryFinallyStmtFinallyBlock(guarded, finallyBlock);
        return guarded;
    }
    // Without a destructor and without managed contents nothing is left to clean up, and the loop
    // is returned unchanged.
    if (!MustDestroy(l.enumeratorType)) return loop;
    // Here the clean-up goes into the statements after the loop, not into a finally block. For an
    // interface enumerator the nil assignment releases the reference.
    if (reference) {
        Node* cleared = MakeAssignStmt(en, AssCompat(l.enumeratorType, MakeNil()));
        cleared->nodeFlags |= kFiEnumeratorCleared;
        l.after = StmtConcat(l.after, cleared);
    } else {
        Node* finalised;
        if (typeInitializerServices.makeInitializeValueNode) {
            finalised =
                typeInitializerServices.makeInitializeValueNode(kFiFinalizeValue, l.enumerator, l.enumeratorType);
        } else {
            finalised = MakeStatement(kFiFinalizeValue, SymNode(l.enumerator), nullptr);
            finalised->type = l.enumeratorType;
        }
        l.after = StmtConcat(l.after, finalised);
    }
    return loop;
}

// Resolves generic and instantiated types first, because FiLower chooses the lowering by the
// type's form and needs the final one. The result may be null.
TypeRecord* FiCollectionType(Node* collection) {
    TypeRecord* t = NodeTypeOf(collection);
    if (!t) return t;
    if (t->form == kFormDynArray && t->gen.typeArgs) t = ReinstantiateIfGeneric(t);
    if (t->form == kFormInstantiated) t = HookInstantiate(t);
    if (t && t->typeSym) t = ExprImportType(t);
    return t;
}

void FiLower(FiLowering& l, Node* control, Node* collection, std::int32_t line) {
    TypeRecord* t = FiCollectionType(collection);
    // Returns quietly with the form still kFailed: a missing or error type, or a failed control
    // variable, gets no further message here.
    if (!t || t == errorType || FiIsError(control)) return;
    switch (t->form) {
        case kFormArray:
            if (t->size >= 0)
                FiStaticArrayLoop(l, control, collection, t, line);
            else
                FiDynamicArrayLoop(l, control, collection, t, line);
            return;
        case kFormDynArray: FiDynamicArrayLoop(l, control, collection, t, line); return;
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: FiStringLoop(l, control, collection, t, line); return;
        case kFormSet: FiSetLoop(l, control, collection, t, line); return;
        // Also receives types that cannot be enumerated at all, such as ordinals; the enumerator
        // lookup then fails and the loop is reported there.
        default: FiEnumeratorLoop(l, control, collection, t, line); return;
    }
}

// The try block the enumerator's finally block opens, for as long as the body is parsed.
class FiExceptionBlock {
public:
    // When open, the body gets a block number of its own and counts as outside any handler, even
    // if the loop itself stands in one. When not open, the shared state is left untouched.
    explicit FiExceptionBlock(bool open) : open_(open), handler_(inExcHandler), block_(excBlock) {
        if (!open_) return;
        inExcHandler = 0;
        excBlock = excBlockNext++;
    }
    // Restores the surrounding block and handler flag but not excBlockNext, so a number is not
    // handed out twice. Starting from block 0 with next 1, the body is block 1; afterwards the
    // block is 0 again and the next try takes 2.
    ~FiExceptionBlock() {
        if (!open_) return;
        inExcHandler = handler_;
        excBlock = block_;
    }
    FiExceptionBlock(const FiExceptionBlock&) = delete;
    FiExceptionBlock& operator=(const FiExceptionBlock&) = delete;

private:
    bool open_;
    std::int32_t handler_;
    std::int32_t block_;
};

// The stored bytes begin at the set type's first byte, so the offset is taken relative to it.
// Bytes outside the type's range, or a set without a value, count as empty.
bool FiByteSet(Node* set, std::int64_t byte) {
    const TypeRecord* t = set->type;
    if (byte < t->set.firstByte || byte > t->set.lastByte || !set->value) return false;
    return static_cast<const std::uint8_t*>(set->value)[byte - t->set.firstByte] != 0;
}

// Elements are numbered from the lowest bit of each byte: element 13 is bit 5 of byte 1, since 13
// / 8 is 1 and 13 % 8 is 5.
bool FiBitSet(Node* set, std::int64_t element) {
    const TypeRecord* t = set->type;
    std::int64_t byte = element / 8;
    if (byte < t->set.firstByte || byte > t->set.lastByte || !set->value) return false;
    auto bits = static_cast<const std::uint8_t*>(set->value)[byte - t->set.firstByte];
    return (bits >> (element % 8)) & 1;
}

}  // namespace

// Starts from the element type's bounds and narrows them to the bytes the set type stores. For
// Byte elements and stored bytes 4 to 7 that gives 32 to 63. A constant set is narrowed further to
// its first and last members, and its bits then show whether there are gaps.
int GetMinimalRange(Node* set, TypeRecord* elementType, std::int64_t* low, std::int64_t* high) {
    TypeRecord* st = NodeTypeOf(set);
    std::int64_t lo = elementType->ord.low;
    std::int64_t hi = elementType->ord.high;
    if (st && st->form == kFormSet) {
        if (8 * static_cast<std::int64_t>(st->set.firstByte) > lo)
            lo = 8 * static_cast<std::int64_t>(st->set.firstByte);
        if (8 * static_cast<std::int64_t>(st->set.lastByte) < hi)
            hi = 8 * static_cast<std::int64_t>(st->set.lastByte) + 7;
    }
    *low = lo;
    *high = hi;
    // The members of a set that is not constant are unknown here, so the type's range stands and
    // the result 0 asks the caller for a membership test.
    if (IsSymbolLeaf(set) || set->kind != kNodeConst || !st || st->form != kFormSet) return 0;

    std::int64_t first = -1;
    for (std::int64_t b = lo / 8; b <= hi / 8 && first < 0; ++b)
        if (FiByteSet(set, b)) first = b;
    // An empty constant gives the range 1..0, which a counting loop runs zero times, and 1 because
    // there is nothing to test.
    if (first < 0) {
        *low = 1;
        *high = 0;
        return 1;
    }
    std::int64_t last = first;
    for (std::int64_t b = hi / 8; b >= first; --b) {
        if (FiByteSet(set, b)) {
            last = b;
            break;
        }
    }
    // The bit searches need no limit, since the bytes they start in are known to hold at least one
    // member. For [2, 3, 5] byte 0 is 44, so the upward search stops at 2 and the downward one at
    // 5.
    std::int64_t firstElement = first * 8;
    while (!FiBitSet(set, firstElement)) ++firstElement;
    std::int64_t lastElement = last * 8 + 7;
    while (!FiBitSet(set, lastElement)) --lastElement;
    *low = firstElement;
    *high = lastElement;
    // A single gap is enough to require the test: in [2, 3, 5] element 4 is missing and the result
    // is 0, while [2..5] gives 1.
    for (std::int64_t v = firstElement; v <= lastElement; ++v)
        if (!FiBitSet(set, v)) return 0;
    return 1;
}

// Expects the current token to be "in" and the control variable to be parsed already. The lowering
// is complete before "do" is read, so the body is parsed with the loop node and its temporaries in
// place.
Node* ForInStatement(std::int32_t line, Node* control) {
    Scan();
    Node* collection = Expr(ctxExpr);
    FiLowering l;
    FiLower(l, control, collection, line);
    // After an error a loop that never runs takes the place of the real one, so the body is still
    // parsed and checked and the parser stays in step with the source.
    if (l.form == FiLoop::kFailed) l.loop = MakeLoopStmt(kNodeWhile, line, Nop(MakeBoolConst(0), line));

    ExpectStatementToken(tDo);
    Node* result;
    {
        LoopGroupScope group(l.loop);
        FiExceptionBlock block(l.form == FiLoop::kEnumerator && l.destroy);
        // Takes the assignable mark off the control variable, and off the counter below, while the
        // body is parsed. The lowering's own assignments to them are already built by now.
        PrepareControlVar(control);
        if (l.counter) PrepareControlVar(SymNode(l.counter));
        Node* body = Stmt(ctxStmt);
        if (l.element) {
            // The element is assigned before the user's statements, followed by a read of the
            // control variable whose value is dropped.
            body = StmtConcat(StmtConcat(l.element, Drop(control)), body);
            // The test encloses the element assignment too, so the control variable is not changed
            // for values that are not in the set.
            if (l.membership) body = MakeIfStmt(l.membership, body, nullptr, body->line);
        }
        WindUpControlVar(control);
        if (l.counter) WindUpControlVar(SymNode(l.counter));

        switch (l.form) {
            case FiLoop::kStepped:
                SetCForStmtBody(l.loop, body);
                FinalizeCForStmt(l.loop);
                break;
            case FiLoop::kCounting:
                SetForStmtBody(l.loop, body);
                // The counter is what gets incremented, not the control variable, which merely
                // receives a value on each pass.
                SetForStmtIncrStmt(l.loop, MakeForIncrStmt(line, SymNode(l.counter), false));
                FinalizeForStmt(l.loop);
                break;
            default: SetLoopStmtBody(l.loop, body); break;
        }
        // Must come before the parts are joined, because the clean-up may add statements to
        // l.after.
        result = l.form == FiLoop::kEnumerator ? FiEnumeratorCleanUp(l, l.loop, line) : l.loop;
    }
    result = StmtConcat(StmtConcat(l.before, result), l.after);
    // Released last, so loops nested in the body took their temporaries while these were still
    // held and cannot share them.
    for (int i = 0; i < l.tempCount; ++i) FreeTempVar(l.temps[i]);
    return result;
}
