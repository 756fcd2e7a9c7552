// The abstract-method stub and a run-time package's routines: its body, the getter of its
// information table and its load and unload entries.

#include "stubs.h"

#include "code_emitters.h"
#include "codegen_state.h"
#include "helper_calls.h"
#include "routine_return.h"
#include "stub_blocks.h"
#include "symbol.h"
#include "system_imports.h"

namespace x86 {

namespace {

void JumpTo(Symbol* target) {
    GenByte(0xE9);
    Rel32(target);
}

// EAX = the table; position-independent code saves EBX, makes it the global offset table's
// address and forms the table's address from it (EBX is restored by the caller of this).
void LoadTable(Symbol* table) {
    if (!CgPicOption()) {
        GenByte(0xB8);
        Abs32(table);
        return;
    }
    GenByte(0x53);
    cg.stackAdjust -= 4;
    GenPicBase();
    Gen2Bytes(0x8D, 0x83);  // lea eax, [ebx + table]
    Abs32(table);
}

void RestoreEbx() {
    if (!CgPicOption()) return;
    GenByte(0x5B);
    cg.stackAdjust += 4;
}

}  // namespace

void GenAbstractStub(Symbol* stub) {
    std::int32_t start = OpenStub(stub);
    if (start < 0) return;
    JumpTo(HelperFunction("@AbstractError"));
    CloseStub(stub, start);
}

void GenGetPackageInfoTable(Symbol* stub, Symbol* table) {
    std::int32_t start = OpenStub(stub, true);
    if (start < 0) return;
    LoadTable(table);
    RestoreEbx();
    GenByte(0xC3);
    CloseStub(stub, start);
}

void GenDynaPackageEntry(Symbol* stub, Symbol* table) {
    std::int32_t start = OpenStub(stub);
    if (start < 0) return;
    LoadTable(table);
    CallSysInitHelper(stub->name);
    RestoreEbx();
    GenByte(0xC3);
    CloseStub(stub, start);
}

void GenPackageBody(Symbol* stub) {
    std::int32_t start = OpenStub(stub);
    if (start < 0) return;
    JumpTo(HelperFunction("@initpkg"));
    CloseStub(stub, start);
}

}  // namespace x86
