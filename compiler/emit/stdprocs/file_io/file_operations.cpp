// The file routines Assign to GetDir, Reset and Rewrite, each a call of its run-time routine with
// the file passed by address.

#include <cstdint>
#include <cstdio>

#include "assignment_compatibility.h"
#include "diagnostics.h"
#include "expression_state.h"
#include "file_io_lowering.h"
#include "message_ids.h"
#include "name_hash.h"
#include "options.h"
#include "parameter_passing.h"
#include "routine_flags.h"
#include "runtime_calls.h"
#include "standard_routine_calls.h"
#include "standard_routine_ids.h"
#include "string_conversions.h"
#include "symbol.h"
#include "system_imports.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

// Builds the run-time calls for the file routines other than reading and writing.
// LowerFileOperation picks a builder by routine id; the builder fetches its arguments by position,
// fills in omitted optional ones and returns a typed call. The file's form, text or not, decides
// between routine variants and which extra arguments are allowed. A missing required argument
// gives the error node, while surplus arguments are reported and the call is still built.
constexpr std::int32_t kFoMsgTooManyParameters = ErrId(116);  // E2034
constexpr std::int32_t kFoUntypedRecordSize = 128;

bool FoAnsiMode() { return (compOptions.featureFlags & kFeatureAnsiMode) != 0; }

Node* FoInteger(std::int32_t v) { return MakeIntConst(StdType(kStdInteger), v); }

// A file name in the default string class.
Node* FoName(Node* name) { return FoAnsiMode() ? LStringize(name, 1) : UStringize(name, 1); }

// Tells a file name from a record size in the second argument of Reset and Rewrite. Pointers count
// as names, so a character pointer is accepted; an integer is not a name and is left as the size.
bool FoIsName(Node* e) {
    TypeRecord* t = FileTypeOf(e);
    switch (t->form) {
        case kFormPointer:
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: return true;
        default: return false;
    }
}

// A value in the range of the routine's Word parameter: checked unless its range fits.
Node* FoWord(Node* e) {
    TypeRecord* t = FileTypeOf(e);
    TypeRecord* word = StdType(kStdWord);
    // An integer type already within Word's range needs no check. A one-byte value is still cast,
    // to bring it to Word's width.
    if (t->form == kFormInteger && (t->ord.rangeMask & kRangeWord)) return t->size == 1 ? Cast(e, word) : e;
    Node* checked = CheckBounds(e, word);
    // When CheckBounds returns null the expression is used as it stands.
    return checked ? checked : e;
}

Node* FoAssign(StdProcCall* call) {
    Node* file = FileArg(call, 0);
    Node* name = FileArg(call, 1);
    if (!file || !name) return ErrorNode();
    // Only a text file carries a code page. Assign(T, S) passes 0 for it, and a third argument is
    // first brought to Word.
    if (FileTypeOf(file)->form == kFormText) {
        Node* codePage = FileArg(call, 2);
        codePage = codePage ? FoWord(codePage) : MakeIntConst(StdType(kStdWord), 0);
        return FileCall("@AssignText", VoidType(), ArgList3(FileAddress(file), FoName(name), codePage));
    }
    // For any other file form a third argument is reported.
    if (FileArg(call, 2)) Error(kFoMsgTooManyParameters);
    return FileCall("@AssignFile", VoidType(), ArgList2(FileAddress(file), FoName(name)));
}

