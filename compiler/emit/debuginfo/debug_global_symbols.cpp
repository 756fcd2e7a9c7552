/*
 * Gathers records for public routines and unit-level variables in one pass over the unit list,
 * then hands the buffer and its record count to the subsection writer. Records refer to their
 * names by index, and GenSymName can still add a name to the pool here, so this pass has to come
 * before WriteNames.
 */
#include "debug_global_symbols.h"

#include <cstring>

#include "debug_names.h"
#include "debug_symbol_records.h"
#include "debug_type_table.h"
#include "lookup_services.h"
#include "needed_symbols.h"
#include "symbol.h"
#include "unit.h"

bool DebugGlobalLeftOut(const UnitRecord* unit, const Symbol* sym) {
    return unit && unit == sysinitUnit && sym->kind == kSymVar &&
           (std::strcmp(sym->name, "ImageBase") == 0 || std::strcmp(sym->name, "__ImageBase") == 0);
}

std::uint32_t WriteGlobalSyms(UnitRecord* units, const DebugBases& bases) {
    DebugBytes records;
    std::uint32_t count = 0;
    for (UnitRecord* u = units; u; u = u->next) {
        if (!UnitLinkedIntoImage(u)) continue;
        for (Symbol* s = UnitSymbolList(u); s; s = s->next) {
            bool present = (s->flags & kSymFlagUsed) && (s->flags & kSymFlagInterface) && s->level == 0;
            if (!present || DebugGlobalLeftOut(u, s)) continue;
            auto address = static_cast<std::uint32_t>(s->value);
            if (s->kind == kSymProc) {
                // Records hold offsets from the segment's base, not addresses: a routine at
                // 0x401230 with a code base of 0x401000 is stored as 0x230.
                PutProcedureReference(records, s->type ? GenType(s->type) : kDbgTypeNone, GenSymName(s),
                                      address - bases.code, debugSegments.code);
                ++count;
            } else if (s->kind == kSymVar) {
                PutData(records, true, address - bases.bss, debugSegments.bss,
                        s->type ? GenType(s->type) : kDbgTypeNone, GenSymName(s));
                ++count;
            }
        }
    }
    return WriteGlobalSymbolsSubsection(records, count);
}
