// The entry code's bytes: the short-string copy with and without its clamp, the open-array copy
// loops, register parameters stored by width, and its internal errors.

#include <gtest/gtest.h>

#include <string>

#include "codegen_state.h"
#include "entry_fixture.h"
#include "locations.h"
#include "options.h"
#include "param_entry.h"
#include "symbol.h"
#include "type_records.h"

namespace {

// Pins down the exact instructions emitted for each way a parameter can arrive, without running
// them. A test describes the parameters, calls Mark and GenParamEntry, and compares the emitted
// bytes as hex; the failure cases compare the internal error's text instead. Tables that try
// several cases start a new routine and clear the slots each time, so that no parameter carries
// over. The free registers and the optimisation switch are set beforehand because they change
// which instructions are chosen.
class ParamEntryTest : public EntryTest {};

TEST_F(ParamEntryTest, AShortStringCopyClampsItsLengthUnlessItIsAFullString) {
    // A length byte cannot exceed 255, so string[255] needs no clamp and INC ECX counts the length
    // byte into the move. Without optimisation, XOR and MOV CL replace MOVZX.
    struct Case {
        const char* what;
        std::int32_t size;
        bool optimizing;
        const char* bytes;
    } cases[] = {
        {"string[10]", 11, true, "8B 75 08 8D 7D F4 0F B6 0E 80 F9 0A 72 02 B1 0A 88 0F 46 47 F3 A4"},
        {"string[10] without optimisation", 11, false,
         "8B 75 08 8D 7D F4 33 C9 8A 0E 80 F9 0A 72 02 B1 0A 88 0F 46 47 F3 A4"},
        {"string[255]", 256, true, "8B 75 08 8D BD 00 FF FF FF 0F B6 0E 41 F3 A4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        compOptions.switches['O' - 'A'] = c.optimizing ? 1 : 0;
        StartRoutine();
        proc = NewProcState(routine, nullptr, nullptr);
        slots.clear();
        Param("S", kSymValParam, Form(kFormShortString, c.size), c.size == 256 ? -256 : -12, kLocFrame, 8,
              kPassAddress);
        Mark();
        x86::GenParamEntry(0, 0);
        EXPECT_EQ(HexOf(Emitted()), c.bytes);
    }
    // Leaves optimisation on whichever setting the last case used.
    compOptions.switches['O' - 'A'] = 1;
}

TEST_F(ParamEntryTest, OpenArraysAreCopiedInDwordsOrBytesWithOrWithoutAThirdRegister) {
    // The loops count down on the sign flag: PUSH and XCHG leave flags alone, so JNS still sees
    // the result of DEC. The bound is first scaled to a dword index, so 8-byte records with a high
    // bound of 1 start at 1 * 2 + 1 = 3.
    struct Case {
        const char* what;
        std::int32_t elementSize;
        std::uint32_t paramRegs;
        const char* bytes;
    } cases[] = {
        // EAX the address, EDX the high bound, ECX the third register.
        {"Integers", 4, 0, "8B 45 08 8B 55 0C 85 D2 78 07 8B 0C 90 4A 51 79 F9 89 65 08"},
        {"3-byte records", 3, 0,
         "8B 45 08 8B 55 0C 6B D2 03 83 C2 02 85 D2 78 0A C1 EA 02 8B 0C 90 4A 51 79 F9 89 65 08"},
        {"8-byte records, no third register", 8, 0x3C,
         "8B 45 08 8B 55 0C C1 E2 01 42 85 D2 78 0C 52 8B 14 90 FF 0C 24 87 14 24 79 F4 89 65 08"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartRoutine();
        proc = NewProcState(routine, nullptr, nullptr);
        slots.clear();
        // With 0x3C taken, two registers remain, for the address and the index. The loop must then
        // keep its index on the stack while the same register carries the element.
        cg.regsAvail = 0x3F & ~c.paramRegs;
        Param("High", kSymValParam, Std(kStdInteger), 12, kLocFrame, 12, kPassValue);
        Param("A", kSymValParam, Form(kFormArray, -1, Form(kFormRecord, c.elementSize)), 8, kLocFrame, 8,
              kPassOpenArray);
        Mark();
        x86::GenParamEntry(0, 0);
        EXPECT_EQ(HexOf(Emitted()), c.bytes);
    }
}

TEST_F(ParamEntryTest, RegisterParametersAreStoredByTheirWidth) {
    Param("B", kSymValParam, Std(kStdByte), -1, kECX, 0, kPassValue);
    Param("W", kSymValParam, Std(kStdWord), -4, kEDX, 0, kPassValue);
    Param("I", kSymValParam, Std(kStdInteger), -8, kEAX, 0, kPassValue);
    Mark();
    // The mask 0x07 names the three arriving registers. The stores use CL, DX and EAX, so the byte
    // at EBP-1 and the word at EBP-4 do not spill into their neighbours.
    x86::GenParamEntry(0x07, 0);
    EXPECT_EQ(HexOf(Emitted()), "88 4D FF 66 89 55 FC 89 45 F8");

    StartRoutine();
    proc = NewProcState(routine, nullptr, nullptr);
    slots.clear();
    // Six bytes match no single register store, so this must end in an internal error.
    Param("R", kSymValParam, Form(kFormRecord, 6), -8, kEAX, 0, kPassValue);
    EXPECT_EQ(FailureOf([] { x86::GenParamEntry(0x01, 0); }), "F2084 Internal Error: C4702");
}

// A record passed by value on the stack (cdecl) is used where it arrived, whatever its size:
// the entry emits nothing for it.
TEST_F(ParamEntryTest, ALargeRecordOnTheStackStaysWhereItArrived) {
    Param("R", kSymValParam, Form(kFormRecord, 1100), 8, kLocFrame, 8, kPassValue);
    Mark();
    x86::GenParamEntry(0, 0);
    EXPECT_EQ(HexOf(Emitted()), "");
}

TEST_F(ParamEntryTest, CopiesNeedEsiAndEdiFree) {
    // Leaves ESI and EDI out of the available registers. REP MOVSB works on exactly those two, so
    // the copy cannot fall back on others.
    cg.regsAvail = 0x0F;
    Param("S", kSymValParam, Form(kFormShortString, 11), -12, kLocFrame, 8, kPassAddress);
    EXPECT_EQ(FailureOf([] { x86::GenParamEntry(0, 0); }), "F2084 Internal Error: C4701");
}

}  // namespace