// Reset and Rewrite: an optional file name assigned first, then the open with the record size.
Node* FoOpen(StdProcCall* call) {
    // The stem is completed with "File" or "Text" below, which is why it stops at "@Rewrit": the
    // results are "@RewritFile" and "@RewritText". The longest is 11 characters and fits the
    // 16-byte buffer with its terminator.
    const char* stem = call->id == kStdRoutineReset ? "@Reset" : "@Rewrit";
    Node* file = FileArg(call, 0);
    if (!file) return ErrorNode();
    Node* size = FileArg(call, 1);
    Node* assign = nullptr;
    // A name in second place moves the record size to third place. Reset(F, 'x.dat', 4) assigns
    // the name and opens with 4, while Reset(F, 4) has no name and opens with 4 directly.
    if (size && FoIsName(size)) {
        assign = FileCall("@AssignFile", VoidType(), ArgList2(FileAddress(file), FoName(size)));
        size = FileArg(call, 2);
    } else if (FileArg(call, 2)) {
        Error(kFoMsgTooManyParameters);
    }
    TypeRecord* ft = FileTypeOf(file);
    char name[16];
    Node* open = nullptr;
    if (ft->form == kFormFile) {
        TypeRecord* element = ft->file.elementType;
        // A typed file takes its record size from its element, and a size written by the user is
        // reported and replaced. For a file of a record with one 4-byte Integer the size passed is
        // 4.
        if (element && element->form != kFormUntyped) {
            if (size) Error(kFoMsgTooManyParameters);
            size = FoInteger(element->size);
        } else if (!size) {
            // An untyped file opened without a size gets the default of 128.
            size = FoInteger(kFoUntypedRecordSize);
        } else if (FileTypeOf(size)->size < 4) {
            size = Cast(size, StdType(kStdInteger));
        }
        std::snprintf(name, sizeof name, "%sFile", stem);
        open = FileCall(name, VoidType(), ArgList2(FileAddress(file), size));
    } else {
        // A text file has no record size, so one that was given is reported and left out of the
        // call.
        if (size) Error(kFoMsgTooManyParameters);
        std::snprintf(name, sizeof name, "%sText", stem);
        open = FileCall(name, VoidType(), ArgList1(FileAddress(file)));
    }
    // The assignment must come first, because the open works on the name it sets.
    return assign ? StmtConcat(assign, open) : open;
}

Node* FoBlock(StdProcCall* call) {
    bool read = call->id == kStdRoutineBlockRead;
    Node* file = FileArg(call, 0);
    Node* buffer = FileArg(call, 1);
    Node* count = FileArg(call, 2);
    if (!file || !buffer || !count) return ErrorNode();
    Node* address = nullptr;
    TypeRecord* bt = FileTypeOf(buffer);
    bool longString = bt->form == kFormAnsiString || bt->form == kFormWideString || bt->form == kFormUnicodeString;
    // BlockRead stores into the buffer, so the buffer is taken as a destination; BlockWrite only
    // reads from it. A constant long string is passed as its own value instead of through an
    // address.
    if (read)
        address = TakeDestAddress(buffer);
    else if (longString && IsConstantNode(buffer))
        address = buffer;
    else
        address = TakeVarAddress(buffer);
    Node* result = FileArg(call, 3);
    if (result) {
        // The count of what was transferred is stored through this address as four bytes, so a
        // variable of another size is refused: a Word gives an incompatible types error and no
        // call.
        if (FileTypeOf(result)->size != 4) {
            Error(kMsgIncompatible);
            return ErrorNode();
        }
        result = TakeDestAddress(result);
    } else {
        // The run-time routine takes four arguments in every case; nil stands for the omitted
        // result variable.
        result = MakeConst(StdType(kStdPointer), 0);
    }
    return FileCall(read ? "@BlockRead" : "@BlockWrite", VoidType(),
                    ArgList4(FileAddress(file), address, count, result));
}

Node* FoGetDir(StdProcCall* call) {
    Node* drive = FileArg(call, 0);
    Node* target = FileArg(call, 1);
    if (!drive || !target) return ErrorNode();
    TypeRecord* t = FileTypeOf(target);
    switch (t->form) {
        case kFormShortString: {
            // The destination is passed as System's open string: its address and its maximum length.
            Symbol* open = TryImportSymbol(HashName("System"), "System", HashName("OpenString"), "OpenString");
            // When System offers no OpenString type that is a short string, the call passes the
            // target's address alone, without a maximum length.
            if (!open || open->kind != kSymType || !open->type || open->type->form != kFormShortString)
                return FileCall("@SGetDir", VoidType(), ArgList2(drive, TakeDestAddress(target)));
            Node* args = ArgList1(drive);
            // The open string's address and length are linked behind the drive cell. For a
            // string[20] target the list becomes the drive, the address and 20.
            PassOpenArray(&args->op2, nullptr, open->type, kParamNotConst, target);
            return FileCall("@SGetDir", VoidType(), args);
        }
        case kFormUnicodeString: return FileCall("@UGetDir", VoidType(), ArgList2(drive, TakeDestAddress(target)));
        case kFormWideString: return FileCall("@WGetDir", VoidType(), ArgList2(drive, TakeDestAddress(target)));
        // AnsiString targets arrive here, as does any form not named above.
        default: return FileCall("@LGetDir", VoidType(), ArgList2(drive, TakeDestAddress(target)));
    }
}

