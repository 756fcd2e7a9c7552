// Line translation: every stretch covers count physical lines starting after its first source
// line, so the index is reduced stretch by stretch until it falls inside one.

#include "line_translation.h"

#include "compile_context.h"
#include "dependency_files.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace {

// The unit's stored table; while it is compiled, the one its emission is filling: saved in its
// context, or live when that context is current. A unit without either has no lines.
const EmittedTable& CorrespondenceTableOf(const UnitRecord* unit) {
    static const EmittedTable kNoTable = {nullptr, 0};
    const EmittedTable& stored = unit->emitted[kEmitCorrespondence];
    if (stored.data) return stored;
    CompileContext* context = FindCompileContext(const_cast<UnitRecord*>(unit));
    if (!context) return kNoTable;
    if (context != currentCompileContext) return context->saved.objOut.tables[kEmitCorrespondence];
    return objOutState.tables[kEmitCorrespondence];
}

}  // namespace

std::int32_t TranslateLineWithIndex(const UnitRecord* unit, std::int32_t lineIndex, std::int32_t* fileIndex) {
    const EmittedTable& table = CorrespondenceTableOf(unit);
    const auto* stretch = static_cast<const CorrespondenceRecord*>(table.data);
    std::uint32_t count = table.data ? static_cast<std::uint32_t>(table.length) / sizeof(CorrespondenceRecord) : 0;
    // Indices are 1-based; zero and negative ones name no line.
    if (lineIndex <= 0) return -1;
    std::uint32_t remaining = static_cast<std::uint32_t>(lineIndex);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (remaining <= stretch[i].second) {
            *fileIndex = stretch[i].third;
            return static_cast<std::int32_t>(stretch[i].first + remaining);
        }
        remaining -= stretch[i].second;
    }
    return -1;
}

std::int32_t TranslateLine(const UnitRecord* unit, std::int32_t lineIndex, const char** fileName) {
    std::int32_t fileIndex = 0;
    std::int32_t line = TranslateLineWithIndex(unit, lineIndex, &fileIndex);
    *fileName = line < 0 ? "???" : FileNameOfIndex(unit, fileIndex);
    return line;
}
