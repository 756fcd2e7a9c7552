// A code or data-access breakpoint at an address range: bound and unbound by its process's
// back end, unbound when the image holding its address is unloaded.
#pragma once

#include <cstdint>

#include "ComImpl.h"
#include "IBkPt.h"

class EvHndlr;

class IAddrBkPt : public IBkPt, public IDbkAddrBkPt, public DbkCom {
public:
    // The last access that hit the breakpoint.
    class OccurInfo {
    public:
        void set(uint64_t address, bool write) {
            _isSet = true;
            accessAddr = address;
            wasWrite = write;
        }
        void clear() { _isSet = false; }
        bool isSet() const { return _isSet; }

        bool _isSet = false;
        uint64_t accessAddr = 0;
        bool wasWrite = false;
    };

    IAddrBkPt(uint64_t addr, DbkMemAcc_t acc, int32_t len, IDbkBkPtClntOps* callBacks, ProcBreakpoints* proc);

    DBK_COM_IUNKNOWN
    DBK_BKPT_METHODS_DECL
    HRESULT DBK_CALL occurInfo(DbkProcAddr_t* accessAddr, BOOL* wasWrite, BOOL* haveDetailedInfo) override;

    void verify() override;
    void unVerify() override;
    bool reVerify(ILinkUnit* lu, bool wasAdded) override;
    void print() override;
    void DbkRelease() override;
    void* qi(REFIID iid) override;

    OccurInfo occurDetails;
    uint64_t addr;
    DbkMemAcc_t acc;
    int32_t len;
    EvHndlr* hndlr = nullptr;  // the back end's handler for this breakpoint
    void* origData = nullptr;  // back-end data
    BOOL boundToDataReg = 0;   // set by the back end while a debug register watches the range
};
