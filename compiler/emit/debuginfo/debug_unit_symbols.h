// The symbols subsection of one unit: its routines as procedure records with their parameters,
// locals, register variables and with scopes, nested routines after their parent's end, then the
// unit-level data, constants and types, the uses, compile, namespace and using records. The same
// walk serves the image and the object form; in the object form every address field gets a fixup
// entry and types of other units become external.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "debug_block.h"
#include "debug_symbol_records.h"

struct Symbol;
struct UnitRecord;
struct VarLocationRecord;

// Selection bits of GenLocalSymbols.
enum : std::uint32_t {
    kDbgSelectFrame = 1,       // register and frame variables
    kDbgSelectData = 2,        // data and constants
    kDbgSelectTypes = 4,       // every type
    kDbgSelectPublicTypes = 8  // public types
};

// The fixup kind of the object form's address fields and the offset of the entry that ends them.
constexpr std::uint8_t kDbgObjFixupKind = 7;
constexpr std::uint32_t kDbgObjFixupEnd = 0x7FFFFF - 4;

struct DebugObjFixup {
    std::uint32_t offset;  // of the address field within the symbol bytes
    std::uint8_t kind;
    Symbol* symbol;  // null in the closing entry
};

// Whether the generation runs for the object form, and its fixup list.
extern bool dbObjectForm;
extern std::vector<DebugObjFixup> dbSymFixupList;

// The scribble slot: symbol addresses changed on the way (register variables keep the offset of
// their record there), put back when the slot is released.
void InitDebugInfoScribble();
void RecordScribble(Symbol* sym);
void ShutdownDebugInfoScribble();

// Frame offset of a nested routine's static link, 0 when it has none.
std::int32_t StaticLinkOff(Symbol* routine);

// Builds the unit's records into content (bases: the image's, or all zero in the object form;
// withBases false: only types and public types, as GenTypeSymbols asks).
void BuildUnitSymbols(UnitRecord* unit, const DebugBases& bases, bool withBases, DebugSymbolsContent* content);
// Writes the unit's symbols subsection; its size.
std::uint32_t GenSymbols(UnitRecord* unit, const DebugBases& bases);
std::uint32_t GenTypeSymbols(UnitRecord* unit);

// The register ranges of a register variable in the routine's variable-location block.
std::vector<DebugRegisterRange> GenOptVar(const VarLocationRecord* block, const Symbol* sym);
