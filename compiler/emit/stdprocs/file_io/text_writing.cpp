// Write and Writeln: each item written by the run-time routine of its form, width and decimals,
// every call taking the file the call before it returns; Writeln ends the line, Write of a text
// file flushes it.

#include <cstdint>

#include "diagnostics.h"
#include "file_io_lowering.h"
#include "message_ids.h"
#include "runtime_calls.h"
#include "scanner.h"
#include "standard_routine_calls.h"
#include "standard_routine_ids.h"
#include "statement_parser.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_conversions.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

// Builds one nested run-time call per statement: the file is the innermost argument, and each item
// wraps the call made for the item before it, so items are written in source order. CallWrite
// takes the file from the first argument or falls back on Output, then walks the remaining cells.
// For a text file, TwTextItem has TwConvert bring the value to a type a routine accepts and then
// has TwRoutine choose the name from that converted value, so the two must run in this order.
// Items of other files are checked against the element type and passed by address.
constexpr std::int32_t kTwMsgIllegalWrite = ErrId(136);  // E2054

// The run-time routines by type form: with a width, and without one.
struct TwNames {
    std::uint8_t form;
    const char* withWidth;
    const char* withoutWidth;
};
// Arrays have no row because TwConvert turns them into a short string or an address first. UInt64,
// Comp, Currency, wide text pointers and items with decimals are picked by TwRoutine before it
// looks here.
constexpr TwNames kTwNames[] = {
    {kFormBoolean, "@writebool", "@write0bool"},
    {kFormAnsiChar, "@writechar", "@write0char"},
    {kFormWideChar, "@writewchar", "@write0wchar"},
    {kFormInteger, "@writelong", "@write0long"},
    {kFormPointer, "@writecstring", "@write0cstring"},
    {kFormInt64, "@writeint64", "@write0int64"},
    {kFormReal, "@write1ext", "@write0ext"},
    {kFormShortString, "@writestring", "@write0string"},
    {kFormAnsiString, "@writelstring", "@write0lstring"},
    {kFormWideString, "@writewstring", "@write0wstring"},
    {kFormUnicodeString, "@writeustring", "@write0ustring"},
    {kFormVariant, "@writevariant", "@write0variant"},
};

// The null result has two uses: TwConvert's default case reads it as a form that cannot be
// written, and TwRoutine as no routine.
const TwNames* TwNamesOf(std::uint8_t form) {
    for (const TwNames& n : kTwNames)
        if (n.form == form) return &n;
    return nullptr;
}

bool TwCharArray(const TypeRecord* t, std::uint8_t charForm) {
    return t->form == kFormArray && t->arr.elementType && t->arr.elementType->form == charForm;
}

// Reads the array part of the record, so callers test TwCharArray first.
bool TwZeroBased(const TypeRecord* t) { return t->arr.indexType && t->arr.indexType->ord.low == 0; }

bool TwPointsTo(const TypeRecord* t, std::uint8_t form) {
    return t->form == kFormPointer && t->ptr.baseType && t->ptr.baseType->form == form;
}

// A pointer-form value that stands for wide text: a pointer to WideChar, or the address or
// conversion of a WideString, a UnicodeString or a zero-based WideChar array.
bool TwWideText(Node* value) {
    TypeRecord* t = FileTypeOf(value);
    if (TwPointsTo(t, kFormWideChar)) return true;
    // A symbol leaf is ruled out before its kind is compared with operator kinds and op1 is
    // followed.
    if (IsSymbolLeaf(value) || !(value->kind == kNodeAddressOf || value->kind == kNodeConvert)) return false;
    TypeRecord* o = FileTypeOf(value->op1);
    return o->form == kFormWideString || o->form == kFormUnicodeString ||
           (TwCharArray(o, kFormWideChar) && TwZeroBased(o));
}

