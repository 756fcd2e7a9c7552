#pragma once
// The finalization of managed values at a body's end: the frame's managed temporaries and locals,
// and in a unit's finalization routine its managed globals and run-time string tables. Items are
// kept in frame-offset order so that adjacent variables of one type are cleared by one array call.

#include <array>
#include <cstdint>

struct Symbol;
struct TypeRecord;

namespace x86 {

// flags: the variable is a global addressed through its symbol; a weak interface reference.
constexpr std::uint32_t kFinalizeGlobal = 0x01;
constexpr std::uint32_t kFinalizeWeak = 0x02;

struct FinalizeItem {
    Symbol* symbol;  // set when the variable is finalized through its own operand
    TypeRecord* type;
    std::int32_t offset;
    std::int32_t weak;
};

constexpr int kFinalizeBatchSize = 100;

struct FinalizeBatch {
    std::int32_t countOnly = 0;
    std::int32_t count = 0;
    std::array<FinalizeItem, kFinalizeBatchSize> items{};
};

// Finalizes count consecutive variables of one managed type, the first at offset in the frame,
// or symbol's; without either, EAX holds the first one's address.
void GenFinalizeRun(TypeRecord* type, std::int32_t offset, Symbol* symbol, std::uint32_t flags, std::int32_t count);
void AddFinalizeItem(FinalizeBatch& batch, TypeRecord* type, std::int32_t offset, std::int32_t weak, Symbol* symbol);
void FlushFinalizeBatch(FinalizeBatch& batch);
void CollectLocalFinalizers(Symbol* block, FinalizeBatch& batch);
// Each returns how many values it finalizes; countOnly emits nothing.
std::int32_t GenFinalizeLocals(bool countOnly);
std::int32_t GenFinalizeGlobals(Symbol* unitBlock, bool countOnly);
std::int32_t GenFinalizeStringTables(bool countOnly);
// MOV EAX, offset table; CALL helper: a run-time table handed to the run time.
void GenTableCall(Symbol* table, const char* helper);

}  // namespace x86

// Internal-error numbers of the finalization (tag "C").
enum : int {
    kCgFinalizeTempsPending = 4911,
    kCgFinalizeRegsBusy = 4912,
    kCgFinalizeUntypedTemp = 4913,
    kCgFinalizeNoStorage = 4914,
    kCgFinalizeForm = 4915,
    kCgFinalizeNoTypeInfo = 4916,
};
