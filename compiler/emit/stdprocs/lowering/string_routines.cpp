// Strings and dynamic arrays: lengths and bounds, and the routines that change them, lowered to the
// System routines of each string kind.

#include "string_routines.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "assignment_compatibility.h"
#include "diagnostics.h"
#include "display_names.h"
#include "expression_state.h"
#include "field_access.h"
#include "instance_components.h"
#include "instantiation_entry_points.h"
#include "list_literals.h"
#include "managed_values.h"
#include "message_ids.h"
#include "name_hash.h"
#include "options.h"
#include "parameter_passing.h"
#include "real_types.h"
#include "routine_flags.h"
#include "runtime_calls.h"
#include "standard_routine_calls.h"
#include "standard_routine_ids.h"
#include "statement_parser.h"
#include "string_conversions.h"
#include "string_pointer_operators.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "system_imports.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_conversions.h"
#include "type_intrinsics.h"
#include "type_records.h"
#include "type_sections.h"
#include "unit_symbols.h"
#include "variable_addresses.h"
#include "constant_expressions.h"
#include "constant_values.h"

namespace {

// Turns calls of Length, High, Low, SetLength, Copy, Delete, Insert, Concat, SetString, Str and
// Val into trees: a constant where the answer is known, a read of a length byte or hidden bound,
// or a call of a System routine. LowerStringRoutine picks the lowering by the call's id; a
// lowering usually fetches its arguments by position and branches on the form of the resolved
// operand type. Arguments that the run-time routine changes are passed as addresses, and
// conversions are added before the call is built. The last part makes a shared string unique
// before one of its characters is passed as a variable parameter.
constexpr std::int32_t kSrMsgLongString = ErrId(280);       // E2198
constexpr std::int32_t kSrMsgNeedDimension = ErrId(328);    // E2246
constexpr std::int32_t kSrMsgDynArrayNeeded = ErrId(495);   // E2413
constexpr std::int32_t kSrMsgIncompatibleTwo = ErrId(92);   // E2010
constexpr std::int32_t kSrMsgSystemOutOfDate = ErrId(240);  // E2158
constexpr int kSrUnsafeCodeWarning = 47;                    // x1047 Unsafe code '%s'
constexpr int kSrInPlaceWarning = 68;                       // x1068
// Marks an AnsiString type with no fixed code page. Run-time routines are given 0 in its place, so
// the value has to go through SrCodePage on its way into a call.
constexpr std::uint16_t kSrNoCodePage = 0xFFFF;
constexpr std::uint32_t kSrRoutineInline = 0x2000000;

// A missing node, or one without a type, gives the untyped standard type, so callers can switch on
// the form at once. A leaf naming a type gives that type itself, which lets High(Byte) and High(b)
// share one path.
TypeRecord* SrTypeOf(Node* n) {
    if (!n) return StdType(kStdUntyped);
    if (IsSymbolLeaf(n) && NodeSym(n)->kind == kSymType) return NodeSym(n)->type;
    TypeRecord* t = NodeTypeOf(n);
    return t ? t : StdType(kStdUntyped);
}

bool SrIsTypeSym(Node* n) { return n && IsSymbolLeaf(n) && NodeSym(n)->kind == kSymType; }

// Replaces a closed instantiated type by the type it instantiates, so that switches on the form
// see an array or a string. Null, an open type, or one whose lookup gives nothing comes back
// unchanged.
TypeRecord* SrResolved(TypeRecord* t) {
    if (t && t->form == kFormInstantiated && !IsOpenType(t))
        if (TypeRecord* r = GetInstantiatedType(t)) return r;
    return t;
}

// ShortString is left out: its characters sit in the variable itself behind a length byte, so
// there is no heap block to clear or share.
bool SrLongString(const TypeRecord* t) {
    return t->form == kFormAnsiString || t->form == kFormWideString || t->form == kFormUnicodeString;
}

bool SrZeroBased() { return (compOptions.featureFlags & kFeatureZeroBasedStrings) != 0; }

Node* SrTyped(Node* call, TypeRecord* type) {
    call->type = type;
    return call;
}

// Argument i, counted from 0, found along the op2 chain of cells whose op1 holds the expression.
// Past the end the result is null, which is how callers notice an optional argument that was left
// out, such as the count of Copy.
Node* SrArg(StdProcCall* call, int i) {
    Node* cell = call->args;
    while (cell && i-- > 0) cell = cell->op2;
    return cell ? cell->op1 : nullptr;
}

int SrArgCount(StdProcCall* call) {
    int n = 0;
    for (Node* cell = call->args; cell; cell = cell->op2) ++n;
    return n;
}

Node* SrStrCall(const char* operation, TypeRecord* stringType, Node* args) {
    char name[64];
    return CallStd(StrProcName(name, operation, stringType), args);
}

Node* SrInteger(std::int32_t v) { return MakeIntConst(StdType(kStdInteger), v); }

// A code page as the run-time routines take it: none fixed is 0.
Node* SrCodePage(TypeRecord* ansiString) {
    std::uint16_t cp = AnsiStringCodePage(ansiString);
    return MakeIntConst(StdType(kStdWord), cp == kSrNoCodePage ? 0 : cp);
}

std::int32_t SrListCount(Node* list) {
    std::int32_t n = 0;
    for (Node* cell = list->op1; cell; cell = cell->op2) ++n;
    return n;
}

// The constant length of a string constant.
bool SrConstantLength(Node* e, std::int32_t* length) {
    // A symbol leaf is refused before the constant's fields are read, because those belong to
    // constant nodes. A constant node without a value record also gives false, so the caller
    // builds an ordinary length call instead of reading through null.
    if (!IsConstantNode(e) || IsSymbolLeaf(e) || e->kind != kNodeConst || !e->value) return false;
    TypeRecord* t = SrTypeOf(e);
    switch (t->form) {
        case kFormAnsiString:
            *length = static_cast<std::int32_t>(static_cast<const AnsiStringVal*>(e->value)->length);
            return true;
        case kFormWideString:
            *length = static_cast<std::int32_t>(static_cast<const WideStringVal*>(e->value)->length);
            return true;
        case kFormUnicodeString:
            *length = static_cast<std::int32_t>(static_cast<const UnicodeStringVal*>(e->value)->length);
            return true;
        default: return false;
    }
}

// The hidden high bound of an open array or open string parameter: its index type's symbol.
Node* SrHiddenHigh(TypeRecord* arrayType) { return SymNode(arrayType->arr.indexType->typeSym); }

Node* SrLengthCall(Node* e, TypeRecord* t, Symbol* routine, StdProcCall* call) {
    if (dbugExprFlag)
        return MakeOp(kNodeIntrinsicCall, StdType(kStdInteger), SymNode(routine), MakeArgNode(e, nullptr));
    if (t->form == kFormAnsiString) {
        // RawByteString accepts any code page without converting, so the cast lets the string be
        // measured as it stands. It is left out when the imported routine is inline and its first
        // value parameter is already an AnsiString with no fixed code page. If RawByteString
        // cannot be imported, the argument is passed as it is.
        Symbol* raw = TryImportSymbol(HashName("System"), "System", HashName("RawByteString"), "RawByteString");
        Symbol* lstrlen = ImportFromSystem(HashName("@LStrLen"), "@LStrLen");
        TypeRecord* lt = lstrlen->type;
        Symbol* first = lt && lt->form == kFormProcedure ? lt->proc.params : nullptr;
        bool takesAny = lt && lt->form == kFormProcedure && (lt->proc.routineFlags & kSrRoutineInline) && first &&
                        first->kind == kSymValParam && first->type && first->type->form == kFormAnsiString &&
                        AnsiStringCodePage(first->type) == kSrNoCodePage;
        if (raw && raw->kind == kSymType && !takesAny) e = Cast(e, raw->type);
        return SrTyped(CallStd("@LStrLen", ArgList1(e)), StdType(kStdInteger));
    }
    return SrTyped(SrStrCall("Len", t, ArgList1(e)), StdType(kStdInteger));
}

Node* SrLength(StdProcCall* call) {
    Node* a = SrArg(call, 0);
    // A list literal has no run-time length to read, so its cells are counted: Length([5, 6, 7])
    // is the constant 3.
    if (IsUntypedListLiteral(a)) return MakeConst(StdType(kStdNativeInt), SrListCount(a));
    TypeRecord* t = SrResolved(SrTypeOf(a));
    std::int32_t length = 0;
    switch (t->form) {
        case kFormPointer: {
            TypeRecord* target = t->ptr.baseType;
            if (target && target->form == kFormAnsiChar)
                return SrTyped(CallStd("@PCharLen", ArgList1(a)), StdType(kStdInteger));
            if (target && target->form == kFormWideChar)
                return SrTyped(CallStd("@PWCharLen", ArgList1(a)), StdType(kStdInteger));
            InternalError("ST", kStLengthOfPointer);
        }
        case kFormDynArray: return MakeDynArrayLengthNode(a, call->routine);
        case kFormShortString:
            // The size of string[N] is N + 1, counting the length byte at offset 0, so a constant
            // whose type has size 6 gives 5. A variable reads that byte instead, because its text
            // may be shorter than its type allows.
            if (IsConstantNode(a)) return MakeIntConst(StdType(kStdByte), t->size - 1);
            return MakeField(a, 0, StdType(kStdByte));
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
            if (SrConstantLength(a, &length)) return SrInteger(length);
            return SrLengthCall(a, t, call->routine, call);
        case kFormArray: {
            TypeRecord* index = t->arr.indexType;
            // An index range whose high is below its low marks an open array parameter, whose
            // length is the hidden high bound plus 1. A fixed array is counted from its bounds:
            // array[3..7] gives 7 - 3 + 1 = 5.
            if (index->ord.high < index->ord.low)
                return MakeOp(kNodeAdd, StdType(kStdInteger), SrHiddenHigh(t), SrInteger(1));
            return SrInteger(static_cast<std::int32_t>(index->ord.high - index->ord.low + 1));
        }
        default: Error(kMsgIncompatible); return ErrorNode();
    }
}

// High and Low share this path, and the flag picks the end to take. An array or ShortString is
// replaced by its index type, so High of array[1..10] is answered by the subrange 1..10.
Node* SrHighLow(StdProcCall* call) {
    bool high = call->id == kStdRoutineHigh;
    Node* a = SrArg(call, 0);
    // Elements of a literal are numbered from 0, so three of them give High 2, and an empty list
    // gives -1, one below its Low.
    if (IsUntypedListLiteral(a)) return MakeConst(StdType(kStdNativeInt), high ? SrListCount(a) - 1 : 0);
    TypeRecord* t = SrTypeOf(a);
    if (possibleGenericType[t->form] && t->gen.typeParams) {
        ErrorWithType2(ErrId(87), t);
        return ErrorNode();
    }
    t = SrResolved(t);
    if (t->form == kFormArray || t->form == kFormShortString) t = SrResolved(t->arr.indexType);
    switch (t->form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
            // Low 0 with a negative high is the index of an open array, whose bound is known at
            // run time. Other ranges fold to a constant, and so does a type name, which has no
            // parameter to read.
            if (t->ord.low != 0 || t->ord.high >= 0 || SrIsTypeSym(a))
                return MakeConst(LocalConstType(t), static_cast<std::int32_t>(high ? t->ord.high : t->ord.low));
            // The index type of an open array parameter: its hidden high bound.
            if (!high) return SrInteger(0);
            return MakeOp(kNodeConvert, StdType(kStdInteger), SymNode(t->typeSym), nullptr);
        case kFormDynArray:
            if (!high) return SrInteger(0);
            // A type name has no instance to measure, so High gives -1, the bound of an empty
            // array.
            if (SrIsTypeSym(a)) return SrInteger(-1);
            return MakeDynArrayHighNode(a, call->routine);
        case kFormInt64: {
            // The constant is UInt64 when the type has the UInt64 range bit but not the Int64 one.
            // A bound of 2^64 - 1 would read as -1 in a signed constant.
            bool unsignedOnly = (t->ord.rangeMask & kRangeUInt64) && !(t->ord.rangeMask & kRangeInt64);
            return MakeLongConst(StdType(unsignedOnly ? kStdUInt64 : kStdInt64), high ? t->ord.high : t->ord.low);
        }
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: {
            // Low of a long string depends only on the zero-based option. High is the length when
            // strings start at 1 and the length minus 1 when they start at 0: 3 or 2 for a string
            // of three characters, 0 or -1 for an empty one.
            if (!high) return SrInteger(SrZeroBased() ? 0 : 1);
            if (SrIsTypeSym(a)) {
                Error(kSrMsgLongString, call->name);
                return ErrorNode();
            }
            Node* length = SrLengthCall(a, t, call->routine, call);
            // The evaluator's form of SrLengthCall names call->routine, which is High here and not
            // Length, so the node is replaced by a run-time length call.
            if (dbugExprFlag) length = SrTyped(SrStrCall("Len", t, ArgList1(a)), StdType(kStdInteger));
            return SrZeroBased() ? MakeOp(kNodeSub, StdType(kStdInteger), length, SrInteger(1)) : length;
        }
        default: Error(kMsgIncompatible); return ErrorNode();
    }
}

// Casts only when the size differs from NativeInt, so the lengths in SetLength's list all end up
// as wide as a NativeInt.
Node* SrNative(Node* e) {
    TypeRecord* native = StdType(kStdNativeInt);
    return SrTypeOf(e)->size == native->size ? e : Cast(e, native);
}

Node* SrSetLength(StdProcCall* call) {
    Node* target = SrArg(call, 0);
    TypeRecord* t = SrResolved(SrTypeOf(target));
    Node* address = TakeDestAddress(target);
    if (t->form == kFormDynArray) {
        Node* list = MakeArgNode(address, nullptr);
        Node** tail = &list->op2;
        int lengths = 0;
        TypeRecord* cur = t;
        Node* single = nullptr;
        // Lengths are consumed in step with the nesting of the type: for an array of array of
        // Integer, SetLength(a, 3, 4) appends 3 and then 4. The walk stops when the lengths run
        // out or the element type is no longer a dynamic array.
        for (Node* cell = call->args->op2; cell && cur && cur->form == kFormDynArray; cell = cell->op2) {
            single = cell->op1;
            *tail = MakeArgNode(SrNative(cell->op1), nullptr);
            tail = &(*tail)->op2;
            ++lengths;
            cur = SrResolved(cur->dyn.arrayType->arr.elementType);
        }
        if (lengths == 0) {
            Error(kSrMsgNeedDimension);
            return ErrorNode();
        }
        // One dimension set to a constant 0 releases the array, so it becomes an assignment of
        // nil. The address must be an address-of node, because its operand is reused as the target
        // of that assignment.
        if (lengths == 1 && IsConstantNode(single) && GetInt64Value(single) == 0) {
            if (IsSymbolLeaf(address) || address->kind != kNodeAddressOf) InternalError("ST", kStSetLengthNotAddress);
            return MakeAssign(address->op1, MakeNil());
        }
        return MakeOp(kNodeIntrinsicCall, VoidType(), SymNode(call->routine), list);
    }
    Node* length = SrArg(call, 1);
    // A constant length below 1, negative ones included, clears a long string through its Clr
    // routine. A ShortString with such a length still goes to the SetLength call at the end.
    if (SrLongString(t) && IsConstantNode(length) && GetInt64Value(length) < 1)
        return SrTyped(SrStrCall("Clr", t, ArgList1(address)), VoidType());
    // An AnsiString block records its code page, so the declared one goes along for a block that
    // has to be allocated.
    if (t->form == kFormAnsiString)
        return SrTyped(SrStrCall("SetLength", t, ArgList3(address, length, SrCodePage(t))), VoidType());
    return SrTyped(SrStrCall("SetLength", t, ArgList2(address, length)), VoidType());
}

// The largest count, for a Copy without one.
Node* SrLargestCount(bool arrayLike) {
#ifndef QX_TARGET_X86
    // This stands for "to the end". Off x86 an array Copy gets 2^63 - 1 as an Int64; a string
    // Copy, and an array Copy on x86, get 2147483647.
    if (arrayLike) return MakeLongConst(StdType(kStdInt64), std::numeric_limits<std::int64_t>::max());
#else
    (void)arrayLike;
#endif
    return SrInteger(std::numeric_limits<std::int32_t>::max());
}

// Copies the literal at compile time, with new cells that point to the same element expressions.
// That needs a constant index and count; otherwise an error is reported and the list returned
// whole. The count needs no null test, because SrCopy fills it in whenever there is an index.
Node* SrCopyListLiteral(Node* list, Node* index, Node* count) {
    if (!index || !IsConstantNode(index) || !IsConstantNode(count)) {
        Error(kSrMsgDynArrayNeeded);
        return list;
    }
    std::int64_t at = GetInt64Value(index);
    std::int64_t n = GetInt64Value(count);
    std::int64_t length = SrListCount(list);
    // A negative start uses up part of the count: start -1 and count 3 on a list of four become
    // start 0 and count 2. A start past the end is moved to the length, so nothing is copied.
    if (at < 0) {
        n += at;
        at = 0;
    }
    if (at > length) at = length;
    // The test uses length - at and not at + n, since n can be the largest Int64 and the sum would
    // overflow. Afterwards at + n is at most the length, which the loop below relies on.
    if (n > length - at) n = length - at;
    if (n < 0) n = 0;
    Node* copy = MakeOp(kNodeListLiteral, list->type, nullptr, nullptr);
    copy->valueFlags = list->valueFlags;
    Node** tail = &copy->op1;
    std::int64_t i = 0;
    for (Node* cell = list->op1; cell && i < at + n; cell = cell->op2, ++i) {
        if (i < at) continue;
        *tail = MakeArgNode(cell->op1, nullptr);
        tail = &(*tail)->op2;
    }
    return copy;
}

Node* SrCopy(StdProcCall* call) {
    Node* source = SrArg(call, 0);
    Node* index = SrArg(call, 1);
    Node* count = SrArg(call, 2);
    bool literal = IsUntypedListLiteral(source);
    TypeRecord* t = SrResolved(SrTypeOf(source));
    bool arrayLike = literal || t->form == kFormDynArray;
    // The count is filled in only when there is an index: a dynamic array copied without one goes
    // to @DynArrayCopy, which takes no range.
    if (index && !count) count = SrLargestCount(arrayLike);
    if (literal) return SrCopyListLiteral(source, index, count);
    if (t->form == kFormDynArray) {
        Node* call0 = index ? CallStd("@DynArrayCopyRange", ArgList4(source, TypeInfoRef(t), index, count))
                            : CallStd("@DynArrayCopy", ArgList2(source, TypeInfoRef(t)));
        return SrTyped(call0, SrTypeOf(source));
    }
    TypeRecord* result = SrTypeOf(source);
    // An open string has a negative size, so the result gets a type of 256 bytes: the length byte
    // and up to 255 characters.
    if (t->form == kFormShortString && t->size < 0) result = NewStringType(256);
    return SrTyped(SrStrCall("Copy", t, ArgList3(source, index, count)), result);
}

Node* SrDelete(StdProcCall* call) {
    Node* target = SrArg(call, 0);
    Node* index = SrArg(call, 1);
    Node* count = SrArg(call, 2);
    TypeRecord* t = SrResolved(SrTypeOf(target));
    Node* address = TakeDestAddress(target);
    Node* args;
    if (t->form == kFormShortString) {
#ifdef QX_TARGET_X86
        args = ArgList3(address, index, count);
#else
        TypeRecord* indexType = t->arr.indexType;
        // Off x86 the routine also takes the destination's maximum length. An open string supplies
        // its hidden high bound; string[20], indexed 0..20, supplies 20 - 0 = 20.
        Node* maximum = t->size < 0 ? SrHiddenHigh(t)
                                    : SrInteger(static_cast<std::int32_t>(indexType->ord.high - indexType->ord.low));
        args = ArgList4(address, maximum, index, count);
#endif
        return SrTyped(CallStd("@Delete", args), VoidType());
    }
    if (t->form == kFormDynArray)
        return SrTyped(CallStd("@DynArrayDelete", ArgList4(address, index, count, TypeInfoRef(t))), VoidType());
    return SrTyped(SrStrCall("Delete", t, ArgList3(address, index, count)), VoidType());
}

// The writable name of the routine that inserts one element.
char helperName[64] = "@DynArrayInsertElem";

Node* SrInsertElement(Node* source, Node* address, Node* index, TypeRecord* arrayType, TypeRecord* element) {
    // The helper is imported before the call is built because its first declared parameter decides
    // how the source is passed. Without a procedure of that name in System there is no parameter
    // list to work from, so the error is fatal.
    Symbol* helper = ImportFromSystem(HashName(helperName), helperName);
    TypeRecord* ht = helper ? helper->type : nullptr;
    if (!ht || ht->form != kFormProcedure) FatalMessage(kSrMsgSystemOutOfDate, "System", helperName);
    // An expression such as i + 1 has no address. It is stored in a new temporary, and the
    // sequence node runs the store first and then yields the temporary, which can be passed by
    // reference.
    if (!CanPassAsVarParameter(source)) {
        Symbol* temp = DefNewTemp(&defExprCallBack, element);
        Node* store = MakeAssignStmt(SymNode(temp), source);
        store->valueFlags |= kNodeSequence;
        source = NewSeqNode(store, SymNode(temp));
    }
    source = PassAsVarOrUntypedConstParam(ht->proc.params, source);
    return SrTyped(CallStd(helperName, ArgList4(source, address, index, TypeInfoRef(arrayType))), VoidType());
}

Node* SrInsert(StdProcCall* call) {
    Node* source = SrArg(call, 0);
    Node* target = SrArg(call, 1);
    Node* index = SrArg(call, 2);
    TypeRecord* t = SrResolved(SrTypeOf(target));
    TypeRecord* st = SrTypeOf(source);
    if (t->form == kFormDynArray) {
        TypeRecord* element = GetElementType(t);
        Node* address = TakeDestAddress(target);
        bool array;
        // A list literal can mean several elements or, where the element type accepts a list, a
        // single one. The array reading is tried first, so it wins when both fit.
        if (IsUntypedListLiteral(source)) {
            if (IsAssCompatDynArrayListLiteral(t, source)) {
                source = AssCompatDynArrayListLiteral(t, source);
                array = true;
            } else if (IsAssCompat(element, st, source)) {
                source = AssCompat(element, source);
                array = false;
            } else {
                Error(kSrMsgIncompatibleTwo, "Literal list", TypeSymbolName(t));
                return ErrorNode();
            }
        } else if (SrResolved(st) == t) {
            // The resolved type records are compared by identity, so a source of the target's own
            // array type is inserted whole. A source of another type is tried as one element.
            array = true;
        } else if (IsAssCompat(element, st, source)) {
            source = AssCompat(element, source);
            array = false;
        } else {
            CompTypeError(t, st);
            return ErrorNode();
        }
        if (!array) return SrInsertElement(source, address, index, t, element);
        return SrTyped(CallStd("@DynArrayInsert", ArgList4(source, address, index, TypeInfoRef(t))), VoidType());
    }
    // The routine is chosen by the target's kind alone, so a source of another kind is converted
    // first: a UnicodeString inserted into an AnsiString becomes an AnsiString here.
    if (st->form != t->form) {
        switch (t->form) {
            case kFormShortString: source = Stringize(source); break;
            case kFormAnsiString: source = LStringize(source, 1); break;
            case kFormWideString: source = WStringize(source, 1); break;
            case kFormUnicodeString: source = UStringize(source, 1); break;
            default: break;
        }
    }
    if (t->form == kFormShortString) {
        // The destination is passed as System's open string: its address and its maximum length.
        Symbol* open = TryImportSymbol(HashName("System"), "System", HashName("OpenString"), "OpenString");
        if (!open || open->kind != kSymType || !open->type || open->type->form != kFormShortString)
            return SrTyped(CallStd("@Insert", ArgList3(source, TakeDestAddress(target), index)), VoidType());
        // PassOpenArray adds its arguments after the source and returns the link where the list
        // continues. The index has to be hung on that link to come last.
        Node* args = ArgList1(source);
        Node** tail = PassOpenArray(&args->op2, nullptr, open->type, kParamNotConst, target);
        *tail = ArgList1(index);
        return SrTyped(CallStd("@Insert", args), VoidType());
    }
    return SrTyped(SrStrCall("Insert", t, ArgList3(source, TakeDestAddress(target), index)), VoidType());
}

Node* SrConcat(StdProcCall* call) {
    // Folds from the left, so Concat(a, b, c) becomes (a + b) + c. A single argument is returned
    // as it is.
    Node* result = SrArg(call, 0);
    for (Node* cell = call->args ? call->args->op2 : nullptr; cell; cell = cell->op2)
        result = HandleVariantPCharOrStringOp(kNodeAdd, result, cell->op1);
    return result;
}

// Two separate choices name the routine: the target gives the string kind and the buffer gives the
// character width. A wide buffer can therefore fill an AnsiString, through FromPWCharLen.
Node* SrSetString(StdProcCall* call) {
    Node* target = SrArg(call, 0);
    Node* buffer = SrArg(call, 1);
    Node* length = SrArg(call, 2);
    TypeRecord* t = SrResolved(SrTypeOf(target));
    // This first value survives only for a nil buffer, which has no character type of its own.
    // Typed buffers overwrite it below.
    bool wide = t->form == kFormWideString || t->form == kFormUnicodeString;
    TypeRecord* bt = SrResolved(SrTypeOf(buffer));
    switch (bt->form) {
        case kFormArray: {
            TypeRecord* index = bt->arr.indexType;
            TypeRecord* element = bt->arr.elementType;
            // An array serves as a buffer only if it starts at 0 and holds characters. It is then
            // passed by address, like a pointer to its first character.
            if (index->ord.low != 0 || (element->form != kFormAnsiChar && element->form != kFormWideChar)) {
                Error(kMsgIncompatible);
                return EmptyStatement();
            }
            wide = element->form == kFormWideChar;
            buffer = TakeVarAddress(buffer);
            break;
        }
        case kFormPointer: {
            TypeRecord* target0 = bt->ptr.baseType;
            if (target0 && target0->form == kFormAnsiChar) {
                wide = false;
            } else if (target0 && target0->form == kFormWideChar) {
                wide = true;
            } else if (target0 && target0->form != kFormUntyped) {
                Error(kMsgIncompatible);
                return EmptyStatement();
            } else if (!IsNil(buffer)) {
                // An untyped pointer is accepted only as nil, since nothing else about it tells
                // whether its characters take one byte or two.
                Error(kMsgIncompatible);
                return EmptyStatement();
            }
            break;
        }
        default: InternalError("ST", kStSetStringBuffer);
    }
    Node* address = TakeDestAddress(target);
    if (t->form == kFormShortString) {
        if (wide) {
            Error(kMsgIncompatible);
            return EmptyStatement();
        }
        return SrTyped(CallStd("@SetString", ArgList3(address, buffer, length)), VoidType());
    }
    const char* operation = wide ? "FromPWCharLen" : "FromPCharLen";
    if (t->form == kFormAnsiString)
        return SrTyped(SrStrCall(operation, t, ArgList4(address, buffer, length, SrCodePage(t))), VoidType());
    return SrTyped(SrStrCall(operation, t, ArgList3(address, buffer, length)), VoidType());
}

bool SrFits(const TypeRecord* t, std::uint16_t range) { return (t->ord.rangeMask & range) != 0; }

// A type with both range bits counts as signed, so only types that reach beyond Int64 take the
// unsigned routines.
bool SrUInt64Only(const TypeRecord* t) { return SrFits(t, kRangeUInt64) && !SrFits(t, kRangeInt64); }

// The target is the last argument, with width and decimals between: three arguments give a width,
// four give both. The value is widened first, the routine's name is built from its new type, and
// the text, a short string, is converted to the target's kind when assigned.
Node* SrStr(StdProcCall* call) {
    int n = SrArgCount(call);
    Node* value = SrArg(call, 0);
    Node* width = n > 2 ? SrArg(call, 1) : nullptr;
    Node* decimals = n > 3 ? SrArg(call, 2) : nullptr;
    Node* target = SrArg(call, n - 1);
    TypeRecord* vt = SrTypeOf(value);
    bool real = vt->form == kFormReal;
    if (vt->form == kFormInteger) {
        // Narrow integers are widened to a type that has a routine. A 4-byte type without the
        // Integer range bit, such as Cardinal, goes to Int64; as an Integer, 3000000000 would come
        // out negative.
        if (SrFits(vt, kRangeSmallInt) || vt->size > 3) {
            if (vt->size == 1)
                value = Cast(value, StdType(kStdSmallInt));
            else if (vt->size <= 4 && !SrFits(vt, kRangeInteger))
                value = Cast(value, StdType(kStdInt64));
        } else if (vt->size == 2 || vt->size == 3) {
            value = Cast(value, StdType(kStdInteger));
        }
    } else if (real) {
        // Off x86 a kRealComp value with scale 0 or 1 keeps its type and gets a routine of its
        // own. On x86 it goes through Extended like the other reals.
        bool scaled = vt->real.subtype == kRealComp && (vt->real.scale == 0 || vt->real.scale == 1);
#ifdef QX_TARGET_X86
        scaled = false;
#endif
        if (!scaled) {
            if (vt->real.subtype == kRealComp) value = CastReal(value, StdType(kStdExtended));
            value = Cast(value, StdType(kStdExtended));
        }
    }
    vt = SrTypeOf(value);
    // The name grows in two steps: an Integer without width gives @str0long, with width @strlong,
    // and an Extended with width gives @str2ext. The type was read again just above because the
    // casts may have changed it.
    std::string name = "@str";
    if (!width)
        name += "0";
    else if (real)
        name += "2";
    if (vt->form == kFormInteger)
        name += "long";
    else if (vt->form == kFormInt64)
        name += SrUInt64Only(vt) ? "uint64" : "int64";
    else if (vt->form == kFormReal && vt->real.subtype == kRealComp)
        name += vt->real.scale == 1 ? "Currency" : "Comp";
    else
        name += "ext";
    // The routine for a real with a width also takes decimals, so -1 is passed when none were
    // written.
    if (real && width && !decimals) decimals = MakeIntConst(StdType(kStdSmallInt), -1);
    Node* args = width ? (decimals ? ArgList3(value, width, decimals) : ArgList2(value, width)) : ArgList1(value);
    Node* text = SrTyped(CallStd(name.c_str(), args), NewExprStringType(256));
    TypeRecord* tt = SrResolved(SrTypeOf(target));
    switch (tt->form) {
        case kFormShortString: return MakeAssign(target, text);
        case kFormAnsiString: return MakeAssign(target, LStringize(text, 0));
        case kFormWideString: return MakeAssign(target, WStringize(text, 0));
        case kFormUnicodeString: return MakeAssign(target, UStringize(text, 0));
        case kFormArray:
            // A zero-based character array receives the text through a routine that takes its
            // address. Other arrays fall through to the error.
            if (tt->arr.indexType->ord.low == 0 && tt->arr.elementType->form == kFormAnsiChar)
                return SrTyped(CallStd("@_PasToCStr", ArgList2(text, TakeDestAddress(target))), VoidType());
            if (tt->arr.indexType->ord.low == 0 && tt->arr.elementType->form == kFormWideChar)
                return SrTyped(CallStd("@_PasToWCStr", ArgList2(text, TakeDestAddress(target))), VoidType());
            [[fallthrough]];
        default: Error(kMsgIncompatible); return ErrorNode();
    }
}

Node* SrVal(StdProcCall* call) {
    Node* text = SrArg(call, 0);
    Node* variable = SrArg(call, 1);
    Node* code = SrArg(call, 2);
    bool ansi = (compOptions.featureFlags & kFeatureAnsiMode) != 0;
    TypeRecord* st = SrTypeOf(text);
    // The parsing routines get one string kind, chosen by the ANSI-mode option, so text of another
    // kind is converted first.
    if (ansi && st->form != kFormAnsiString) text = LStringize(text, 0);
    if (!ansi && st->form != kFormUnicodeString) text = UStringize(text, 0);
    // The routine stores the error position through this variable's address, so its size must be
    // exactly 4 bytes; a smaller variable would be overrun.
    if (SrTypeOf(code)->size != 4) {
        Error(kMsgIncompatible);
        return ErrorNode();
    }
    Node* args = ArgList2(text, TakeDestAddress(code));
    TypeRecord* vt = SrResolved(SrTypeOf(variable));
    Node* value;
    // The variable's type picks the parser. An integer type without the Integer range bit, such as
    // Cardinal, is read as Int64, so 3000000000 is accepted. The @ValLong result is typed as the
    // variable itself, the others as a standard type.
    if (vt->form == kFormReal)
        value = SrTyped(CallStd("@ValExt", args), StdType(kStdExtended));
    else if (vt->form == kFormInt64 && SrUInt64Only(vt))
        value = SrTyped(CallStd("@ValUInt64", args), StdType(kStdUInt64));
    else if (vt->form == kFormInt64 || (vt->form == kFormInteger && !SrFits(vt, kRangeInteger)))
        value = SrTyped(CallStd("@ValInt64", args), StdType(kStdInt64));
    else
        value = SrTyped(CallStd("@ValLong", args), vt);
    return MakeAssign(variable, value);
}

}  // namespace

