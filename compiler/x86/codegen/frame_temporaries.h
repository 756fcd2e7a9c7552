#pragma once
// Frame temporaries: slots below the locals (or above them, ESP-addressed, in a frameless
// routine) that hold intermediate values within a statement, reused through a free list once
// the statement releases them; a managed slot is never reused, since the routine's end finalizes
// each one.

#include <cstdint>

struct Node;
struct TypeRecord;

struct TempSlot {
    TempSlot* next;
    std::uint8_t kind;  // 0x01 managed, 0x02 held
    std::int32_t size;
    std::int32_t offset;
    TypeRecord* type;
    TempSlot* madeNext;  // the slots made in the routine, newest first
};
constexpr std::uint8_t kTempManaged = 0x01;
constexpr std::uint8_t kTempHeld = 0x02;
constexpr int kTempStackSize = 255;

std::int32_t AllocFrameSpace(std::int32_t size);
std::int32_t AllocTemp(std::int32_t size);
std::int32_t AllocTempKeyed(std::uint8_t kind, std::int32_t size, TypeRecord* type);
int TempMark();
void ReleaseTemps(int mark);
// The newest held slot freed (nullptr when none is held); HoldTemp takes it back.
TempSlot* ReleaseHeldTemp();
void HoldTemp(TempSlot* slot);
void ToggleHeld(std::int32_t offset);
// A node turned into a frame temporary of its type (or the given type): kind 27 with the slot's
// offset and the frame's location; a managed type gets a managed slot.
void MakeTempNode(Node* node);
void InitTempNode(Node* node, TypeRecord* type);
Node* NewTempNode(TypeRecord* type);
// The slots made in this routine, newest first through madeNext (the entry and end code walk the
// managed ones).
TempSlot* AllTemps();
void ResetTemps();
