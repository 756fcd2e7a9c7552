// The imported-symbol report.

#include "import_report.h"

#include <string>
#include <vector>

#include "compiler_files.h"
#include "diagnostics.h"
#include "symbol.h"
#include "unit.h"
#include "xml_text.h"

namespace {

// Internal-error number (tag "DS"): an entry of the used-unit list that is no unit.
constexpr int kDsUsedEntryKind = 1;

// A generic instance's name holds "<" and ">": written as it is, the report would be no XML.
void IrNameLine(std::string& out, const char* indent, const char* element, const char* name, const char* end) {
    std::int32_t len = 0;
    xmlEnc(name, nullptr, &len);
    std::string escaped(static_cast<std::size_t>(len), '\0');
    xmlEnc(name, escaped.data(), &len);
    escaped.resize(escaped.find('\0') == std::string::npos ? escaped.size() : escaped.find('\0'));
    out.append(indent).append("<").append(element).append(" name=\"").append(escaped).append(end).append("\n");
}

}  // namespace

std::int32_t DumpUnitImportsFP(UnitRecord* unit, FileHandle file) {
    std::string text;
    IrNameLine(text, "", "unit", unit->unitSym ? unit->unitSym->name : unit->name, "\">");
    std::vector<Symbol*> used;
    for (Symbol* e = unit->unitSyms; e; e = e->next) used.push_back(e);
    // The list holds the newest use first.
    for (auto it = used.rbegin(); it != used.rend(); ++it) {
        Symbol* entry = *it;
        if (entry->kind != kSymUnit) InternalError("DS", kDsUsedEntryKind);
        IrNameLine(text, "  ", "uses", entry->name, "\">");
        for (Symbol* s = entry->symLink; s; s = s->next) IrNameLine(text, "    ", "symbol", s->name, "\"/>");
        text += "  </uses>\n";
    }
    text += "</unit>\n";
    auto size = static_cast<std::int32_t>(text.size());
    return FileWrite(file, text.data(), size) == size ? 0 : -1;
}
