// The bytes of the stubs, with a 32-bit PC-relative fixup for every reference.

#include "import_stubs.h"

#include "code_emitters.h"
#include "diagnostics.h"
#include "emission_buffer.h"
#include "fixups.h"
#include "link_symbols.h"
#include "name_hash.h"
#include "options.h"
#include "routine_alignment.h"
#include "symbol.h"
#include "system_imports.h"
#include "type_records.h"

namespace {

constexpr std::int32_t kMsgRuntimeUnitMissing = ErrId(240);  // E2158
constexpr std::uint8_t kPackageData = 0x80;

enum : int { kRsp = 4, kRbp = 5 };

void Rel32(Symbol* target) {
    GenFixup(fixRel32, target);
    GenLong(0);
}

// Opens the stub's block; its start offset, or -1 when nothing is emitted.
std::int32_t Open(Symbol* stub) {
    if (!EmissionOpen()) return -1;
    GenSegmentStart(stub, objOutState.sectionIndex[kStdSectionText], ProcAlignCode(compOptions.codeAlign), 0);
    GenFixStart(stub);
    return CodeOffset();
}

// Closes the block; the stub's size goes to its type unless keepSize says not to.
std::int32_t Close(Symbol* stub, std::int32_t start, bool keepSize = false) {
    std::int32_t size = CodeOffset() - start;
    GenFixEnd();
    GenSegmentEnd();
    if (stub->type && !keepSize) SetTypeSize(stub->type, size);
    SetProcAlign(stub, compOptions.codeAlign);
    return stub->type && !keepSize ? stub->type->size : size;
}

void CheckSize(std::int32_t size, std::int32_t expected, int number) {
    if (size != expected) InternalError("C", number);
}

void JumpThroughCell(Symbol* cell) {
    Gen2Bytes(0xFF, 0x25);
    Rel32(cell);
}

void XmmMove(std::uint8_t opcode, int xmm, int base, std::int32_t displacement) {
    std::uint8_t rex = 0;
    if (xmm >= 8) rex |= 0x44;
    if (base >= 8) rex |= 0x41;
    // The prefix 66 goes first: a REX prefix counts only right before the opcode.
    GenByte(0x66);
    if (rex) GenByte(rex);
    Gen2Bytes(0x0F, opcode);
    int mod = displacement == 0 && (base & 7) != kRbp ? 0 : displacement >= -128 && displacement <= 127 ? 1 : 2;
    GenByte(static_cast<std::uint8_t>(mod << 6 | (xmm & 7) << 3 | (base & 7)));
    if ((base & 7) == kRsp) GenByte(0x24);
    if (mod == 1) GenByte(static_cast<std::uint8_t>(displacement));
    if (mod == 2) GenLong(static_cast<std::uint32_t>(displacement));
}

Symbol* DelayLoadHelper() {
    const char* names[] = {"@DelayLoadHelper2", "@DelayLoadHelper"};
    for (const char* name : names)
        if (Symbol* s = TryImportFromSysInit(HashName(name), name)) return s;
    Fatal(kMsgRuntimeUnitMissing, "SysInit", "_DelayLoadHelper2");
}

}  // namespace

void GenStoreXmmIndir(int base, std::int32_t displacement, int xmm) { XmmMove(0x29, xmm, base, displacement); }
void GenLoadXmmIndir(int xmm, int base, std::int32_t displacement) { XmmMove(0x28, xmm, base, displacement); }

void JmpHelperFunc(const char* name) {
    GenByte(0xE9);
    Rel32(HelperFunction(name));
}

void JmpSysInitHelperFunc(const char* name) {
    GenByte(0xE9);
    Rel32(SysInitHelper(name));
}

void GenImportStub(Symbol* stub, Symbol* cell) {
    std::int32_t start = Open(stub);
    if (start < 0) return;
    JumpThroughCell(cell);
    Close(stub, start, (stub->memberFlags & kPackageData) != 0);
}

void GenTypeInitImportStub(Symbol* stub, Symbol* cell, Symbol* list) {
    std::int32_t start = Open(stub);
    if (start < 0) return;
    JumpThroughCell(cell);
    for (Symbol* s = list; s && s != stub; s = s->next) GenFixupAt(fixRefOnly, s, objOutState.lastFixupOffset);
    Close(stub, start, (stub->memberFlags & kPackageData) != 0);
}

void GenDelayImportStub(Symbol* stub, Symbol* cell) {
    std::int32_t start = Open(stub);
    if (start < 0) return;
    JumpThroughCell(cell);
    Gen2Bytes(0x90, 0x90);
    CheckSize(Close(stub, start), 8, kCDelayStubSize);
}

void GenDelayImportThunkEntry(Symbol* stub, Symbol* descriptor, Symbol* tail) {
    std::int32_t start = Open(stub);
    if (start < 0) return;
    GenByte(0x52);  // push rdx
    Gen3Bytes(0x48, 0x8D, 0x15);
    Rel32(descriptor);
    GenByte(0xE9);
    Rel32(tail);
    CheckSize(Close(stub, start), 13, kCThunkEntrySize);
}

// Saves the argument registers around the helper call: with the entry's push, three pushes and
// 0x68 bytes the stack is 16-byte aligned at the call, and the home area lies below the saves.
void GenDelayImportThunkTail(Symbol* stub, Symbol* moduleDescriptor) {
    std::int32_t start = Open(stub);
    if (start < 0) return;
    Symbol* helper = DelayLoadHelper();
    GenByte(0x51);  // push rcx
    Gen3Bytes(0x48, 0x8D, 0x0D);
    Rel32(moduleDescriptor);
    Gen2Bytes(0x41, 0x50);  // push r8
    Gen2Bytes(0x41, 0x51);  // push r9
    GenLong(0x68EC8348);    // sub rsp, 0x68
    for (int x = 0; x < 4; ++x) GenStoreXmmIndir(kRsp, 0x20 + 0x10 * x, x);
    GenByte(0xE8);
    Rel32(helper);
    for (int x = 3; x >= 0; --x) GenLoadXmmIndir(x, kRsp, 0x20 + 0x10 * x);
    GenLong(0x68C48348);    // add rsp, 0x68
    Gen2Bytes(0x41, 0x59);  // pop r9
    Gen2Bytes(0x41, 0x58);  // pop r8
    GenByte(0x59);          // pop rcx
    GenByte(0x5A);          // pop rdx
    Gen2Bytes(0xFF, 0xE0);  // jmp rax
    CheckSize(Close(stub, start), 81, kCThunkTailSize);
}

void GenAbstractStub(Symbol* stub) {
    std::int32_t start = Open(stub);
    if (start < 0) return;
    JmpHelperFunc("@AbstractError");
    Close(stub, start);
}

void GenGetPackageInfoTable(Symbol* stub, Symbol* table) {
    std::int32_t start = Open(stub);
    if (start < 0) return;
    Gen3Bytes(0x48, 0x8D, 0x05);
    Rel32(table);
    GenByte(0xC3);
    Close(stub, start);
}

void GenDynaPackageEntry(Symbol* stub, Symbol* target) {
    std::int32_t start = Open(stub);
    if (start < 0) return;
    Gen3Bytes(0x48, 0x8D, 0x0D);
    Rel32(target);
    JmpSysInitHelperFunc(stub->name);
    Close(stub, start);
}

void GenPackageBody(Symbol* stub) {
    std::int32_t start = Open(stub);
    if (start < 0) return;
    JmpHelperFunc("@InitPkg");
    Close(stub, start);
}
