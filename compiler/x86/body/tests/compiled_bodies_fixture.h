#pragma once
// Whole compiles through the code generator's start, each body's finished code and fixups kept
// by the routine's name as the body hook leaves them in the unit's code table.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "block_services.h"
#include "code_gen_hooks.h"
#include "compile_fixture.h"
#include "emission_buffer.h"
#include "fixups.h"
#include "package_information.h"
#include "unit_code_tables.h"
#include "runtime_helpers_fixture.h"

namespace compiled_bodies {

using Bytes = std::vector<std::uint8_t>;

struct BodyFix {
    std::int32_t offset;  // in the routine's code
    std::uint8_t kind;
    Symbol* target;
};

struct Body {
    Symbol* routine = nullptr;
    Bytes code;
    std::vector<BodyFix> fixes;
    Symbol* initTable = nullptr;  // the table of the program's initializations while it was made
    // The frame record the routine made: its symbol and the bytes of its stack parameters.
    Symbol* frameSymbol = nullptr;
    std::uint32_t frameParamBytes = 0;
    // The register variables' ranges of the frame record, in its order: from the offset on (in
    // the routine's code) the variable is in the register, or none (kRangeLeavesRegister).
    struct Range {
        std::string name;
        std::uint16_t offset;
        std::uint16_t reg;
    };
    std::vector<Range> ranges;
};

inline void (*libraryGenBody)(Node*, Symbol*, std::uint8_t) = nullptr;
inline std::map<std::string, Body> bodies;
inline std::set<std::string> bodiesSeen;

// The absolute code offsets of the fixups from the first one on.
inline std::vector<std::int32_t> FixupOffsets() {
    std::vector<std::int32_t> at;
    std::int32_t offset = 0;
    for (std::int32_t i = 0; i < FixupCount(); ++i) {
        offset += static_cast<std::int32_t>(FixupDelta(Fixups()[i].deltaAndKind));
        at.push_back(offset);
    }
    return at;
}

class CompiledBodiesTest : public CompileTest {
protected:
    // A System with IsConsole and the run-time helpers the bodies call.
    void SetUp() override {
        CompileTest::SetUp();
        InitCodeGen();
        AddRuntimeUnits();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; "
               "var IsConsole: Boolean; " QX_TEST_HELPER_DECLARATIONS "implementation " QX_TEST_HELPER_BODIES "end.");
        libraryGenBody = blockServices.genBody;
        bodies.clear();
        blockServices.genBody = [](Node* tree, Symbol* routine, std::uint8_t kind) {
            bodiesSeen.insert(routine->name);
            bool open = EmissionOpen();
            std::int32_t start = open ? CodeOffset() : 0;
            std::int32_t firstFix = open ? FixupCount() : 0;
            OutTab& frames = objOutState.tabs[kTabRegisterRanges];
            std::int32_t frameStart = open && TabStarted(frames) ? TabFill(frames) : -1;
            libraryGenBody(tree, routine, kind);
            if (!EmissionOpen()) return;
            const std::uint8_t* base = objOutState.tabs[kTabCode].base;
            Body& body = bodies[routine->name];
            body.routine = routine;
            body.initTable = PackageInfoTableSymbol();
            body.frameSymbol = nullptr;
            if (frameStart < 0 && TabStarted(frames)) frameStart = 0;
            if (frameStart >= 0 && TabFill(frames) > frameStart) {
                const auto* head = reinterpret_cast<const VarLocationRecord*>(frames.base + frameStart);
                body.frameSymbol = head->symbol;
                body.frameParamBytes = reinterpret_cast<const VarLocationMore*>(head + 1)->third;
                body.ranges.clear();
                for (std::uint32_t at = 2 * sizeof(VarLocationRecord);
                     at + sizeof(VarLocationRecord) <= head->routine.first; at += sizeof(VarLocationRecord)) {
                    const auto* r = reinterpret_cast<const VarLocationRecord*>(frames.base + frameStart + at);
                    body.ranges.push_back({r->symbol ? r->symbol->name : "", r->plain.first,
                                           static_cast<std::uint16_t>(r->plain.second)});
                }
            }
            body.code = Bytes(base + start, base + CodeOffset());
            body.fixes.clear();
            std::vector<std::int32_t> at = FixupOffsets();
            for (std::int32_t i = firstFix; i < FixupCount(); ++i)
                if (FixupKindOf(Fixups()[i].deltaAndKind) > fixReserved)  // block boundaries aside
                    body.fixes.push_back({at[static_cast<std::size_t>(i)] - start,
                                          FixupKindOf(Fixups()[i].deltaAndKind), Fixups()[i].target});
        };
    }
    void TearDown() override {
        blockServices.genBody = libraryGenBody;
        CompileTest::TearDown();
    }
};

}  // namespace compiled_bodies
