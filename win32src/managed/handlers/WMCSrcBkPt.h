// A source breakpoint in a managed process: bound to the first code of its file and line in every
// module with line information (native code when the method has been compiled, else the IL
// offset), one execution-breakpoint registration per location, and rebound as modules come and go.
#pragma once

#include <cstdint>
#include <list>

#include "DbkProcAddr.h"
#include "ISrcBkPt.h"

class WMCExecBkPtHndlr;
class WMCModule;
class WMCProcServices;

class WMCSrcBkPt : public ISrcBkPt {
public:
    // One bound location: the position used for binding (file index, line, module id) and its code.
    struct WMCSrcBkPtLoc {
        CodePos cp;
        DbkProcAddr_t addr;
    };

    WMCSrcBkPt(IDbkSrcBkPtClntOps* callBacks, ProcBreakpoints* proc, WMCProcServices* services);

    // The bound addresses in list order: as many as fit, and how many there are.
    HRESULT DBK_CALL getLocs(DbkProcAddr_t* vec, int32_t vecNelem, int32_t* nAvail) override;

    void verify() override;
    void unVerify() override;
    bool reVerify(ILinkUnit* lu, bool wasAdded) override;

    // Binds the line of the file in the module: at most one location.
    void bindToLinkUnit(WMCModule& mod, const char* fileName, int32_t line);
    // Both non-empty and equal ignoring case, or their last backslash-separated names are.
    static bool isSameFile(const char* a, const char* b);
    // The module's source-file index for fileName; 0 when none matches.
    static int32_t sourceFileIndex(WMCModule& mod, const char* fileName);

    WMCExecBkPtHndlr* hndlr() const { return _hndlr; }

    WMCExecBkPtHndlr* _hndlr = nullptr;  // belongs to the process's handler manager once added
    std::list<WMCSrcBkPtLoc> locs;

private:
    void addLoc(const CodePos& cp, const DbkProcAddr_t& addr);
    WMCProcServices* liveServices() const { return iProc ? services : nullptr; }
    WMCProcServices* services;
};