Node* FoSetTextBuf(StdProcCall* call) {
    Node* file = FileArg(call, 0);
    Node* buffer = FileArg(call, 1);
    if (!file || !buffer) return ErrorNode();
    Node* size = FileArg(call, 2);
    // An omitted size is that of the whole buffer: an array[0..99] of AnsiChar gives 100.
    if (!size) size = FoInteger(FileTypeOf(buffer)->size);
    return FileCall("@SetTextBuf", VoidType(), ArgList3(FileAddress(file), TakeVarAddress(buffer), size));
}

// A routine of the file alone; Eof, Eoln, SeekEof and SeekEoln read Input without an argument.
Node* FoOfFile(StdProcCall* call, const char* name, TypeRecord* type) {
    // The routine name and result type come from the caller; only the file argument is worked out
    // here, and it is passed by address whether named or defaulted.
    Node* file = FileArg(call, 0);
    if (!file) file = Input();
    return FileCall(name, type, ArgList1(FileAddress(file)));
}

}  // namespace

Node* LowerFileOperation(StdProcCall* call) {
    TypeRecord* boolean = StdType(kStdBoolean);
    switch (call->id) {
        case kStdRoutineAssign:
        case kStdRoutineAssignFile: return FoAssign(call);
        case kStdRoutineAppend: return FoOfFile(call, "@Append", VoidType());
        case kStdRoutineClose:
        case kStdRoutineCloseFile: return FoOfFile(call, "@Close", VoidType());
        case kStdRoutineErase: return FoOfFile(call, "@Erase", VoidType());
        case kStdRoutineEof: {
            Node* file = FileArg(call, 0);
            // Without an argument the file will be Input, which is text, so the text variant is
            // chosen. This must agree with the default that FoOfFile fills in.
            bool text = !file || FileTypeOf(file)->form == kFormText;
            return FoOfFile(call, text ? "@eoftext" : "@eoffile", boolean);
        }
        case kStdRoutineEoln: return FoOfFile(call, "@Eoln", boolean);
        case kStdRoutineSeekEof: return FoOfFile(call, "@SeekEof", boolean);
        case kStdRoutineSeekEoln: return FoOfFile(call, "@SeekEoln", boolean);
        case kStdRoutineFilePos: return FoOfFile(call, "@FilePos", StdType(kStdInteger));
        case kStdRoutineFileSize: return FoOfFile(call, "@FileSize", StdType(kStdInteger));
        case kStdRoutineTruncate: return FoOfFile(call, "@Truncate", VoidType());
        case kStdRoutineRename: {
            Node* file = FileArg(call, 0);
            Node* name = FileArg(call, 1);
            if (!file || !name) return ErrorNode();
            return FileCall("@Rename", VoidType(), ArgList2(FileAddress(file), name));
        }
        case kStdRoutineSeek: {
            Node* file = FileArg(call, 0);
            Node* position = FileArg(call, 1);
            if (!file || !position) return ErrorNode();
            return FileCall("@Seek", VoidType(), ArgList2(FileAddress(file), position));
        }
        case kStdRoutineReset:
        case kStdRoutineRewrite: return FoOpen(call);
        case kStdRoutineBlockRead:
        case kStdRoutineBlockWrite: return FoBlock(call);
        case kStdRoutineSetTextBuf: return FoSetTextBuf(call);
        case kStdRoutineGetDir: return FoGetDir(call);
        // Null tells LowerFileRoutine that the routine is not handled here; an error node would
        // instead count as a finished result.
        default: return nullptr;
    }
}
