// What the process asks of a thread's function-call handler when the called code faults for the
// last time: the address the call was made from, where the thread is put back.
#pragma once

#include <cstdint>

namespace w64 {

class FCallSite {
public:
    virtual uint64_t getCallSiteAddr() = 0;

protected:
    ~FCallSite() = default;
};

}  // namespace w64
