// Whole compiles with the import linker and the test's interface versions.

#include "link_fixture.h"

#include "attributes.h"
#include "dir_search.h"
#include "symbol_versions.h"
#include "import_links.h"
#include "name_hash.h"
#include "symbol.h"
#include "unit.h"
#include "unit_compile_services.h"
#include "unit_symbols.h"

std::map<std::string, std::uint32_t> LinkTest::versions;

namespace {

constexpr char kUnitDir[] = "C:\\src\\";

// The test's interface versions (1 unless a test names another), final as the library's own are:
// a type's version is not computed again when a recorded body that names the type takes its
// version. Recorded bodies get the library's versions, so that a unit that took another unit's
// body is compiled again exactly when that body changed.
void TestSymbolVersions(UnitRecord* unit, UnitRoutine*) {
    const char* unitName = unit->unitSym ? unit->unitSym->name : unit->name;
    for (Symbol* bucket : unit->symTab) {
        for (Symbol* s = bucket; s; s = s->hashNext) {
            if (s->level != 0 || !(s->flags & kSymFlagInterface) || s->kind == kSymUnit || s->kind == kSymNamespace)
                continue;
            auto it = LinkTest::versions.find(std::string(unitName) + "." + s->name);
            s->version = it == LinkTest::versions.end() ? 1 : it->second;
            if (s->kind == kSymType) s->flags |= kSymVersionDone;
        }
    }
    for (Symbol* bucket : unit->symTab)
        for (Symbol* s = bucket; s; s = s->hashNext)
            if (s->level == 0 && TestSymFlagsEx(s, kSymExInlineBody))
                SetInlineVersionAttr(s, symbolVersionServices.inlineBlobVersion(s));
}

}  // namespace

void LinkTest::SetUp() {
    EngineTest::SetUp();
    versions.clear();
    InstallImportLinking();
    unitCompileServices.calcSymbolVersions = TestSymbolVersions;
    NewDir(1, kUnitDir);
    NewDir(3, kUnitDir);
}

std::string LinkTest::InUnitDir(const char* file) { return std::string(kUnitDir) + file; }

void LinkTest::UnitSource(const char* name, const std::string& text) {
    std::string file = std::string(name) + ".pas";
    host.files.erase(InUnitDir((std::string(name) + ".xqu").c_str()));
    host.Add(InUnitDir(file.c_str()), WithRuntimeStandIns(name, text));
}

void LinkTest::UnitSources() {
    UnitSource("System", kSmallSystemSource);
    UnitSource("SysInit", "unit SysInit; interface implementation end.");
}

Symbol* LinkTest::ImportEntry(const UnitRecord* unit, const char* used) {
    for (Symbol* e = unit->unitSyms; e; e = e->next)
        if (NameCmp(e->name, used) == 0) return e;
    return nullptr;
}

Symbol* LinkTest::Imported(Symbol* entry, const char* name) {
    for (Symbol* s = entry ? ImportListOf(entry) : nullptr; s; s = s->next)
        if (NameCmp(s->name, name) == 0) return s;
    return nullptr;
}

bool LinkTest::WasCompiled(const char* file) const {
    for (const HostProgress& p : host.progress)
        if (p.kind == kProgressCompiling && p.fileName == file) return true;
    return false;
}

bool LinkTest::WasOpened(const char* file) const {
    for (const HostCall& c : host.calls)
        if (c.slot == 0 && c.subject == file) return true;
    return false;
}

bool LinkTest::WasLoaded(const char* compiledFile) const {
    for (const HostProgress& p : host.progress)
        if (p.kind == 0 && p.fileName == compiledFile) return true;
    return false;
}
