// The disassembler stub's requests: the instruction at the cursor (texts, operands, length and
// kind), its transfer target and memory operand, moving the cursor, and the IL view. Texts come
// from a zero-filled buffer of exactly the size the client names and go out up to its first zero.
#include "DbkTrace.h"
#include "StubClasses.h"
#include "StubMethodTable.h"

namespace {

// Here the class is no template, so its name is part of the literal and the trace call needs no
// argument.
#define DISASM_TRACE(op)    \
    DBK_ENTRY_TRACE(scope); \
    if (dbkDebugEnabled) scope.trace("RS_IDbkDisasm::invoke_" #op)

// A text buffer as the kernel gets it: none when the client asked for size 0.
char* disasmBufferOf(const std::unique_ptr<char[]>& buf, uint32_t size) { return size ? buf.get() : nullptr; }

}  // namespace

bool RS_IDbkDisasm::serve(uint32_t code) {
    // The 23 entries match the 23 codes from 36 to 58 that the constructor claims for this class.
    // A new method needs both an entry here and a place in that range.
    static const StubMethodTable<RS_IDbkDisasm> table("IDbkDisasm",
                                                      {
                                                          {"getArgString", &RS_IDbkDisasm::invoke_getArgString},
                                                          {"getArgValue", &RS_IDbkDisasm::invoke_getArgValue},
                                                          {"getArguments", &RS_IDbkDisasm::invoke_getArguments},
                                                          {"getCpuTy", &RS_IDbkDisasm::invoke_getCpuTy},
                                                          {"getDisassemblyAt", &RS_IDbkDisasm::invoke_getDisassemblyAt},
                                                          {"getIL", &RS_IDbkDisasm::invoke_getIL},
                                                          {"getILOffset", &RS_IDbkDisasm::invoke_getILOffset},
                                                          {"getLength", &RS_IDbkDisasm::invoke_getLength},
                                                          {"getMemoryOperand", &RS_IDbkDisasm::invoke_getMemoryOperand},
                                                          {"getMnemonic", &RS_IDbkDisasm::invoke_getMnemonic},
                                                          {"getNextAddr", &RS_IDbkDisasm::invoke_getNextAddr},
                                                          {"getNumArgs", &RS_IDbkDisasm::invoke_getNumArgs},
                                                          {"getPrefix", &RS_IDbkDisasm::invoke_getPrefix},
                                                          {"getPrevAddr", &RS_IDbkDisasm::invoke_getPrevAddr},
                                                          {"getXferAddr", &RS_IDbkDisasm::invoke_getXferAddr},
                                                          {"isCallLike", &RS_IDbkDisasm::invoke_isCallLike},
                                                          {"isConditionTrue", &RS_IDbkDisasm::invoke_isConditionTrue},
                                                          {"isConditional", &RS_IDbkDisasm::invoke_isConditional},
                                                          {"isValid", &RS_IDbkDisasm::invoke_isValid},
                                                          {"toAddress", &RS_IDbkDisasm::invoke_toAddress},
                                                          {"toNext", &RS_IDbkDisasm::invoke_toNext},
                                                          {"toPrev", &RS_IDbkDisasm::invoke_toPrev},
                                                          {"toTarget", &RS_IDbkDisasm::invoke_toTarget},
                                                      });
    return table.serve(this, code);
}

// T is deduced from the member pointer, so flags, enums and counts share this one body. The answer
// is cast to 32 bits, so a method with a wider out value does not belong here.
template <class T>
void RS_IDbkDisasm::invokeWord(HRESULT (DBK_CALL IDbkDisasm::*op)(T*)) {
    endRequest();
    // The value starts at zero, which is what the client reads when there is no kernel object or
    // the call sets nothing.
    T value{};
    // The parentheses are needed because a call binds tighter than ->*.
    reply(apiPtr ? (apiPtr->*op)(&value) : noApi);
    writeU32(uint32_t(value));
}

// Both plain queries such as getNextAddr and cursor moves such as toNext go through here, since
// each has one address as its only out value. The 16 bytes follow the result code even when the
// call fails.
void RS_IDbkDisasm::invokeAddr(HRESULT (DBK_CALL IDbkDisasm::*op)(DbkProcAddr_t*)) {
    endRequest();
    DbkProcAddr_t addr{};
    reply(apiPtr ? (apiPtr->*op)(&addr) : noApi);
    writeBytes(&addr, 16);
}

void RS_IDbkDisasm::invokeText(HRESULT (DBK_CALL IDbkDisasm::*op)(LPSTR, uint32_t)) {
    // The size is the request's only argument and has to be read before the request is ended. With
    // size 64 the kernel gets 64 zeroed bytes, and if it writes "mov" the text sent back stops
    // after those three characters. With size 0 it gets a null buffer, and the text part of the
    // reply is still written.
    uint32_t size = readBounded(maxResultBytes, "disassembler text buffer size");
    endRequest();
    auto buf = resultBuffer(size);
    reply(apiPtr ? (apiPtr->*op)(disasmBufferOf(buf, size), size) : noApi);
    writeResultText(buf.get(), size);
}

void RS_IDbkDisasm::invoke_getArgString() {
    DISASM_TRACE(getArgString);
    // The operand index comes ahead of the size, which is why invokeText cannot serve this
    // request. It travels as an unsigned word and is cast back, so 0xFFFFFFFF reaches the kernel
    // as -1.
    uint32_t arg = readU32();
    uint32_t size = readBounded(maxResultBytes, "disassembler text buffer size");
    endRequest();
    auto buf = resultBuffer(size);
    reply(apiPtr ? apiPtr->getArgString(int32_t(arg), disasmBufferOf(buf, size), size) : noApi);
    writeResultText(buf.get(), size);
}

void RS_IDbkDisasm::invoke_getArgValue() {
    DISASM_TRACE(getArgValue);
    uint32_t arg = readU32();
    endRequest();
    // Two out values follow the result code, the segment first. Both are zero if the kernel does
    // not set them.
    int32_t seg = 0;
    uint32_t value = 0;
    reply(apiPtr ? apiPtr->getArgValue(int32_t(arg), &seg, &value) : noApi);
    writeU32(uint32_t(seg));
    writeU32(value);
}

void RS_IDbkDisasm::invoke_getArguments() {
    DISASM_TRACE(getArguments);
    invokeText(&IDbkDisasm::getArguments);
}

void RS_IDbkDisasm::invoke_getCpuTy() {
    DISASM_TRACE(getCpuTy);
    invokeWord(&IDbkDisasm::getCpuTy);
}

void RS_IDbkDisasm::invoke_getDisassemblyAt() {
    DISASM_TRACE(getDisassemblyAt);
    // The address comes from the request as 16 raw bytes, followed by the buffer size; the reads
    // must keep this order. After that the steps are those of invokeText.
    DbkProcAddr_t at{};
    readBytes(&at, 16);
    uint32_t size = readBounded(maxResultBytes, "disassembler text buffer size");
    endRequest();
    auto buf = resultBuffer(size);
    reply(apiPtr ? apiPtr->getDisassemblyAt(&at, disasmBufferOf(buf, size), size) : noApi);
    writeResultText(buf.get(), size);
}

void RS_IDbkDisasm::invoke_getIL() {
    DISASM_TRACE(getIL);
    invokeText(&IDbkDisasm::getIL);
}

void RS_IDbkDisasm::invoke_getILOffset() {
    DISASM_TRACE(getILOffset);
    endRequest();
    // There are two out words, so invokeWord does not fit. Both are passed on as the kernel left
    // them.
    uint32_t offset = 0, word2 = 0;
    reply(apiPtr ? apiPtr->getILOffset(&offset, &word2) : noApi);
    writeU32(offset);
    writeU32(word2);
}

void RS_IDbkDisasm::invoke_getLength() {
    DISASM_TRACE(getLength);
    invokeWord(&IDbkDisasm::getLength);
}

void RS_IDbkDisasm::invoke_getMemoryOperand() {
    DISASM_TRACE(getMemoryOperand);
    endRequest();
    DbkProcAddr_t operand{};
    uint32_t nBytes = 0;
    // The found flag is separate from the result code and goes last. The operand address and byte
    // count are sent in front of it even when it is FALSE, so the reply has the same length in
    // each case.
    BOOL found = FALSE;
    reply(apiPtr ? apiPtr->getMemoryOperand(&operand, &nBytes, &found) : noApi);
    writeBytes(&operand, 16);
    writeU32(nBytes);
    writeU32(uint32_t(found));
}

void RS_IDbkDisasm::invoke_getMnemonic() {
    DISASM_TRACE(getMnemonic);
    invokeText(&IDbkDisasm::getMnemonic);
}

void RS_IDbkDisasm::invoke_getNextAddr() {
    DISASM_TRACE(getNextAddr);
    invokeAddr(&IDbkDisasm::getNextAddr);
}

void RS_IDbkDisasm::invoke_getNumArgs() {
    DISASM_TRACE(getNumArgs);
    invokeWord(&IDbkDisasm::getNumArgs);
}

void RS_IDbkDisasm::invoke_getPrefix() {
    DISASM_TRACE(getPrefix);
    invokeText(&IDbkDisasm::getPrefix);
}

void RS_IDbkDisasm::invoke_getPrevAddr() {
    DISASM_TRACE(getPrevAddr);
    // The count goes in and comes back as the kernel left it.
    uint32_t n = readU32();
    endRequest();
    DbkProcAddr_t addr{};
    // n is both argument and answer. If the client sends 3 and the kernel lowers it to 2, then 2
    // goes back; without a kernel object the 3 comes back unchanged, next to a zero address.
    reply(apiPtr ? apiPtr->getPrevAddr(&n, &addr) : noApi);
    writeU32(n);
    writeBytes(&addr, 16);
}

void RS_IDbkDisasm::invoke_getXferAddr() {
    DISASM_TRACE(getXferAddr);
    invokeAddr(&IDbkDisasm::getXferAddr);
}

void RS_IDbkDisasm::invoke_isCallLike() {
    DISASM_TRACE(isCallLike);
    invokeWord(&IDbkDisasm::isCallLike);
}

void RS_IDbkDisasm::invoke_isConditionTrue() {
    DISASM_TRACE(isConditionTrue);
    invokeWord(&IDbkDisasm::isConditionTrue);
}

void RS_IDbkDisasm::invoke_isConditional() {
    DISASM_TRACE(isConditional);
    invokeWord(&IDbkDisasm::isConditional);
}

void RS_IDbkDisasm::invoke_isValid() {
    DISASM_TRACE(isValid);
    invokeWord(&IDbkDisasm::isValid);
}

void RS_IDbkDisasm::invoke_toAddress() {
    DISASM_TRACE(toAddress);
    // The kernel writes to moved and not to at, so a move that sets nothing answers with a zero
    // address instead of echoing the one requested.
    DbkProcAddr_t at{}, moved{};
    readBytes(&at, 16);
    endRequest();
    reply(apiPtr ? apiPtr->toAddress(&at, &moved) : noApi);
    writeBytes(&moved, 16);
}

void RS_IDbkDisasm::invoke_toNext() {
    // This request changes the cursor held by the kernel object, so later requests on the same
    // stub, such as getMnemonic, depend on it. The order of the client's requests therefore
    // matters.
    DISASM_TRACE(toNext);
    invokeAddr(&IDbkDisasm::toNext);
}

void RS_IDbkDisasm::invoke_toPrev() {
    DISASM_TRACE(toPrev);
    invokeAddr(&IDbkDisasm::toPrev);
}

void RS_IDbkDisasm::invoke_toTarget() {
    // As with toNext and toPrev, the address in the reply is the one the kernel's move call gives
    // back.
    DISASM_TRACE(toTarget);
    invokeAddr(&IDbkDisasm::toTarget);
}