#ifndef QX_TARGET_X86
// Also true for Currency, which is the same subtype with a non-zero scale; TwRoutine therefore
// tests currency before comp.
bool TwComp(const TypeRecord* t) { return t->form == kFormReal && t->real.subtype == kRealComp; }
bool TwCurrency(const TypeRecord* t) { return TwComp(t) && t->real.scale != 0; }
#endif

// The value as its routine takes it; null when its form has no routine.
Node* TwConvert(Node* value) {
    TypeRecord* t = FileTypeOf(value);
    switch (t->form) {
        case kFormBoolean:
            // A Boolean type of more than one byte, or one whose bounds span the full 32-bit
            // range, is reduced to the standard Boolean that the routine takes.
            if (t->size > 1 || (t->ord.low == INT32_MIN && t->ord.high == INT32_MAX))
                return Cast(value, StdType(kStdBoolean));
            return value;
        case kFormInteger:
            // A type of four bytes or more without the integer range bit goes as UInt64, so that
            // 4000000000, which is above 2147483647, keeps its value. Smaller subranges go as
            // their base type, unless they are their own base.
            if (t->size > 3) return (t->ord.rangeMask & kRangeInteger) ? value : Cast(value, StdType(kStdUInt64));
            if (t->ord.baseType && t->ord.baseType != t) return Cast(value, t->ord.baseType);
            return value;
        case kFormPointer: return TwPointsTo(t, kFormAnsiChar) || TwPointsTo(t, kFormWideChar) ? value : nullptr;
        case kFormReal:
#ifdef QX_TARGET_X86
            return t->real.subtype == kRealExtended && t->real.scale == 0 ? value : Cast(value, StdType(kStdExtended));
#else
            // Comp and Currency values stay unconverted because TwRoutine has routines of their
            // own for them; other reals become Extended unless they already have its subtype and
            // no scale.
            if (t->real.subtype == kRealComp) return value;
            return t->real.subtype == StdType(kStdExtended)->real.subtype && t->real.scale == 0
                       ? value
                       : Cast(value, StdType(kStdExtended));
#endif
        case kFormArray:
            // The string type is one larger than the array, for the length byte: 10 characters
            // give 11, and 255 give the limit of 256. An array of negative size also gets 256.
            if (TwCharArray(t, kFormAnsiChar) && (t->size < 0 || t->size < 256))
                return Cast(value, NewStringType(t->size < 0 ? 256 : t->size + 1));
            // Reached by WideChar arrays and by AnsiChar arrays of 256 bytes or more. They are
            // passed by address if their index starts at 0; one indexed from 1 yields null and so
            // the illegal-write error.
            if ((TwCharArray(t, kFormAnsiChar) || TwCharArray(t, kFormWideChar)) && TwZeroBased(t))
                return TakeVarAddress(value);
            return nullptr;
        default: return TwNamesOf(t->form) ? value : nullptr;
    }
}

// The routine that writes the converted value; null for none.
const char* TwRoutine(Node* value, bool width, bool decimals) {
    TypeRecord* t = FileTypeOf(value);
#ifdef QX_TARGET_X86
    bool comp = false;
    bool currency = false;
#else
    bool comp = TwComp(t);
    bool currency = TwCurrency(t);
#endif
    // Decimals are accepted for reals alone, so an integer written as n:8:2 gets no routine. The
    // width flag is not consulted here, since CallWrite finds decimals only after a width.
    if (decimals) {
        if (t->form != kFormReal) return nullptr;
        return currency ? "@Write2Currency" : comp ? "@Write2Comp" : "@write2ext";
    }
    if (t->form == kFormInt64 && (t->ord.rangeMask & kRangeUInt64)) return width ? "@writeuint64" : "@write0uint64";
    if (currency) return width ? "@Write1Currency" : "@Write0Currency";
    if (comp) return width ? "@Write1Comp" : "@Write0Comp";
    // Must come before the table, whose pointer row names the routines for AnsiChar text.
    if (t->form == kFormPointer && TwWideText(value)) return width ? "@writewcstring" : "@write0wcstring";
    const TwNames* names = TwNamesOf(t->form);
    if (!names) return nullptr;
    return width ? names->withWidth : names->withoutWidth;
}

