#pragma once
// A routine generated from its start, reserved entry bytes and all, to its finished code: the
// code generator core's fixture with the routine's record, frame locals linked into it, and the
// finished routine's bytes and fixups.

#include <cstdint>
#include <vector>

#include "codegen_fixture.h"

struct ProcState;

class FrameTest : public CodeGenTest {
protected:
    void SetUp() override;

    // A fresh routine: frame low mark, frameless or not, and its record.
    void Begin(std::int32_t frameLow, bool frameless = false);
    // A local at the frame offset, with a slot (and marked used unless told otherwise), appended
    // to the routine's locals.
    Symbol* FrameLocal(const char* name, TypeRecord* type, std::int32_t offset, bool referenced = true);
    // A type of the form and size only.
    TypeRecord* Form(int form, std::int32_t size);
    // Ends the routine; its whole code, from the first entry byte.
    Bytes Finish(int kind = -1);
    // The finished routine's fixups, offsets from its first byte.
    std::vector<Fix> FinishedFixes() const;

    ProcState* proc = nullptr;
    std::int32_t routineStart = 0;
    std::int32_t routineFixStart = 0;
};
