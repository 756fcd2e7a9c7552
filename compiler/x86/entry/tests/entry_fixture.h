#pragma once
// A routine's entry code between a hand-made frame of 256 bytes and a return, with the
// parameter slots and symbols the tests describe.

#include <cstdint>
#include <deque>

#include "codegen_fixture.h"
#include "proc_state.h"

class EntryTest : public CodeGenTest {
protected:
    void SetUp() override;
    void TearDown() override;

    TypeRecord* Form(int form, std::int32_t size, TypeRecord* element = nullptr);
    // A parameter symbol with its home at the frame offset, and its slot (appended: declare the
    // parameters last first, as the slot list runs).
    Symbol* Param(const char* name, std::uint8_t kind, TypeRecord* type, std::int32_t home, std::int16_t loc,
                  std::int32_t slotOffset, std::uint8_t passing, std::uint8_t flags = 0x10);
    // PUSH EBP; MOV EBP, ESP; SUB ESP, 256.
    void OpenFrame();
    // MOV ESP, EBP; POP EBP; RET.
    void CloseFrame();

    ProcState* proc = nullptr;
    std::deque<TypeRecord> types;
    std::deque<ParamSlot> slots;
};
