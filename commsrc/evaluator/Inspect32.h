// The evaluator-side state of an inspector that the evaluation thread fills: the evaluator's
// inspector handle, the answer of its last inspection and which results are available.
#pragma once

#include <cstdint>

class Inspect32 {
public:
    void* inspHandle = nullptr;
    bool _inspRc = false;
    uint32_t _resultsAvailable = 0;
};
