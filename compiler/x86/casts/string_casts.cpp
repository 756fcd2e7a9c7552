// Casts to ShortString and to the long strings: the destination's address in EAX and the source
// in EDX, the maximum length or the element count in ECX, the AnsiString target's code page pushed
// or in ECX by the source's row, and the helper by source and target; an AnsiChar becomes a short
// string of one character without a call.

#include "casts.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "helper_calls.h"
#include "locations.h"
#include "node_dispatch.h"
#include "param_entry.h"
#include "register_allocator.h"
#include "stack_operations.h"
#include "string_conversions.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

// The rows of the long-string table.
enum : int {
    // The values index the rows of kLongStringHelpers, so the two must keep the same order. The
    // array rows put AnsiChar just before WideChar, which lets LongStringRow add CharArrayKind's 0
    // or 1, and they stand last so that CastToLongString can recognise an array with one
    // comparison.
    kRowAnsiChar = 0,
    kRowWideChar = 1,
    kRowShortString = 2,
    kRowAnsiString = 3,
    kRowWideString = 4,
    kRowUnicodeString = 5,
    kRowPAnsiChar = 6,
    kRowPWideChar = 7,
    kRowAnsiArray0 = 8,
    kRowWideArray0 = 9,
    kRowAnsiArray = 10,
    kRowWideArray = 11,
};

// The columns are the targets AnsiString, WideString and UnicodeString. Where a string row meets
// the column of its own kind the entry is an assignment: row 4, column 1 is "@WStrAsg", while row
// 4, column 0 converts with "@LStrFromWStr".
const char* const kLongStringHelpers[12][3] = {
    {"@LStrFromChar", "@WStrFromChar", "@UStrFromChar"},
    {"@LStrFromWChar", "@WStrFromWChar", "@UStrFromWChar"},
    {"@LStrFromString", "@WStrFromString", "@UStrFromString"},
    {"@LStrAsg", "@WStrFromLStr", "@UStrFromLStr"},
    {"@LStrFromWStr", "@WStrAsg", "@UStrFromWStr"},
    {"@LStrFromUStr", "@WStrFromUStr", "@UStrAsg"},
    {"@LStrFromPChar", "@WStrFromPChar", "@UStrFromPChar"},
    {"@LStrFromPWChar", "@WStrFromPWChar", "@UStrFromPWChar"},
    {"@LStrFromArray", "@WStrFromArray", "@UStrFromArray"},
    {"@LStrFromWArray", "@WStrFromWArray", "@UStrFromWArray"},
    {"@LStrFromPCharLen", "@WStrFromPCharLen", "@UStrFromPCharLen"},
    {"@LStrFromPWCharLen", "@WStrFromPWCharLen", "@UStrFromPWCharLen"},
};

// 0 AnsiChar, 1 WideChar, -1 an array of something else.
int CharArrayKind(const TypeRecord* t) {
    // A null type, a type that is no array and an array without an element type give -1 as well,
    // so a caller need not test for them first.
    if (!t || t->form != kFormArray || !t->arr.elementType) return -1;
    if (t->arr.elementType->form == kFormAnsiChar) return 0;
    if (t->arr.elementType->form == kFormWideChar) return 1;
    return -1;
}

// Reads the array part of the record, so the type must already be known to be an array. One
// without an index type counts as starting at 0.
bool IndexedFromZero(const TypeRecord* t) { return !t->arr.indexType || t->arr.indexType->ord.low == 0; }

int LongStringRow(const TypeRecord* s) {
    switch (s->form) {
        case kFormAnsiChar: return kRowAnsiChar;
        case kFormWideChar: return kRowWideChar;
        case kFormShortString: return kRowShortString;
        case kFormAnsiString: return kRowAnsiString;
        case kFormWideString: return kRowWideString;
        case kFormUnicodeString: return kRowUnicodeString;
        case kFormPointer:
            if (IsCharPointerOf(s, kFormAnsiChar)) return kRowPAnsiChar;
            if (IsCharPointerOf(s, kFormWideChar)) return kRowPWideChar;
            // This call must not return: control would run on into the array case and read a
            // pointer's record as an array's.
            CgInternal(kCgCastCharPointer);
        case kFormArray: {
            int kind = CharArrayKind(s);
            if (kind < 0) CgInternal(kCgCastStringSource);
            // An array[0..9] of AnsiChar gives 8 + 0, kRowAnsiArray0; an array[1..10] of WideChar
            // gives 10 + 1, kRowWideArray.
            return (IndexedFromZero(s) ? kRowAnsiArray0 : kRowAnsiArray) + kind;
        }
        default: CgInternal(kCgCastStringSource);
    }
}

}  // namespace

