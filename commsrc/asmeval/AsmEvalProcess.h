// What the evaluator without debug information needs of its process beyond the process base:
// the module map by address and the platform's stack walker.
#pragma once

#include <cstdint>

#include "DbkTypes.h"

class ExeFile;
class StackSource;

class AsmEvalProcess {
public:
    // The loaded module whose range holds address, or null.
    virtual ExeFile* asmImageAt(uint64_t address) = 0;
    // Writes the module map to the log.
    virtual void asmPrintImageMap() = 0;
    // A new stack walker for the platform's code; the caller owns it. Null when there is none.
    virtual StackSource* newAsmStackWalker() = 0;
    // The form of the addresses handed out. Win32 code (DAF_32) has only its modules' exports to
    // go by: its function entries are every named export, its names the nearest export within
    // reach, and its link units carry evaluator indexes.
    virtual DbkAddrForm_t asmAddrForm() { return DAF_64; }

protected:
    ~AsmEvalProcess() = default;
};
