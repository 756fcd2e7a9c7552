// Unit uses answered from the units listed and the sources the host serves.

#include "source_unit_uses.h"

#include <memory>
#include <string>

#include "compile_context.h"
#include "compile_engine.h"
#include "compiler_files.h"
#include "cx_stack.h"
#include "diagnostics.h"
#include "lookup_services.h"
#include "message_ids.h"
#include "name_hash.h"
#include "scanner.h"
#include "symbol_table.h"
#include "unit_list.h"

namespace {

// A compile of the named unit from its source for the client, not started yet; null without one.
CompileContext* StartSourceUnitCompile(UnitRecord* client, const SourceLoc* loc, const char* name) {
    std::string file = std::string(name) + ".pas";
    std::uint32_t stamp = FileNameDate_Orig(file.c_str());
    if (!stamp) return nullptr;
    return StartCompile(nullptr, client, loc, stamp, file.c_str(), file.c_str(), name, false);
}

// A use from inside the parser: a listed unit, or its source compiled in a nested level, with the
// current token kept as the parser left it.
UnitRecord* SourceUnitDirectUse(const char* name, UnitRecord* client) {
    if (UnitRecord* unit = UnitFindByAlias(name)) return unit;
    auto saved = std::make_unique<Token>(token);
    std::int8_t level = decLevel;
    std::uint8_t special = specialUnits;
    if (NameCmp(name, "System") == 0) specialUnits = static_cast<std::uint8_t>(specialUnits & ~0x01);
    if (NameCmp(name, "System.Variants") == 0) specialUnits = static_cast<std::uint8_t>(specialUnits & ~0x04);
    PushCompileEngine();
    if (CompileContext* context = StartSourceUnitCompile(client, nullptr, name))
        CompileEngine(context, nullptr, 0, true);
    PopCompileEngine(false);
    specialUnits = special;
    decLevel = level;
    token = *saved;
    return UnitFindByAlias(name);
}

}  // namespace

void SourceUnitUse(CXStack* entry) {
    UnitUseRecord* use = entry->uuRec;
    UnitRecord* unit = UnitFindByAlias(use->name);
    if (!unit && !use->started) {
        use->started = StartSourceUnitCompile(use->client, &use->location, use->name);
        if (!use->started) Fatal(kMsgUnitNotFound, use->name, ".xqu");
        PushCXStack(NewCXStackStartCompile(use->started, use->started->unit));
        return;
    }
    if (use->result) *use->result = unit;
    ReturnFromUnitUse(entry, OwnerKindOfUnitUse(entry->kind));
}

void InstallSourceUnitUses() {
    lookupServices.unitUse = SourceUnitDirectUse;
    lookupServices.unitFind = [](const char* name) { return UnitFindByAlias(name); };
    compileEngineServices.unitUse = SourceUnitUse;
}
