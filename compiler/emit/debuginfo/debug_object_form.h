// The symbolic debug information of one unit for an object file: the same symbol and type
// records as in an image, made into memory buffers with the names, the line pairs and the routines'
// line records. Addresses are left to the object file's fixups, types of other units are named by
// external indices, and nothing is padded.
#pragma once

#include <cstdint>
#include <vector>

#include "debug_line_numbers.h"
#include "debug_unit_symbols.h"

struct TypeRecord;
struct UnitRecord;

struct DebugObjectInfo {
    std::vector<std::uint8_t> symbols;  // the symbols subsection, from its signature on
    std::vector<std::uint8_t> types;    // the type records
    std::vector<std::uint8_t> names;    // length byte and bytes of each name
    std::vector<std::uint32_t> lineOffsets;
    std::vector<std::uint16_t> lineNumbers;
    std::vector<DebugProcLines> procLines;
    // The address fields of the symbols, closed by an entry at kDbgObjFixupEnd.
    std::vector<DebugObjFixup> fixups;
    // Types of other units by external index (-1 first; a class or interface takes two, its
    // reference first), and the unit's own named types.
    std::vector<TypeRecord*> externalTypes;
    std::vector<TypeRecord*> publicTypes;
};

// Generates the unit's information; complete false: only its types and public types. A unit
// whose line table has fewer than 4 bytes gives nothing (false).
bool GenerateDebugInfoObj(UnitRecord* unit, DebugObjectInfo* out, bool complete = true);

// Whether a type belongs to another unit than the one the object form is generated for.
bool IsImportedType(TypeRecord* type);

// Frees what the object form keeps between its steps.
void ShutdownDebugInfo();

// The x86 build's object writer asks for line numbers of its own; they come with the buffers.
std::uint32_t OutDebugLineNumbers();
