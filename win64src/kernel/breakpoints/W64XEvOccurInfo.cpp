// What a stop at an exception-notification routine tells: the event's kind and language, the
// exception object and address and the exception's type name, read from the routine's arguments at
// its entry. A 64-bit routine receives them the Windows x64 way: kind, object, type name and the
// fourth argument in rcx, rdx, r8 and r9, the fifth in the stack slot 40 bytes above the return
// address.
#include <cstring>

#include "ApiLock.h"
#include "DbkProcAddr64.h"
#include "DbkTrace.h"
#include "W64Proc.h"
#include "W64Thread.h"
#include "W64XEvBkPt.h"

namespace w64 {

namespace {

constexpr DbkXEvBkPtTy_t ostrelKinds[] = {DbkXEvBkPt_THROW, DbkXEvBkPt_CATCH, DbkXEvBkPt_FINALLY, DbkXEvBkPt_UNHANDLED};
constexpr DbkXEvBkPtTy_t kvcKinds[] = {DbkXEvBkPt_THROW,     DbkXEvBkPt_CATCH,      DbkXEvBkPt_DTOR,
                                       DbkXEvBkPt_UNHANDLED, DbkXEvBkPt_UNEXPECTED, DbkXEvBkPt_HANDLER};

const char* eventName(DbkXEvBkPtTy_t t) {
    static const char* const names[] = {"NONE",  "FINALLY", "EXCEPT",    "THROW",      "FILTER",
                                        "CATCH", "DTOR",    "UNHANDLED", "UNEXPECTED", "HANDLER"};
    return unsigned(t) < 10 ? names[t] : "?";
}

const char* langName(DbkXEvLang_t l) {
    static const char* const names[] = {"UNKNOWN", "OSTREL", "KVC", "SEH", "JAVA", "WMC"};
    return unsigned(l) < 6 ? names[l] : "?";
}

// Argument n (1 to 5) of the routine whose entry the thread stands on.
bool argAt(W64Proc& proc, W64Thread& thread, int n, uint64_t& value) {
    RegState* regs = thread.contextRegs();
    if (!regs) return false;
    const regs64& r = regs->r64;
    switch (n) {
        case 1: value = r.rcx; return true;
        case 2: value = r.rdx; return true;
        case 3: value = r.r8; return true;
        case 4: value = r.r9; return true;
        case 5: {
            int32_t got = 0;
            value = 0;
            proc.getMem(r.rsp + 40, 8, reinterpret_cast<uint8_t*>(&value), &got);
            return got == 8;
        }
        default: return false;
    }
}

// The kind, object and address arguments; false when the kind lies outside the map or a read fails.
template <size_t N>
bool decodeCommon(W64Proc& proc, W64Thread& thread, const DbkXEvBkPtTy_t (&kinds)[N], DbkXEvInfo_t& info,
                  uint64_t& typeNameAt) {
    uint64_t kindArg = 0;
    if (!argAt(proc, thread, 1, kindArg)) return false;
    const int32_t index = int32_t(uint32_t(kindArg));
    if (index < 0 || size_t(index) >= N) return false;
    const DbkXEvBkPtTy_t kind = kinds[index];
    int addrSlot = 0;
    switch (kind) {
        case DbkXEvBkPt_FINALLY:
        case DbkXEvBkPt_CATCH:
        case DbkXEvBkPt_DTOR:
        case DbkXEvBkPt_UNEXPECTED:
        case DbkXEvBkPt_HANDLER: addrSlot = 5; break;
        case DbkXEvBkPt_THROW:
        case DbkXEvBkPt_UNHANDLED: addrSlot = 4; break;
        default: return false;
    }
    uint64_t addr = 0, object = 0;
    if (!argAt(proc, thread, addrSlot, addr) || !argAt(proc, thread, 2, object) || !argAt(proc, thread, 3, typeNameAt))
        return false;
    info.evType = kind;
    info.evAddr = DbkProcAddr64(addr);
    info.evObject = DbkProcAddr64(object);
    return true;
}

void clearInfo(DbkXEvInfo_t& info, char* emptyName) {
    emptyName[0] = '\0';
    info.evType = DbkXEvBkPt_NONE;
    info.evAddr = DbkProcAddr64(uint64_t(0));
    info.evObject = DbkProcAddr64(uint64_t(0));
    info.evTypeName = emptyName;
}

}  // namespace

bool W64XEvBkPt::occurInfoOstrel(uint64_t, W64Thread& thread, DbkXEvInfo_t& info) {
    W64Proc* proc = w64Proc();
    if (!proc) return false;
    info.evLang = DbkXEvLang_OSTREL;
    uint64_t nameAt = 0;
    if (!decodeCommon(*proc, thread, ostrelKinds, info, nameAt)) return false;
    // A short string: a length byte, then the characters.
    int32_t got = 0;
    std::memset(evTypeNameBuf, 0, sizeof evTypeNameBuf);
    proc->getMem(nameAt, 255, reinterpret_cast<uint8_t*>(evTypeNameBuf), &got);
    if (got <= 0) return false;
    int len = int(int8_t(evTypeNameBuf[0]));
    if (len >= got) return false;
    if (len < 0) len = 255;
    std::memmove(evTypeNameBuf, evTypeNameBuf + 1, size_t(len));
    evTypeNameBuf[len] = '\0';
    evTypeNameBuf[sizeof evTypeNameBuf - 1] = '\0';
    info.evTypeName = evTypeNameBuf;
    return true;
}

bool W64XEvBkPt::occurInfoKVC(uint64_t, W64Thread& thread, DbkXEvInfo_t& info) {
    W64Proc* proc = w64Proc();
    if (!proc) return false;
    info.evLang = DbkXEvLang_KVC;
    uint64_t nameAt = 0;
    if (!decodeCommon(*proc, thread, kvcKinds, info, nameAt)) return false;
    int32_t got = 0;
    proc->getMem(nameAt, int32_t(sizeof kvcTypeNameBuf), reinterpret_cast<uint8_t*>(kvcTypeNameBuf), &got);
    if (got <= 0)
        std::strcpy(kvcTypeNameBuf, "???");
    else
        kvcTypeNameBuf[got < int32_t(sizeof kvcTypeNameBuf) ? got : int32_t(sizeof kvcTypeNameBuf) - 1] = '\0';
    info.evTypeName = kvcTypeNameBuf;
    return true;
}

HRESULT DBK_CALL W64XEvBkPt::occurInfo(IDbkThread* thread, DbkXEvInfo_t* info) {
    DBK_API_ENTER(session(), "W64XEvBkPt::occurInfo");
    dbkAssert(info);
    if (!info) return HRESULT(DbkRetVal(DbkErr_INVALID_REQUEST, false).hr());
    auto* t = dynamic_cast<W64Thread*>(thread);
    const Loc* at = nullptr;
    if (t)
        for (const Loc& l : locs)
            if (l._addr == t->execBkPtAddr()) at = &l;
    bool ok = false;
    if (at && at->_lang == DbkXEvLang_OSTREL) ok = occurInfoOstrel(at->_addr, *t, *info);
    if (at && at->_lang == DbkXEvLang_KVC) ok = occurInfoKVC(at->_addr, *t, *info);
    if (!ok) {
        clearInfo(*info, evTypeNameBuf);
        return HRESULT(DbkRetVal(DbkErr_INVALID_REQUEST, false).hr());
    }
    if (dbkDebugEnabled)
        dbkOds("XX addr 0x%08x obj 0x%08x event %s lang %s type %s", unsigned(info->evAddr.u.a64.off),
               unsigned(info->evObject.u.a64.off), eventName(info->evType), langName(info->evLang), info->evTypeName);
    return S_OK;
    DBK_API_LEAVE
}

}  // namespace w64
