// What the process asks of a compiled evaluator for the code addresses of a source line.
#pragma once

#include <cstdint>

#include "DbkRecords.h"

namespace w64 {

class W64LineCodeSource {
public:
    virtual ~W64LineCodeSource() = default;
    // Calls found once for each code address of the position (in the evaluator's own symbol
    // table numbering); answers the number of addresses.
    virtual int32_t findLineCodes(const CodePos& cp, int (*found)(uint64_t addr)) = 0;
};

}  // namespace w64
