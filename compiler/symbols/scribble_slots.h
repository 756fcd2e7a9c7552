// Scribble slots: up to 32 numbered scratch values per symbol for passes that need to hang a
// pointer on many symbols and forget them all at once. Values live in a key-3 attribute in the
// expression arena; releasing a slot bumps a generation so that its values vanish from every
// symbol without visiting them.
#pragma once

#include <cstdint>

#include "attributes.h"

using ScribbleHandle = std::uint16_t;  // slot index in the low byte, generation in the high byte

struct ScribbleAttr : Attribute {
    std::uint8_t capacity;    // number of value cells
    std::uint8_t generation;  // generation up to which the valid mask is up to date
    ScribbleAttr* nextScribble;
    Symbol* owner;
    std::uint32_t validMask;
    std::uintptr_t cells[1];  // capacity cells
};

struct ScribbleGen {
    ScribbleGen* next;
    std::uint8_t generation;
    std::uint32_t mask;  // all ones except the released slot's bit
};

struct AutoScribbleSlot {
    AutoScribbleSlot* next;
    std::uint16_t slot;
    bool taken;
};

extern std::uint32_t scribbleSlotsInUse;
extern std::uint8_t scribbleNewSlotCount;
extern std::uint8_t scribbleGeneration;
extern ScribbleGen* genList;
extern ScribbleAttr* headScribble;
extern AutoScribbleSlot* autoHead;

ScribbleHandle AllocScribbleSlot();
void ReleaseScribbleSlot(ScribbleHandle handle);
ScribbleHandle AutoSlot(AutoScribbleSlot* descriptor);
std::uintptr_t GetScribblePtr(Symbol* sym, ScribbleHandle handle);
std::uintptr_t SetScribblePtr(Symbol* sym, ScribbleHandle handle, std::uintptr_t value);
ScribbleAttr* FirstScribble(ScribbleHandle handle);
ScribbleAttr* NextScribble(ScribbleAttr* cursor, ScribbleHandle handle);
void ScribbleReset();

// Clears the state and hooks ScribbleReset into the expression arena's reset.
void InitScribble();

// Internal-error numbers (tag "SCR").
enum : int {
    kScrNoFreeSlot = 59,
    kScrReleaseBadSlot = 88,
    kScrTooManyReleases = 89,
    kScrGetUnallocated = 120,
    kScrSetUnallocated = 181,
};
