// The exception-event breakpoint of a Win64 process: inserted int3s on the language runtimes'
// exception-notification routines found among the images' exports, and the decoding of a stop at
// one of them into what the runtime is doing with which exception.
#pragma once

#include <cstdint>
#include <vector>

#include "IXEvBkPt.h"

class ExeFile;

namespace w64 {

class W64ExecBkPtHndlr;
class W64Proc;
class W64Thread;

class W64XEvBkPt : public IXEvBkPt {
public:
    // One placed notification routine and the language of its runtime.
    struct Loc {
        uint64_t _addr;
        DbkXEvLang_t _lang;
    };

    // Makes the execution handler and adds it to the process's manager at once.
    W64XEvBkPt(W64Proc& proc, IDbkBkPtClntOps* callBacks);

    void verify() override;
    void unVerify() override;
    bool reVerify(ILinkUnit* lu, bool wasAdded) override;
    // The client's release also ends the process's hold on the object.
    void DbkRelease() override;

    // The client's entries, under the session's API lock.
    HRESULT DBK_CALL occurInfo(IDbkThread* thread, DbkXEvInfo_t* info) override;
    HRESULT DBK_CALL clearException(IDbkThread* thread) override;
    HRESULT DBK_CALL inspXObj(IDbkThread* thread, IDbkInspect** insp) override;

    // The client set the breakpoint again with other callbacks (held already): hits go to them.
    void replaceCallBacks(IDbkBkPtClntOps* ops);
    // Keeps the location when its int3 could be planted.
    bool addLoc(const Loc& loc);
    // Places the routines the image exports; true when it exports any.
    bool verify(ExeFile& exe);
    // Decode a stop of the thread at the entry of a routine at addr; false on any failure.
    bool occurInfoOstrel(uint64_t addr, W64Thread& thread, DbkXEvInfo_t& info);
    bool occurInfoKVC(uint64_t addr, W64Thread& thread, DbkXEvInfo_t& info);

    std::vector<Loc> locs;
    int32_t nLocs = 0;                    // routines found by verify, less those removed
    W64ExecBkPtHndlr* bpHndlr = nullptr;  // belongs to the process's handler manager
    char evTypeNameBuf[256] = {};         // the Ostrel type name of the last decoded stop
    char kvcTypeNameBuf[4096] = {};       // the C++ type name of the last decoded stop

private:
    W64Proc* w64Proc() const;
};

}  // namespace w64