// A given routine symbol becomes the evaluator's callee; without one, Length is looked up in
// System. In ordinary compilation the symbol is ignored.
Node* MakeDynArrayLengthNode(Node* e, Symbol* routine) {
    if (dbugExprFlag) {
        Node* callee = routine ? SymNode(routine) : StdRoutineCallee(kStdRoutineLength, "Length");
        return MakeOp(kNodeIntrinsicCall, StdType(kStdNativeInt), callee, MakeArgNode(e, nullptr));
    }
    return SrTyped(CallStd("@DynArrayLength", ArgList1(e)), StdType(kStdNativeInt));
}

Node* MakeDynArrayHighNode(Node* e, Symbol* routine) {
    if (dbugExprFlag) {
        Node* length = MakeDynArrayLengthNode(e, routine);
        TypeRecord* lt = NodeTypeOf(length);
        return MakeOp(kNodeSub64, lt, length, MakeConst(lt, 1));
    }
    return SrTyped(CallStd("@DynArrayHigh", ArgList1(e)), StdType(kStdNativeInt));
}

Node* CallDynArrayLength(Node* e) { return MakeDynArrayLengthNode(e, nullptr); }
Node* CallDynArrayHigh(Node* e) { return MakeDynArrayHighNode(e, nullptr); }

namespace {

// The element access itself, under an element wrapper or not.
Node* SrElementAccess(Node* node) {
    // An element wrapper keeps the access in op2. A node that is not an indirection after
    // unwrapping gives null, so callers do not read op2 of something unrelated.
    if (node && !IsSymbolLeaf(node) && node->kind == kNodeElement) node = node->op2;
    return node && !IsSymbolLeaf(node) && node->kind == kNodeIndir ? node : nullptr;
}

}  // namespace

