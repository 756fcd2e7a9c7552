#include "WMCDisasm.h"

#include <cstdio>
#include <cstring>

#include "ApiLock.h"
#include "CilDecoder.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "WMCCodePos.h"
#include "WMCFunction.h"
#include "WMCPCntrlReply.h"

namespace {

constexpr HRESULT wmcDisasmInvalidRequest = HRESULT(0xE0000009u);
constexpr HRESULT wmcDisasmTruncated = HRESULT(0xE000001Eu);
constexpr int32_t wmcDisasmPrologIL = -2;
constexpr int32_t wmcDisasmEpilogIL = -3;

// Calls f(offset, mnemonic) for each IL instruction of the code, in order; a code the decoder
// cannot read ends the walk.
template <class F>
void wmcDisasmEachIL(const uint8_t* il, int32_t ilSize, F&& f) {
    IlCursor cursor;
    cursor.codeStart = il;
    cursor.codeEnd = il + ilSize;
    const uint8_t* pos = il;
    while (pos < cursor.codeEnd) {
        IlOperand operand;
        const uint8_t* next = pos;
        if (decodeInstr(cursor, pos, operand, next, ilKernelOperandRule) != IlDecodeResult::Ok || next <= pos) return;
        if (dbkDebugEnabled) dbkOds("ILParse : op[%d] %s(%s)", int(pos - il), cursor.descr->name, "");
        f(int32_t(pos - il), cursor.descr->name);
        pos = next;
    }
}

}  // namespace

WMCDisasm::WMCDisasm(DisasmProcSite* proc, WMCEvaluator* eval) : IDisasm(proc), evaluator(eval) {
    currAddr.form = DAF_WMCIL;
}

WMCDisasm::WMCDisasm(DisasmThreadSite* thread, WMCEvaluator* eval) : IDisasm(thread), evaluator(eval) {
    currAddr.form = DAF_WMCIL;
}

WMCDisasm::~WMCDisasm() {
    if (dbkDebugEnabled) dbkOds("WMCDisasm::~WMCDisasm()");
}

bool WMCDisasm::setFunc(const DbkProcAddr_t& addr) {
    currFunc = nullptr;
    funcCodeSet = false;
    ilRanges.clear();
    // An address of another form (a client's) names no managed function: the call is refused.
    WMCFunction* f = addr.form == DAF_WMCIL ? findFunctionAt(evaluator, addr) : nullptr;
    uint32_t offset = addr.u.wmcil.off & ~wmcILOffsetFlag;
    if (f && loadNativeCode(f)) {
        const WMCFuncReply* info = f->auxInfo->funcInfo;
        // Only the bytes the reply carries are code, whatever size it announces.
        int32_t len = info->native.data ? info->nativeSize : 0;
        if (info->native.size < len) len = info->native.size;
        if (len > 0 && offset < uint32_t(len)) {
            funcCodeSet = true;
            currFunc = f;
            currAddr = addr;
            code = static_cast<const uint8_t*>(info->native.data);
            codeLen = len;
        }
    }
    if (dbkDebugEnabled)
        dbkOds("WMCDisasm::setFunc(%u:0x%x:0x%x)->%d func<%s> code len %d", unsigned(addr.u.wmcil.modId),
               unsigned(addr.u.wmcil.funcTok), unsigned(addr.u.wmcil.off), int(funcCodeSet),
               currFunc ? currFunc->name : "", int(funcCodeSet ? codeLen : 0));
    return funcCodeSet;
}

void WMCDisasm::dropEvaluator() {
    evaluator = nullptr;
    currFunc = nullptr;
    funcCodeSet = false;
    code = nullptr;
    codeLen = 0;
    ilRanges.clear();
}

bool WMCDisasm::managedAddrOf(x86::ProcAddr a, DbkProcAddr_t* out) const {
    uint32_t offset = a.pointer();
    if (!funcCodeSet || offset >= uint32_t(codeLen)) return false;
    *out = currAddr;
    out->u.wmcil.off = offset;
    return true;
}

HRESULT DBK_CALL WMCDisasm::getDisassemblyAt(const DbkProcAddr_t* at, LPSTR buf, uint32_t size) {
    return api("WMCDisasm::getDisassemblyAt()", [&] {
        if (!at || !setFunc(*at)) return wmcDisasmInvalidRequest;
        Disassembler::GetDisassemblyAt(x86::ProcAddr::flat(at->u.wmcil.off & ~wmcILOffsetFlag), buf, size);
        return HRESULT(0);
    });
}