void CastToShortString(Node* node, Node* operand, TypeRecord* target, TypeRecord* source) {
    Node* dest = CastDestination(node, target);
    // The size includes the length byte: string[10] has size 11, so the helper is told 10.
    auto maximum = static_cast<std::uint32_t>(target->size - 1);
    const char* helper = nullptr;
    bool withMaximum = false;
    switch (source->form) {
        case kFormAnsiChar:
            LoadDestinationAndSource(dest, operand);
            // MOV [EAX+1], DL; MOV byte [EAX], 1.
            Gen3Bytes(0x88, 0x50, 0x01);
            Gen3Bytes(0xC6, 0x00, 0x01);
            FreeHelperArgRegs();
            FinishInDestination(node, dest);
            return;
        case kFormWideChar: helper = "@WCharToString", withMaximum = true; break;
        case kFormPointer: helper = "@_ctopasstr"; break;
        case kFormAnsiString: helper = "@LStrToString", withMaximum = true; break;
        case kFormWideString: helper = "@WStrToString", withMaximum = true; break;
        case kFormUnicodeString: helper = "@UStrToString", withMaximum = true; break;
        case kFormVariant: helper = "@VarToPStr"; break;
        case kFormArray:
            if (CharArrayKind(source) < 0) CgInternal(kCgCastStringSource);
            helper = IndexedFromZero(source) ? "@_CLenToPasStr" : "@_ArrayToPasStr";
            break;
        default: CgInternal(kCgCastStringSource);
    }
    LoadDestinationAndSource(dest, operand);
    ReserveEcx();
    // B9 is MOV ECX, imm32. Pointer and Variant sources meet neither condition, so ECX is reserved
    // for their helpers but given no value.
    if (withMaximum)
        GenByteLong(0xB9, maximum);
    else if (source->form == kFormArray)
        LoadElemCount(source);
    CallCastHelper(helper);
    FreeHelperArgRegs();
    FinishInDestination(node, dest);
}

void CastToLongString(Node* node, Node* operand, TypeRecord* target, TypeRecord* source) {
    // A target that is neither AnsiString nor WideString takes the UnicodeString column.
    int column = target->form == kFormAnsiString ? 0 : target->form == kFormWideString ? 1 : 2;
    bool ansi = column == 0;
    std::uint32_t codePage = ansi ? StringTypeCodePage(target) : 0;
    Node* dest = CastDestination(node, target);
    // Variants leave before LongStringRow, which has no row for them and would end in CgInternal.
    if (source->form == kFormVariant) {
        LoadDestinationAndSource(dest, operand);
        ReserveEcx();
        if (ansi) GenByteLong(0xB9, codePage);
        CallCastHelper(column == 0 ? "@VarToLStr" : column == 1 ? "@VarToWStr" : "@VarToUStr");
        FreeHelperArgRegs();
        FinishInDestination(node, dest);
        return;
    }
    // Looked up before the operands are loaded, so a source without a row is refused before the
    // call sequence begins.
    int row = LongStringRow(source);
    LoadDestinationAndSource(dest, operand);
    ReserveEcx();
    bool array = row >= kRowAnsiArray0;
    if (array) LoadElemCount(source);
    // For an array ECX already carries the element count, so the code page travels on the stack,
    // and stackAdjust is corrected after the call by these four bytes.
    if (ansi && array) PushImm(static_cast<std::int32_t>(codePage));
    // Here ECX is free for the code page. "@LStrAsg", AnsiString to AnsiString, is given none.
    if (ansi && !array && row != kRowAnsiString) GenByteLong(0xB9, codePage);
    CallCastHelper(kLongStringHelpers[row][column]);
    // The helper takes the pushed code page off the stack.
    if (ansi && array) cg.stackAdjust += 4;
    FreeHelperArgRegs();
    FinishInDestination(node, dest);
}

}  // namespace x86