int NeedsToFixAssignmentIntoString(Node* node) {
    Node* access = SrElementAccess(node);
    if (!access || !access->op2) return 0;
    Node* string = access->op2;
    // A ShortString gives 0 because it is stored in place and not shared, and so does a string
    // that cannot be assigned.
    return SrLongString(SrTypeOf(string)) && (NodeValueFlags(string) & kValAssignable) ? 1 : 0;
}

// Call this for a node that NeedsToFixAssignmentIntoString answered with 1. A node that is not a
// long string's element ends in an internal error, after both warnings.
Node* FixAssignmentIntoString(Node* node) {
    Warn(kSrUnsafeCodeWarning, "String index to var param");
    Warn(kSrInPlaceWarning);
    Node* access = SrElementAccess(node);
    Node* string = access ? access->op2 : nullptr;
    TypeRecord* t = string ? SrTypeOf(string) : StdType(kStdUntyped);
    const char* unique = nullptr;
    switch (t->form) {
        case kFormAnsiString: unique = "@UniqueStringA"; break;
        case kFormUnicodeString: unique = "@UniqueStringU"; break;
        case kFormWideString: return node;  // never shared
        default: InternalError("ST", kStFixNotString);
    }
    // The string goes by address because the routine may replace it with a private copy. The
    // pointer it returns becomes the base of the access, so the write lands in that copy and not
    // in characters that other strings share.
    access->op2 = SrTyped(CallStd(unique, ArgList1(TakeVarAddress(string))), StdType(kStdPointer));
    return node;
}

Node* LowerStringRoutine(StdProcCall* call) {
    switch (call->id) {
        case kStdRoutineLength: return SrLength(call);
        case kStdRoutineHigh:
        case kStdRoutineLow: return SrHighLow(call);
        case kStdRoutineSetLength: return SrSetLength(call);
        case kStdRoutineCopy: return SrCopy(call);
        case kStdRoutineDelete: return SrDelete(call);
        case kStdRoutineInsert: return SrInsert(call);
        case kStdRoutineConcat: return SrConcat(call);
        case kStdRoutineSetString: return SrSetString(call);
        case kStdRoutineStr: return SrStr(call);
        case kStdRoutineVal: return SrVal(call);
        // Other ids stay an intrinsic call without a result, their arguments untouched.
        default: return MakeOp(kNodeIntrinsicCall, VoidType(), SymNode(call->routine), call->args);
    }
}
