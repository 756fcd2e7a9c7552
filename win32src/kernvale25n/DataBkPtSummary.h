// The process's data breakpoints: read and write watches outside code, kept in the debug
// registers or by page protection. Here only the entry points the address breakpoints call; no
// watch is taken yet, so a data breakpoint stays unbound.
#pragma once

class IAddrBkPt;

namespace kvn {

class DataBkPtSummary {
public:
    // Starts watching the breakpoint's range; false when it is not watched.
    bool addBkPt(IAddrBkPt*) { return false; }
    // Stops watching it; false when it was not watched.
    bool delBkPt(IAddrBkPt*) { return false; }
};

}  // namespace kvn
