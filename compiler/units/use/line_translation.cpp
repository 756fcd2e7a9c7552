// Line translation: the stretches of the unit's line table, each mapping count running lines to
// the lines of one file from its first line on, are walked until one holds the index.

#include "line_translation.h"

#include "compile_context.h"
#include "dependency_files.h"
#include "line_numbers.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace {

// The unit's stored table; while it is compiled, the one its emission is filling: saved in its
// context, or live when that context is current. A unit without either has no lines.
EmittedTable CorrespondenceTableOf(const UnitRecord* unit) {
    const EmittedTable& stored = unit->emitted[kEmitCorrespondence];
    if (stored.data) return stored;
    CompileContext* context = FindCompileContext(const_cast<UnitRecord*>(unit));
    if (!context) return EmittedTable{nullptr, 0};
    const OutTab& live =
        context != currentCompileContext ? context->saved.objOut.tabs[kTabStretches] : objOutState.tabs[kTabStretches];
    return EmittedTable{live.base, TabStarted(live) ? TabFill(live) : 0};
}

}  // namespace

std::int32_t TranslateLineWithIndex(const UnitRecord* unit, std::int32_t lineIndex, std::int32_t* fileIndex) {
    EmittedTable table = CorrespondenceTableOf(unit);
    const auto* stretches = static_cast<const CorrespondenceRecord*>(table.data);
    auto count = static_cast<std::int32_t>(
        table.data ? static_cast<std::size_t>(table.length) / sizeof(CorrespondenceRecord) : 0);
    std::int32_t line = 0, file = 0, rest = 0;
    // Indices are 1-based; zero and negative ones name no line.
    if (lineIndex <= 0 || !LineInStretches(stretches, count, lineIndex, &line, &file, &rest)) return -1;
    *fileIndex = file;
    return line;
}

std::int32_t TranslateLine(const UnitRecord* unit, std::int32_t lineIndex, const char** fileName) {
    std::int32_t fileIndex = 0;
    std::int32_t line = TranslateLineWithIndex(unit, lineIndex, &fileIndex);
    *fileName = line < 0 ? "???" : FileNameOfIndex(unit, fileIndex);
    return line;
}
