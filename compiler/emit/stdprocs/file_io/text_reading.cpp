// Read and Readln: each item read by the run-time routine of its form from the file (Input when
// none is named), the file evaluated once; Readln ends the line.

#include <cstdint>

#include "assignment_compatibility.h"
#include "diagnostics.h"
#include "file_io_lowering.h"
#include "message_ids.h"
#include "runtime_calls.h"
#include "standard_routine_calls.h"
#include "standard_routine_ids.h"
#include "statement_parser.h"
#include "symbol.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_conversions.h"
#include "type_records.h"
#include "type_sections.h"
#include "variable_addresses.h"

namespace {

// Turns a read statement into a list of run-time calls, one for each item. CallRead settles the
// file first, then sends the items of a text file through TrTextItem and reads those of a typed
// file as whole records. Numbers and characters come back as function results assigned to the
// item, while strings and character arrays are filled through their address. An item that fails is
// reported and adds nothing to the list, and the loop goes on to the next one.
constexpr std::int32_t kTrMsgIllegalRead = ErrId(137);  // E2055
constexpr std::uint16_t kTrNoCodePage = 0xFFFF;

// The longest text a buffer of the type takes, as the SmallInt the routines expect: an open
// string's is its hidden length parameter.
Node* TrMaximum(const TypeRecord* t) {
    // A negative size marks the open string, whose capacity is known only at run time; the symbol
    // of its index type holds it.
    if (t->form == kFormShortString && t->size < 0 && t->arr.indexType && t->arr.indexType->typeSym)
        return Cast(SymNode(t->arr.indexType->typeSym), StdType(kStdSmallInt));
    std::int32_t room = t->size;
    // Array capacity is counted in elements, not bytes. An array[0..9] of WideChar has 20 bytes,
    // so room is 20 / 2 = 10 and the result is 9.
    if (t->form == kFormArray && t->arr.elementType && t->arr.elementType->size > 0)
        room = t->size / t->arr.elementType->size;
    // One place is held back: the length byte of a short string, so string[20] with size 21 gives
    // 20, or the terminator of a character array.
    return MakeIntConst(StdType(kStdSmallInt), room - 1);
}

// The index must start at 0 for an array to be read as a null-terminated string; an array[1..10]
// of AnsiChar is rejected as an illegal type.
bool TrZeroBasedCharArray(const TypeRecord* t, std::uint8_t charForm) {
    return t->form == kFormArray && t->arr.elementType && t->arr.elementType->form == charForm && t->arr.indexType &&
           t->arr.indexType->ord.low == 0;
}

// One item read from a text file; null when the item cannot be read.
Node* TrTextItem(Node* file, Node* item) {
    if (!(NodeValueFlags(item) & kValAssignable)) {
        NotAssignable(item);
        return nullptr;
    }
    TypeRecord* t = FileTypeOf(item);
    const char* name = nullptr;
    TypeRecord* type = t;
    switch (t->form) {
        case kFormReal:
            name = "@readext";
            // Every real form is read as Extended, so the call has that type and not the item's
            // own.
            type = StdType(kStdExtended);
            break;
        // The range mask, not the size, decides. A Cardinal has four bytes but exceeds Integer's
        // range, so it is read with "@readint64".
        case kFormInteger: name = (t->ord.rangeMask & kRangeInteger) ? "@readlong" : "@readint64"; break;
        case kFormInt64: name = (t->ord.rangeMask & kRangeUInt64) ? "@ReadUInt64" : "@readint64"; break;
        case kFormAnsiChar: name = "@readchar"; break;
        case kFormWideChar: name = "@readwchar"; break;
        case kFormAnsiString: {
            std::uint16_t cp = AnsiStringCodePage(t);
            // The marker for no code page is not passed on; the run-time routine gets 0 instead.
            Node* codePage = MakeIntConst(StdType(kStdWord), cp == kTrNoCodePage ? 0 : cp);
            return FileCall("@readlstring", VoidType(), ArgList3(file, TakeVarAddress(item), codePage));
        }
        case kFormWideString: return FileCall("@readwstring", VoidType(), ArgList2(file, TakeVarAddress(item)));
        case kFormUnicodeString: return FileCall("@readustring", VoidType(), ArgList2(file, TakeVarAddress(item)));
        case kFormShortString:
            return FileCall("@readstring", VoidType(), ArgList3(file, TakeVarAddress(item), TrMaximum(t)));
        case kFormArray: {
            const char* reader = TrZeroBasedCharArray(t, kFormWideChar)   ? "@readwcstring"
                                 : TrZeroBasedCharArray(t, kFormAnsiChar) ? "@readcstring"
                                                                          : nullptr;
            // Other arrays leave the switch with no routine name and end in the error below.
            if (!reader) break;
            return FileCall(reader, VoidType(), ArgList3(file, TakeVarAddress(item), TrMaximum(t)));
        }
        default: break;
    }
    if (!name) {
        Error(kTrMsgIllegalRead);
        return nullptr;
    }
    return MakeAssign(item, FileCall(name, type, ArgList1(file)));
}

}  // namespace

Node* CallRead(StdProcCall* call) {
    Node* cell = call->args;
    Node* result = nullptr;
    Node* file = nullptr;
    TypeRecord* ft = nullptr;
    // The first argument is taken as the file only if its type is one; otherwise it is already the
    // first item and the file is Input.
    if (cell && IsFileForm(FileTypeOf(cell->op1))) {
        Node* named = cell->op1;
        ft = FileTypeOf(named);
        // The test relies on the node kinds of access paths lying together from kNodeField to
        // kNodeElement.
        if (!IsSymbolLeaf(named) && named->kind >= kNodeField && named->kind <= kNodeElement) {
            // An access path is evaluated once: its address is kept in a temporary.
            Symbol* temp = MakeTempVar(StdType(kStdPointer), 0);
            // This assignment opens the statement list, ahead of every read that uses the
            // temporary.
            result = MakeAssignStmt(SymNode(temp), FileAddress(named));
            file = SymNode(temp);
        } else {
            file = FileAddress(named);
        }
        cell = cell->op2;
    } else {
        Node* input = Input();
        ft = FileTypeOf(input);
        if (ft->form != kFormText) InternalError("ST", kStReadInputNotText);
        file = FileAddress(input);
    }
    for (; cell; cell = cell->op2) {
        Node* item = cell->op1;
        Node* read = nullptr;
        if (ft->form == kFormText) {
            read = TrTextItem(file, item);
        } else {
            TypeRecord* element = ft->file.elementType;
            TypeRecord* it = FileTypeOf(item);
            // Records are transferred whole, so the item must have the element type itself; an
            // Integer read from a file of a record type is reported with both types.
            if (!element || !IdenticalTypes(element, it))
                CompTypeError(element ? element : StdType(kStdUntyped), it);
            else
                read = FileCall("@readrec", VoidType(), ArgList2(file, TakeDestAddress(item)));
        }
        if (read) result = StmtConcat(result, read);
    }
    // The end of the line is read after all items, and only text files have lines, so Readln on a
    // typed file is an error.
    if (call->id == kStdRoutineReadln) {
        if (ft->form != kFormText)
            Error(kMsgIncompatible);
        else
            result = StmtConcat(result, FileCall("@readln", VoidType(), ArgList1(file)));
    }
    // Read(T) without items builds no call, and the caller still needs a statement.
    return result ? result : EmptyStatement();
}
