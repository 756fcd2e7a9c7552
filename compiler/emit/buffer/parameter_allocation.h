#pragma once
// Parameter allocation: where each parameter of a routine arrives on entry (in which register,
// at which stack offset, by value or by address) and how large the parameter area is, decided
// from the routine's calling convention and recorded on the parameter symbols and on the
// routine's parameter block.

#include <cstdint>

struct CCInfo;
struct Symbol;
struct TypeRecord;

// How a parameter is passed.
enum : std::uint8_t {
    kPassAsDeclared = 0,
    kPassByAddress = 1,
    kPassOpenArray = 2,
    kPassHidden = 5,
};
// Where it is placed.
enum : std::int32_t {
    kPlaceRegister = 0,
    kPlaceRegisterAddress = 1,
    kPlaceStack = 2,
    kPlaceResultSlot = 3,
};

struct ParamRec {
    ParamRec* next;
    std::int32_t offset;  // frame offset of a stack parameter, or the home slot of a register one
    std::int32_t size;    // the slot size used
    Symbol* symbol;
    std::uint8_t reg;  // register code; the convention's frame register for stack parameters
    std::uint8_t passMode;
    void* reserved[2];
    std::int32_t placement;
    std::int32_t regIndex;  // register position, -1 if none
};

// The parameter block of the routine whose parameters are allocated.
struct ParamBlock {
    Symbol* routine;
    Symbol* result;
    std::int32_t level;  // of the routine's declaration: above 0 for a nested routine
    ParamRec* params;    // newest first
    std::int32_t paramSize;
    std::uint32_t regMask;  // bit n: register code n carries a parameter
    std::uint32_t flags;
};
constexpr std::uint32_t kParamBlockOpenArray = 0x04;

// Parameter-symbol flags written.
enum : std::uint8_t {
    kParamSymFrameKnown = 0x08,  // cleared whenever the next one is set
    kParamSymAtFrameOffset = 0x10,
    kParamSymInMemory = 0x20,
};

struct ParamAllocState {
    const CCInfo* cc;
    ParamBlock* block;
    const TypeRecord* procType;
    std::int32_t offset;    // the running stack offset
    std::int32_t position;  // the next register position
};

// Allocates the parameters (symbols of kinds 1 to 3 from the first one on, through their next
// links) into the block.
void AllocParms(ParamBlock* block, Symbol* firstParam);
ParamRec* EnterParam(ParamAllocState* state, Symbol* symbol);
ParamRec* CreateParam(ParamAllocState* state, Symbol* symbol, std::uint8_t passMode, std::int32_t size,
                      std::int32_t placement);
// Makes a parameter's type concrete for code generation: an instance of another unit's generic
// made again in this unit and instantiated, and so the element types of an array.
void MakeParamTypeConcrete(TypeRecord* type);
Symbol* NewFakeSymbolInHeap(std::uint8_t kind, TypeRecord* type, const char* name);
// Nothing to reserve in the x64 target.
void ReserveConstructorFrameSlots();

// Internal-error numbers (tag "NI").
enum : int {
    kNiBadParamForm = 18106,
    kNiResultSlotNotFirst = 18307,
    kNiResultInMemory = 18310,
    kNiMethodWithoutSelf = 18504,
    kNiOffsetsDoNotAddUp = 18609,
};
