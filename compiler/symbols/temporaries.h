// Variables no source declares: reusable and named temporaries of the current scope, frame slots
// for variables whose address is taken, generated names (a first character, then the digits of a
// counter least significant first), and the symbols of anonymous types.
#pragma once

#include <cstdint>

#include "symbol.h"

struct TypeRecord;

// Symbol flags of variables in the frame.
enum : std::uint8_t {
    kSymFlagFrameSlot = 0x10,
    kSymFlagAddressTaken = 0x20,
    kSymFlagNoFrame = 0x40,  // a level-0 temporary that stays out of the frame
};

// Name bytes of reusable temporaries.
enum : char { kTempFree = 0, kTempInUse = 1 };

Symbol* MakeTempVar(TypeRecord* type, int named);
void FreeTempVar(Symbol* sym);
void UnlinkTempVars();
void MakeVarAddressable(Symbol* sym);

void NextGeneratedSymNameEx(TypeRecord* ownerType, char* buffer, std::int32_t size);
void NextGeneratedSymName(char* buffer, std::int32_t size);
Symbol* NewTemp(TypeRecord* type);

Symbol* MakeAnonTypeSymbolEx(TypeRecord* ownerType, char firstChar, TypeRecord* type, Symbol** memberOut);
Symbol* MakeAnonTypeSymbol(TypeRecord* ownerType, TypeRecord* type, Symbol** memberOut);
Symbol* MakeAnonTypeSymbolInUnitScope(TypeRecord* ownerType, TypeRecord* type, Symbol** memberOut);

void AddSymbolToSymtab(Symbol* sym);
std::int32_t CountSymList(Symbol* first);
Symbol* ReverseSymList(Symbol* first);

// Internal-error numbers of the temporaries (tag "SY").
enum : int {
    kSyTempFreed = 3301,
    kSyTempInHash = 3302,
    kSyGenNameTooLong = 3303,
    kSyAnonOwnerForm = 3304,
    kSyAnonOwnerName = 3305,
};
