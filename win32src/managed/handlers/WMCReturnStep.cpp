/*
 * Works out where a function's last "ret" ends in native code and how many bytes lie between a
 * thread's position and that point. The first function scans the IL and looks the result up in the
 * IL map; the second accepts a distance only if whole instructions lead exactly to the target.
 */
#include "WMCReturnStep.h"

#include "CilDecoder.h"
#include "DbkTrace.h"
#include "WMCPCntrlReply.h"

namespace {

constexpr int32_t wmcRetOp = 0x2A;

}  // namespace

int32_t wmcLastRetNativeEnd(const WMCFuncReply& info) {
    const auto* il = static_cast<const uint8_t*>(info.il.data);
    int32_t ilSize = il ? info.il.size : 0;
    IlCursor cursor;
    cursor.codeStart = il;
    cursor.codeEnd = il + (ilSize > 0 ? ilSize : 0);
    int32_t lastRet = -1;
    for (const uint8_t* pos = il; pos && pos < cursor.codeEnd;) {
        IlOperand operand;
        const uint8_t* next = pos;
        // Decoding must move forward; a failure or a zero-length step ends the scan, keeping the
        // last "ret" found so far.
        if (decodeInstr(cursor, pos, operand, next, ilKernelOperandRule) != IlDecodeResult::Ok || next <= pos) break;
        if (dbkDebugEnabled) {
            char text[50];
            ilOperandText(operand, text, int(sizeof text));
            dbkOds("ILParse : op[%d] %s(%s)", int(pos - il), cursor.descr->name, text);
        }
        if (cursor.descr->op == wmcRetOp) lastRet = int32_t(pos - il);
        pos = next;
    }
    if (lastRet <= 0) return -1;
    for (const WMCNamedWords& item : info.map)
        if (int32_t(item.w[0]) == lastRet) return int32_t(item.w[2]);
    return -1;
}

int32_t wmcNativeDistance(int32_t curNatOff, int32_t target, int32_t nativeSize,
                          const std::function<uint32_t(int32_t natOff)>& instrSize) {
    if (curNatOff < 0 || target < curNatOff || target > nativeSize) return -1;
    int32_t pos = curNatOff;
    while (pos < target) {
        uint32_t size = instrSize(pos);
        if (size == 0 || size > uint32_t(nativeSize - pos)) return -1;
        // From 10 to 16, sizes 2 and 4 visit 12 and 16 and give 6; sizes 2 and 5 reach 17 and give
        // -1.
        pos += int32_t(size);
    }
    return pos == target ? target - curNatOff : -1;
}