// The call that writes one item to the file (the call before it, or the file's address).
Node* TwTextItem(Node* file, Node* item, Node* width, Node* decimals) {
    Node* value = TwConvert(item);
    const char* name = value ? TwRoutine(value, width != nullptr, decimals != nullptr) : nullptr;
    // Both failures meet here: a value that cannot be converted and a converted value without a
    // routine. Null tells CallWrite to leave the chain as it is.
    if (!name) {
        Error(kTwMsgIllegalWrite);
        return nullptr;
    }
    Node* args = decimals ? ArgList4(file, value, width, decimals)
                 : width  ? ArgList3(file, value, width)
                          : ArgList2(file, value);
    return FileCall(name, StdType(kStdPointer), args);
}

}  // namespace

Node* CallWrite(StdProcCall* call) {
    std::int32_t line = scannerState.line;
    bool writeln = call->id == kStdRoutineWriteln;
    Node* cell = call->args;
    Node* file = nullptr;
    TypeRecord* ft = nullptr;
    // A first argument that is not a file stays in the list and becomes the first item written to
    // Output.
    if (cell && IsFileForm(FileTypeOf(cell->op1))) {
        ft = FileTypeOf(cell->op1);
        if (writeln && ft->form == kFormFile) Error(kTwMsgIllegalWrite);
        file = FileAddress(cell->op1);
        cell = cell->op2;
    } else {
        Node* output = Output();
        ft = FileTypeOf(output);
        if (ft->form != kFormText) InternalError("ST", kStWriteOutputNotText);
        file = FileAddress(output);
    }
    // True even when the file is the sole argument, so Write(f) on a text file still flushes; a
    // bare Write flushes nothing.
    bool anyExpression = call->args != nullptr;
    while (cell) {
        Node* item = cell->op1;
        Node* width = nullptr;
        Node* decimals = nullptr;
        cell = cell->op2;
        // Width and decimals are cells of their own behind their item: Write(x:8:2, y) arrives as
        // x, 8, 2, y, and the marks in spare keep 8 and 2 from being taken for items.
        if (cell && cell->spare == kStdArgWidth) {
            width = cell->op1;
            cell = cell->op2;
            if (cell && cell->spare == kStdArgDecimals) {
                decimals = cell->op1;
                cell = cell->op2;
            }
        }
        Node* written = nullptr;
        if (ft->form == kFormText) {
            written = TwTextItem(file, item, width, decimals);
        } else {
            TypeRecord* element = ft->file.elementType;
            TypeRecord* it = FileTypeOf(item);
            if (!element || !CompTypes(element, it))
                CompTypeError(element ? element : StdType(kStdUntyped), it);
            else
                written = FileCall("@writerec", StdType(kStdPointer), ArgList2(file, TakeVarAddress(item)));
        }
        // After a faulty item the chain keeps its last good call, and the items that follow are
        // still checked.
        if (written) file = written;
    }
    if (writeln) {
        if (ft->form != kFormText) {
            // A second fault of the statement, reported even where the first one stands.
            ClearMultipleMessageSupressionCache();
            Error(kMsgIncompatible);
        } else {
            file = FileCall("@writeln", StdType(kStdPointer), ArgList1(file));
        }
    } else if (ft->form == kFormText && anyExpression) {
        file = FileCall("@Flush", StdType(kStdPointer), ArgList1(file));
    }
    Node* result = nullptr;
    // No call at the top means that nothing was built, and the statement becomes empty. Otherwise
    // the outermost call loses its Pointer type, as no further call takes its result.
    if (!IsSymbolLeaf(file) && file->kind == kNodeCall) {
        file->type = VoidType();
        result = file;
    } else {
        result = EmptyStatement();
    }
    result->line = line;
    return result;
}