HRESULT DBK_CALL WMCDisasm::toNext(DbkProcAddr_t* pAddrPtr) {
    return api("WMCDisasm::toNext", [&] {
        if (!funcCodeSet) {
            if (dbkDebugEnabled) dbkOds("WMCDisasm::toNext funcCode not set");
            return wmcDisasmInvalidRequest;
        }
        DbkProcAddr_t next;
        if (!managedAddrOf(GetNextAddr(), &next)) return wmcDisasmInvalidRequest;
        ToNext();
        currAddr = next;
        if (pAddrPtr) *pAddrPtr = next;
        return HRESULT(0);
    });
}

HRESULT DBK_CALL WMCDisasm::toPrev(DbkProcAddr_t* pAddrPtr) {
    return api("WMCDisasm::toPrev", [&] {
        DbkProcAddr_t prev;
        if (!funcCodeSet) return wmcDisasmInvalidRequest;
        x86::ProcAddr here = GetThisAddr();
        if (!managedAddrOf(ToPrev(), &prev)) {
            ToAddress(here);
            return wmcDisasmInvalidRequest;
        }
        currAddr = prev;
        if (pAddrPtr) *pAddrPtr = prev;
        return HRESULT(0);
    });
}

HRESULT DBK_CALL WMCDisasm::toTarget(DbkProcAddr_t* pAddrPtr) {
    return api("WMCDisasm::toTarget", [&] {
        DbkProcAddr_t target;
        if (!managedAddrOf(GetXferAddr(), &target)) return wmcDisasmInvalidRequest;
        if (pAddrPtr) *pAddrPtr = target;
        return HRESULT(0);
    });
}

HRESULT DBK_CALL WMCDisasm::toAddress(const DbkProcAddr_t* at, DbkProcAddr_t* pAddrPtr) {
    return api("WMCDisasm::toAddress", [&] {
        if (!at || !setFunc(*at)) {
            if (dbkDebugEnabled) dbkOds("WMCDisasm::toAddress failed");
            return wmcDisasmInvalidRequest;
        }
        x86::ProcAddr pos = ToAddress(x86::ProcAddr::flat(at->u.wmcil.off & ~wmcILOffsetFlag));
        if (pAddrPtr) {
            *pAddrPtr = *at;
            pAddrPtr->u.wmcil.off = pos.pointer();
        }
        return HRESULT(0);
    });
}

HRESULT WMCDisasm::disasmAtFor(const DbkProcAddr_t* addr, uint32_t* size, uint32_t* flags, char* text,
                               int32_t textLen) {
    if (dbkDebugEnabled) dbkOds("WMCProc::disasmAt");
    dbkAssert(addr);
    if (size) *size = 0;
    if (flags) *flags = 0;
    if (text && textLen > 0) text[0] = '\0';
    if (!addr || !setFunc(*addr)) return 0;
    char line[256] = {};
    Disassembler::GetDisassemblyAt(x86::ProcAddr::flat(addr->u.wmcil.off & ~wmcILOffsetFlag), line, 255);
    if (text && textLen >= 2) {
        std::strncpy(text, line, size_t(textLen) - 1);
        text[textLen - 1] = '\0';
    }
    uint32_t length = GetLength();
    bool callLike = IsCallLike();
    if (size) *size = length;
    if (dbkDebugEnabled)
        dbkOds("WMCProc::disasmAt(%u:0x%x:0x%x)->%s size %d %s", unsigned(addr->u.wmcil.modId),
               unsigned(addr->u.wmcil.funcTok), unsigned(addr->u.wmcil.off), line, int(length),
               callLike ? "ISCALL" : "");
    if (flags && callLike && length) *flags |= 1;
    return 0;
}

const uint8_t* WMCDisasm::ReadProcBytes(x86::ProcAddr a, unsigned& n) {
    std::memset(readBuffer, 0, sizeof readBuffer);
    if (n > sizeof readBuffer) n = sizeof readBuffer;
    uint32_t offset = a.pointer();
    dbkAssert(funcCodeSet);
    if (dbkDebugEnabled)
        dbkOds("WMCDisasm::ReadProcBytes off %p codeLen %d", reinterpret_cast<void*>(uintptr_t(offset)), int(codeLen));
    if (funcCodeSet && offset < uint32_t(codeLen)) {
        uint32_t left = uint32_t(codeLen) - offset;
        std::memcpy(readBuffer, code + offset, left < n ? left : n);
    }
    return readBuffer;
}

x86::ProcAddr WMCDisasm::ReadProcRegister(x86::RegName_t r) {
    if (dbkDebugEnabled) dbkOds("WMCDisasm::ReadProcRegister %d dbkTid", int(r));
    return IDisasm::ReadProcRegister(r);
}

