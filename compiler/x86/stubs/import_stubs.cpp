// The stubs of imported routines: the jump through the slot the loader fills, and delay loading,
// where the slot first leads to the routine's entry thunk and its module's tail, which bind it.

#include "stubs.h"

#include "code_emitters.h"
#include "codegen_state.h"
#include "diagnostics.h"
#include "emission_buffer.h"
#include "fixups.h"
#include "name_hash.h"
#include "stub_blocks.h"
#include "symbol.h"
#include "system_imports.h"

namespace x86 {

namespace {

constexpr std::int32_t kMsgRuntimeUnitMissing = ErrId(240);  // E2158
// A symbol of the package's data: its type's size is not the stub's.
constexpr std::uint8_t kPackageData = 0x80;

void JumpThroughSlot(Symbol* slot) {
    Gen2Bytes(0xFF, 0x25);
    Abs32(slot);
}

// The delay-load stubs are routines of their own: a data symbol cannot be one.
std::int32_t OpenDelayStub(Symbol* stub) {
    if (stub->memberFlags & kPackageData) CgInternal(kCgStubPackageData);
    return OpenStub(stub);
}

void CheckSize(std::int32_t size, std::int32_t expected, int number) {
    if (size != expected) CgInternal(number);
}

Symbol* DelayLoadHelper() {
    for (const char* name : {"@DelayLoadHelper2", "@DelayLoadHelper"})
        if (Symbol* s = TryImportFromSysInit(HashName(name), name)) return s;
    Fatal(kMsgRuntimeUnitMissing, "SysInit", "_DelayLoadHelper2");
}

}  // namespace

void GenImportStub(Symbol* stub, Symbol* slot) {
    std::int32_t start = OpenStub(stub);
    if (start < 0) return;
    JumpThroughSlot(slot);
    CloseStub(stub, start, (stub->memberFlags & kPackageData) != 0);
}

void GenTypeInitImportStub(Symbol* stub, Symbol* slot, Symbol* list) {
    std::int32_t start = OpenStub(stub);
    if (start < 0) return;
    // The dependency references sit at the stub's first byte; fixups follow the code's order, so
    // they come before the jump's own.
    for (Symbol* s = list; s && s != stub; s = s->next) GenFixup(fixRefOnly, s);
    JumpThroughSlot(slot);
    CloseStub(stub, start, (stub->memberFlags & kPackageData) != 0);
}

void GenDelayImportThunkTail(Symbol* stub, Symbol* descriptor) {
    std::int32_t start = OpenDelayStub(stub);
    if (start < 0) return;
    Symbol* helper = DelayLoadHelper();
    GenByte(0x68);  // push offset descriptor
    Abs32(descriptor);
    GenByte(0xE8);  // call the helper: it takes both pushed words and answers the routine
    Rel32(helper);
    GenByte(0x59);                // pop ecx
    GenByte(0x5A);                // pop edx
    Gen3Bytes(0x87, 0x04, 0x24);  // xchg [esp], eax: the routine's address on top, EAX back
    GenByte(0xC3);
    CheckSize(CloseStub(stub, start), 16, kCgStubThunkTailSize);
}

void GenDelayImportThunkEntry(Symbol* stub, Symbol* slot, Symbol* tail) {
    std::int32_t start = OpenDelayStub(stub);
    if (start < 0) return;
    Gen3Bytes(0x50, 0x52, 0x51);  // push eax; push edx; push ecx
    GenByte(0x68);                // push offset slot
    Abs32(slot);
    GenByte(0xE9);
    Rel32(tail);
    CheckSize(CloseStub(stub, start), 13, kCgStubThunkEntrySize);
}

void GenDelayImportStub(Symbol* stub, Symbol* slot) {
    std::int32_t start = OpenDelayStub(stub);
    if (start < 0) return;
    JumpThroughSlot(slot);
    Gen2Bytes(0x90, 0x90);
    CheckSize(CloseStub(stub, start), 8, kCgStubDelayStubSize);
}

}  // namespace x86
