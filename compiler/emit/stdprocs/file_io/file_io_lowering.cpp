// The file family's dispatch and what its routines share: the default files and the file
// argument as the run-time routines take it.

#include "file_io_lowering.h"

#include "name_hash.h"
#include "runtime_calls.h"
#include "standard_routine_calls.h"
#include "standard_routine_ids.h"
#include "symbol.h"
#include "system_imports.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "variable_addresses.h"

// Routes each call of the file family by its routine id: reads and writes go to CallRead and
// CallWrite, the others to LowerFileOperation, and what that declines stays an intrinsic call.
// InstallFileRoutineLowering must run first, since it enters the dispatcher in the table of
// lowerings.
Node* Input() { return SymNode(ImportFromSystem(HashName("Input"), "Input")); }

Node* Output() { return SymNode(ImportFromSystem(HashName("Output"), "Output")); }

Node* FileArg(StdProcCall* call, int index) {
    // Arguments form a chain with the value in op1 and the next cell in op2, so index 2 follows
    // op2 twice. A chain that is too short gives null, which callers read as an omitted argument.
    Node* cell = call->args;
    while (cell && index-- > 0) cell = cell->op2;
    return cell ? cell->op1 : nullptr;
}

TypeRecord* FileTypeOf(Node* e) {
    TypeRecord* t = e ? NodeTypeOf(e) : nullptr;
    return t ? t : StdType(kStdUntyped);
}

bool IsFileForm(const TypeRecord* t) { return t->form == kFormFile || t->form == kFormText; }

Node* FileAddress(Node* file) { return TakeVarAddress(file); }

Node* FileCall(const char* name, TypeRecord* type, Node* args) {
    Node* n = CallStd(name, args);
    n->type = type;
    return n;
}

Node* LowerFileRoutine(StdProcCall* call) {
    switch (call->id) {
        case kStdRoutineRead:
        case kStdRoutineReadln: return CallRead(call);
        case kStdRoutineWrite:
        case kStdRoutineWriteln: return CallWrite(call);
        default: break;
    }
    if (Node* n = LowerFileOperation(call)) return n;
    return MakeOp(kNodeIntrinsicCall, VoidType(), SymNode(call->routine), call->args);
}

void InstallFileRoutineLowering() { stdProcLowering.lower[kStdFamilyFiles] = LowerFileRoutine; }