bool WMCDisasm::mkILRanges() {
    if (dbkDebugEnabled) dbkOds("mkILRanges %d nILRanges %d", int(funcCodeSet), int(ilRanges.size()));
    if (currAddr.form != DAF_WMCIL || (currAddr.u.wmcil.off & wmcILOffsetFlag) || !funcCodeSet || !currFunc)
        return false;
    if (!ilRanges.empty()) return true;
    if (dbkDebugEnabled) dbkOds("func %s currAddr 0x%x", currFunc->name, unsigned(currAddr.u.wmcil.off));
    if (!loadNativeCode(currFunc)) return false;
    const WMCFuncReply* info = currFunc->auxInfo->funcInfo;
    const std::vector<WMCNamedWords>& map = info->map;
    int32_t ilSize = info->il.data ? info->ilSize : 0;
    if (info->il.size < ilSize) ilSize = info->il.size;
    if (map.empty() || ilSize <= 0) return false;
    if (dbkDebugEnabled)
        dbkOds("funcInfo -> exeSize %d ilSize %d mapItems %d", int(info->nativeSize), int(ilSize), int(map.size()));
    int32_t prevEnd = -1;
    for (size_t i = 0; i < map.size(); ++i) {
        if (dbkDebugEnabled)
            dbkOds("XXX mapItem[%d] nat start %d end %d il %d", int(i), int(map[i].w[1]), int(map[i].w[2]),
                   int(int32_t(map[i].w[0])));
        if (int32_t(map[i].w[1]) < prevEnd) {
            if (dbkDebugEnabled) dbkOds("ERROR: ILMapItems not in order");
            return false;
        }
        prevEnd = int32_t(map[i].w[2]);
    }
    if (prevEnd != info->nativeSize) {
        if (dbkDebugEnabled) dbkOds("ERROR: ILMapItems do not cover all instructions");
        return false;
    }
    size_t cur = 0;
    while (cur < map.size() && int32_t(map[cur].w[0]) == wmcDisasmPrologIL) ++cur;
    // Prolog items alone name no IL at all: no ranges.
    if (cur == map.size()) return false;

    std::vector<ILRange> ranges(map.size(), ILRange{0, 0, 0, 0});
    size_t r = 0;
    int32_t nInstr = 0;
    const uint8_t* il = static_cast<const uint8_t*>(info->il.data);
    wmcDisasmEachIL(il, ilSize, [&](int32_t off, const char*) {
        ++nInstr;
        if (off < int32_t(map[cur].w[0]) && r > 0) {
            ++ranges[r - 1].nILInstr;
            return;
        }
        if (cur + 1 < map.size()) {
            const WMCNamedWords& next = map[cur + 1];
            if (dbkDebugEnabled) dbkOds("XXX ix %d nextILOff %d", int(cur + 1), int(int32_t(next.w[0])));
            if (int32_t(next.w[0]) == wmcDisasmEpilogIL) {
                ranges[r].natEnd = int32_t(next.w[2]);
                if (dbkDebugEnabled) dbkOds("XXX epilog %d", int(next.w[2]));
                ++cur;
                ++ranges[r].nILInstr;
                return;
            }
            if (int32_t(next.w[0]) <= off) {
                ranges[r].natEnd = int32_t(map[cur].w[2]);
                ++cur;
                if (int32_t(map[cur].w[1]) > ranges[r].natStart) {
                    ++r;
                    ranges[r] = ILRange{int32_t(map[cur].w[1]), int32_t(map[cur].w[2]), int32_t(map[cur].w[0]), 1};
                    if (dbkDebugEnabled) dbkOds("XX inc2 %d", int(r));
                    return;
                }
            }
        }
        ++ranges[r].nILInstr;
    });
    ranges[r].natEnd = info->nativeSize;
    ranges.resize(r + 1);
    ilRanges = std::move(ranges);
    if (dbkDebugEnabled) {
        dbkOds("nInstr %d nILRanges %d", int(nInstr), int(ilRanges.size()));
        for (size_t i = 0; i < ilRanges.size(); ++i)
            dbkOds("rangeDescr[%d] ilStart 0x%x -> nat: 0x%x-0x%x, %d ilInstr", int(i), unsigned(ilRanges[i].ilStart),
                   unsigned(ilRanges[i].natStart), unsigned(ilRanges[i].natEnd), int(ilRanges[i].nILInstr));
    }
    return true;
}

