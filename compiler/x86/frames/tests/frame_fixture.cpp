// The frames' test fixture.

#include "frame_fixture.h"

#include "branch_records.h"
#include "codegen_state.h"
#include "emission_buffer.h"
#include "fixups.h"
#include "memory.h"
#include "proc_state.h"
#include "routine_epilogue.h"
#include "symbol.h"
#include "temporaries.h"
#include "type_records.h"

namespace {

// The entry bytes the body driver reserves in front of a routine.
constexpr std::int32_t kEntryReserve = 127;

}  // namespace

void FrameTest::SetUp() {
    CodeGenTest::SetUp();
    Begin(0);
}

void FrameTest::Begin(std::int32_t frameLow, bool frameless) {
    routineStart = CodeOffset();
    routineFixStart = FixupCount();
    StartProc(routine, kEntryReserve);
    CgStartRoutine(routine, frameless, frameLow);
    Mark();
    proc = NewProcState(routine, nullptr, nullptr);
}

Symbol* FrameTest::FrameLocal(const char* name, TypeRecord* type, std::int32_t offset, bool referenced) {
    Symbol* s = NewSymbol(kSymVar, type, name);
    s->level = 1;
    s->flags = static_cast<std::uint8_t>(kSymFlagFrameSlot | (referenced ? 0x02 : 0));
    s->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(offset));
    Symbol** tail = &proc->locals;
    while (*tail) tail = &(*tail)->next;
    *tail = s;
    return s;
}

TypeRecord* FrameTest::Form(int form, std::int32_t size) {
    auto* t = static_cast<TypeRecord*>(HZAllocZ(unitZone, static_cast<std::int32_t>(sizeof(TypeRecord))));
    t->form = static_cast<std::uint8_t>(form);
    t->size = size;
    return t;
}

Bytes FrameTest::Finish(int kind) {
    x86::GenEpilogue(routine, kind < 0 ? routine->kind : kind);
    const std::uint8_t* base = objOutState.tabs[kTabCode].base;
    return Bytes(base + routineStart, base + CodeOffset());
}

std::vector<CodeGenTest::Fix> FrameTest::FinishedFixes() const {
    std::vector<Fix> fixes;
    std::int32_t offset = 0;
    for (std::int32_t i = 0; i < FixupCount(); ++i) {
        const FixupRecord& f = Fixups()[i];
        offset += static_cast<std::int32_t>(FixupDelta(f.deltaAndKind));
        if (i >= routineFixStart && FixupKindOf(f.deltaAndKind) > fixReserved)  // block boundaries aside
            fixes.push_back({offset - routineStart, FixupKindOf(f.deltaAndKind), f.target});
    }
    return fixes;
}
