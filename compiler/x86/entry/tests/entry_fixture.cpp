// The entry code's fixture.

#include "entry_fixture.h"

#include "code_emitters.h"
#include "symbol.h"
#include "type_records.h"

// Builds the routine state that Param fills with symbols and slots, while OpenFrame and CloseFrame
// emit the code that goes around the entry code under test.
void EntryTest::SetUp() {
    CodeGenTest::SetUp();
    proc = NewProcState(routine, nullptr, nullptr);
}

void EntryTest::TearDown() {
    curProc = nullptr;
    CodeGenTest::TearDown();
}

TypeRecord* EntryTest::Form(int form, std::int32_t size, TypeRecord* element) {
    types.push_back(TypeRecord{});
    TypeRecord* t = &types.back();
    t->form = static_cast<std::uint8_t>(form);
    t->size = size;
    t->align = 2;
    if (element) t->arr.elementType = element;
    return t;
}

Symbol* EntryTest::Param(const char* name, std::uint8_t kind, TypeRecord* type, std::int32_t home, std::int16_t loc,
                         std::int32_t slotOffset, std::uint8_t passing, std::uint8_t flags) {
    Symbol* s = NewSymbol(kind, type, name);
    s->level = 1;
    s->flags = flags;
    // Sign extension keeps a negative frame offset intact when the entry code narrows the value
    // back to 32 bits.
    s->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(home));
    Symbol** tail = &proc->locals;
    while (*tail) tail = &(*tail)->next;
    *tail = s;
    // The deque keeps earlier slots at their addresses as it grows, so the links between them stay
    // valid.
    slots.push_back(ParamSlot{nullptr, slotOffset, 4, s, loc, passing});
    ParamSlot** link = &proc->params;
    while (*link) link = &(*link)->next;
    *link = &slots.back();
    return s;
}

void EntryTest::OpenFrame() {
    Gen3Bytes(0x55, 0x8B, 0xEC);
    Gen2BytesLong(0x81, 0xEC, 256);
}

void EntryTest::CloseFrame() {
    Gen3Bytes(0x8B, 0xE5, 0x5D);
    GenByte(0xC3);
}
