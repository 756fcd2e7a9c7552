// The list of the machine's 64-bit processes, as the debug server reports it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "IOsProcInfo.h"

namespace w64 {

class W64PCntrl;

class WIN64ProcIter : public ProcIter {
public:
    // Asks the server for the list at once; an unusable client gives an empty list.
    WIN64ProcIter(W64PCntrl* pCntrl, uint32_t uid);
    const char* next(uint32_t* osPid, DbkProcTy_t* procTy) override;

    uint32_t uid;
    int procCount = 0;
    int currIx = 0;
    std::vector<int> pidV;
    std::vector<std::string> pathV;
};

}  // namespace w64
