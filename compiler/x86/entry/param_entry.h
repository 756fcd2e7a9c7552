#pragma once
// The code at the top of a routine body: parameters moved from where the caller left them to
// where the routine keeps them, the callee's own copies of by-reference value parameters and value
// open arrays, x87 register variables loaded, references taken on managed value parameters,
// managed locals initialised and managed out parameters cleared, and address-caching register
// variables pointed at their variables.

#include <cstdint>

struct ParamSlot;
struct Symbol;
struct TypeRecord;
struct Node;

namespace x86 {

// liveIn: bit i set when candidate i is read before it is first written.
void GenParamEntry(std::uint32_t paramRegs, std::uint32_t liveIn);
// highSlot: the slot of the parameter declared right after (an open array's high bound).
void CopyValueParam(ParamSlot* highSlot, ParamSlot* slot);
void CopyOpenArrayParam(ParamSlot* highSlot, ParamSlot* arraySlot);
void StoreRegParam(ParamSlot* slot);
void LoadStackParamVar(std::int32_t offset, Symbol* symbol, std::int32_t size);
void FpuLoadParam(std::int32_t offset, Symbol* symbol);
// The innermost element type; ECX holds the total element count.
TypeRecord* LoadElemCount(TypeRecord* arrayType);
// Copies a character array, its length clamped to the destination's.
void CopyCharArray(TypeRecord* srcType, TypeRecord* destType, int dstReg, int srcReg);
// References taken on managed value parameters, managed local records and arrays initialised,
// managed out parameters cleared.
void InitManagedValues();
// Zeroes what the pointer node designates unless the pointer is nil.
void ZeroThroughPointer(Node* node);

}  // namespace x86

// Internal-error numbers of the entry code (tag "C").
enum : int {
    kCgCopyRegsBusy = 4701,
    kCgRegParamWidth = 4702,
    kCgStackParamHome = 4703,
    kCgCharElemSize = 4704,
    kCgPointerNotInReg = 4705,
    kCgManagedEntryType = 4706,
    kCgManagedEntryRegs = 4707,
};
