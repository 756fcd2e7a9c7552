// The unit's coverage module record, before the code of its block.

#include "module_record.h"

#include <cstring>
#include <string>

#include "code_emitters.h"
#include "diagnostics.h"
#include "directive_words.h"
#include "emission_buffer.h"
#include "fixups.h"
#include "link_symbols.h"
#include "lookup_services.h"
#include "memory.h"
#include "name_hash.h"
#include "object_sections.h"
#include "probe_table.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "type_copies.h"
#include "type_records.h"
#include "unit.h"
#include "utf8_files.h"

namespace {

constexpr std::uint8_t kRecordFlags = 0x03;
constexpr std::uint32_t kRecordNameOffset = 12;

}  // namespace

// Every unit the engine compiles is a unit or package, or the main program or library: each gets
// its record.
void GenCoverageModInfo(UnitRecord* unit) {
    if (!CoverageOn() || !unit || !unit->unitSym || !EmissionOpen() || unit->coverageTable) return;
    // The run time's own units compile before SysInit is there to name the library: they get no
    // record, hence no probes.
    const char* const libraryVariable = "CoverageLibraryName";
    Symbol* libraryName =
        sysinitUnit ? SysInitHelper(libraryVariable) : TryImportFromSysInit(HashName(libraryVariable), libraryVariable);
    if (!libraryName) return;
    ChooseCoverageProbeNames();
    const std::string unitName = unit->unitSym->name;
    const std::string name = "$" + unitName + "$cvrmodinfo";
    const std::uint8_t hash = HashName(name.c_str());
    if (SymLookupScope(unit->symTab, hash, name.c_str())) InternalError("D", kDCoverageRecordTaken);
    Symbol* record = SymEnterEx(hash, name.c_str(), 0);
    record->kind = kSymTypedConst;
    record->flags = kRecordFlags;
    TypeRecord* type = NewTypeCopyTypeRecord(StdType(kStdUntyped));
    record->type = type;
    char* fileName = Utf8ToAnsiFileName((unitName + ".cvr").c_str());
    const auto alignCode = static_cast<std::uint8_t>(StdType(kStdPointer)->align & 0x0F);
    GenSegmentStart(record, DataSectionIndex(), alignCode, 0);
    GenFixStart(record);
    GenFixupAt(fixAbs32, record, CodeOffset());
    GenLong(kRecordNameOffset);
    GenFixupAt(fixAbs32, libraryName, CodeOffset());
    GenLong(0);
    GenLong(0);
    const char* text = fileName ? fileName : "";
    GenBlock(text, static_cast<std::int32_t>(std::strlen(text)) + 1);
    FreeAnsiFileName(fileName);
    GenFixEnd();
    type->size = GenSegmentEnd();
    type->align = static_cast<std::uint8_t>((type->align & 0xF0) | alignCode);
    StartProbeTable(unit, record);
}