const WMCDisasm::ILRange* WMCDisasm::currentRange() const {
    int32_t natOff = int32_t(currAddr.u.wmcil.off & ~wmcILOffsetFlag);
    for (const ILRange& range : ilRanges)
        if (range.natStart <= natOff && natOff < range.natEnd) return &range;
    return nullptr;
}

HRESULT DBK_CALL WMCDisasm::getILOffset(uint32_t* ilStart, uint32_t* nILInstr) {
    return api("WMCDisasm::getILOffset", [&] {
        if (!funcCodeSet || !mkILRanges()) return wmcDisasmInvalidRequest;
        const ILRange* range = currentRange();
        if (!range) return wmcDisasmInvalidRequest;
        if (ilStart) *ilStart = uint32_t(range->ilStart);
        if (nILInstr) *nILInstr = uint32_t(range->nILInstr);
        if (dbkDebugEnabled)
            dbkOds("getILOffset natOff %d ilStart %d nILinstr %d", int(currAddr.u.wmcil.off), int(range->ilStart),
                   int(range->nILInstr));
        return HRESULT(0);
    });
}

HRESULT DBK_CALL WMCDisasm::getIL(LPSTR buf, uint32_t size) {
    return api("WMCDisasm::getIL", [&] {
        if (!funcCodeSet || !mkILRanges()) return wmcDisasmInvalidRequest;
        const ILRange* range = currentRange();
        int32_t ilStart = range ? range->ilStart : -1;
        int32_t n = range ? range->nILInstr : 0;
        if (dbkDebugEnabled)
            dbkOds("getIL : natOff 0x%x->ilStart 0x%x nInstr %d ", unsigned(currAddr.u.wmcil.off), unsigned(ilStart),
                   int(n));
        if (!range || !buf || size == 0) return wmcDisasmInvalidRequest;
        buf[0] = '\0';
        char* out = buf;
        int64_t left = int64_t(size);
        int32_t written = 0;
        bool full = false;
        // Stores one line; false (and the text so far kept) when it does not fit.
        auto store = [&](const char* line) {
            int64_t len = int64_t(std::strlen(line));
            if (len + 1 >= left - 1) {
                if (dbkDebugEnabled) dbkOds("ERROR: output buffer full");
                full = true;
                return false;
            }
            std::memcpy(out, line, size_t(len) + 1);
            out += len + 1;
            left -= len + 1;
            ++written;
            --n;
            return true;
        };
        const WMCILDisReply* ilDis = currFunc->auxInfo ? currFunc->auxInfo->ilDis : nullptr;
        if (ilDis && ilDis->rc.isOk()) {
            for (const WMCILLine& line : ilDis->lines) {
                if (n <= 0 || full) break;
                if (int32_t(line.offset) < ilStart) continue;
                const char* text = line.text ? line.text : "";
                if (dbkDebugEnabled)
                    dbkOds("getIL : adding il instr nInstr %d off %d instr \"%s\"", int(n), int(line.offset), text);
                store(text);
            }
        }
        if (full) return wmcDisasmTruncated;
        if (written == 0) {
            if (dbkDebugEnabled) dbkOds("get IL ERROR - not written");
            const WMCFuncReply* info = currFunc->auxInfo->funcInfo;
            int32_t ilSize = info->il.data ? info->ilSize : 0;
            if (info->il.size < ilSize) ilSize = info->il.size;
            wmcDisasmEachIL(static_cast<const uint8_t*>(info->il.data), ilSize, [&](int32_t off, const char* name) {
                if (off < ilStart || n <= 0 || full) return;
                char line[1024];
                std::snprintf(line, sizeof line, "IL_%04x:\t%s\t%s", unsigned(off), name, "");
                if (dbkDebugEnabled)
                    dbkOds("getIL : instr %d->%s instrLen %d size %d", int(off), line, int(std::strlen(line)),
                           int(left));
                store(line);
            });
            if (full) return wmcDisasmTruncated;
        }
        if (dbkDebugEnabled) dbkOds("getIL : nInstr %d written %d", int(n), int(written));
        return HRESULT(0);
    });
}

HRESULT managedDisasmAtApi(IDbk* session, WMCDisasm* d, const DbkProcAddr_t* addr, int32_t* size, uint32_t* flags,
                           char* text, int32_t textLen) {
    DBK_API_ENTER(session, "WMCProc::disasmAt")
    if (d) return d->disasmAtFor(addr, reinterpret_cast<uint32_t*>(size), flags, text, textLen);
    if (size) *size = 0;
    if (flags) *flags = 0;
    if (text && textLen > 0) text[0] = '\0';
    return HRESULT(0);
    DBK_API_LEAVE
}
