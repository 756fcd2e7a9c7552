// The entry-code scan of the x86 call-stack walk.

#include "x86_prologue_scan.h"

#ifdef QX_TARGET_X86

#include <algorithm>
#include <cstring>

#include "call_frames.h"
#include "evaluator_client.h"
#include "modrm_operand_size.h"

namespace {

// The code generator's number of each hardware register r of a 50+r push (EAX, ECX, EDX, EBX,
// ESP, EBP, ESI, EDI).
constexpr int kScanPushedRegister[8] = {0, 2, 1, 3, 7, 6, 4, 5};
constexpr int kScanEsp = 7;
constexpr int kScanEbp = 6;

// The scanned bytes, and beyond them the debuggee's own (an immediate may reach past the limit).
struct ScannedCode {
    std::uint64_t code;
    std::uint8_t bytes[kPrologueScanLimit];
    std::int32_t count;
    bool failed;

    std::uint8_t At(std::int32_t i) {
        if (i < count) return bytes[i];
        std::uint8_t b = 0;
        if (UserMemGet(&b, code + static_cast<std::uint64_t>(i), 1) != 0) failed = true;
        return b;
    }
    std::uint32_t Dword(std::int32_t i) {
        std::uint32_t v = 0;
        for (int k = 3; k >= 0; --k) v = (v << 8) | At(i + k);
        return v;
    }
};

}  // namespace

bool ReadDebuggeeDword(std::uint64_t at, std::uint64_t* value) {
    std::uint32_t v = 0;
    if (UserMemGet(&v, at, 4) != 0) return false;
    *value = v;
    return true;
}

PrologueScan ScanPrologue(std::uint64_t code, std::uint32_t offset) {
    PrologueScan scan;
    ScannedCode c{code, {}, static_cast<std::int32_t>(std::min<std::uint32_t>(offset, kPrologueScanLimit)), false};
    if (c.count > 0 && UserMemGet(c.bytes, code, c.count) != 0) {
        scan.readFailed = true;
        return scan;
    }
    std::int32_t i = 0;
    while (!c.failed && i < c.count) {
        std::uint8_t op = c.bytes[i];
        if (op >= 0x50 && op <= 0x57) {
            int reg = kScanPushedRegister[op - 0x50];
            scan.delta += 4;
            if (reg != kScanEsp && !(scan.pushed & (1u << reg))) {
                scan.pushed |= 1u << reg;
                scan.slotBelow[reg] = static_cast<std::int32_t>(scan.delta);
            }
            ++i;
            continue;
        }
        if (c.count - i < 2) break;
        std::uint8_t modrm = c.bytes[i + 1];
        int mod = modrm >> 6, reg = (modrm >> 3) & 7, rm = modrm & 7;
        std::int32_t operandBytes = EASize(modrm);
        if (op == 0x89) {
            if (mod == 3 && rm == 4) break;  // mov esp, r32
            i += 2 + operandBytes;
        } else if (op == 0x8B) {
            if (reg == 4) break;  // mov esp, r/m32
            i += 2 + operandBytes;
        } else if (op == 0x81 || op == 0x83) {
            std::int32_t at = i + 2 + operandBytes;
            std::uint32_t imm =
                op == 0x81 ? c.Dword(at) : static_cast<std::uint32_t>(static_cast<std::int8_t>(c.At(at)));
            if (modrm == 0xEC) scan.delta += imm;  // sub esp, imm
            if (modrm == 0xC4) scan.delta -= imm;  // add esp, imm
            i += (op == 0x81 ? 6 : 3) + operandBytes;
        } else if (op == 0x8D) {
            // lea esp, [esp+disp8] and lea esp, [esp+disp32]
            if (modrm == 0x64 && c.At(i + 2) == 0x24)
                scan.delta -= static_cast<std::uint32_t>(static_cast<std::int8_t>(c.At(i + 3)));
            else if (modrm == 0xA4 && c.At(i + 2) == 0x24)
                scan.delta -= c.Dword(i + 3);
            i += 2 + operandBytes;
        } else if (op == 0x33 || op == 0x31) {
            i += 2 + operandBytes;
        } else {
            break;
        }
    }
    scan.readFailed = c.failed;
    return scan;
}

bool UnwindByPrologue(CallFrame* frame, CallFrame* caller, std::uint64_t code, std::uint32_t offset,
                      std::int32_t parameterBytes) {
    PrologueScan scan = ScanPrologue(code, offset);
    if (scan.readFailed) return false;
    std::uint64_t returnAt = static_cast<std::uint32_t>(frame->rsp + scan.delta);
    frame->hasReturnAddress = 1;
    frame->returnAddressAt = returnAt;
    for (int r = 0; r <= kScanEbp; ++r) {
        if (scan.pushed & (1u << r)) {
            caller->regSlots[r] = returnAt - static_cast<std::uint32_t>(scan.slotBelow[r]);
            if (r == kScanEbp && !ReadDebuggeeDword(caller->regSlots[r], &caller->rbp)) return false;
        } else {
            caller->regSlots[r] = frame->regSlots[r];
            if (r == kScanEbp) caller->rbp = frame->rbp;
        }
    }
    caller->validRegs |= scan.pushed;
    caller->savedRegs |= scan.pushed;
    if (!ReadDebuggeeDword(returnAt, &caller->rip)) return false;
    caller->rsp = static_cast<std::uint32_t>(returnAt + 4 + static_cast<std::uint32_t>(parameterBytes));
    return true;
}

#endif
