#pragma once
// Whole compiles with the import linker installed, as the library runs them: loaded units are
// linked, mismatching ones compiled again. The interface versions of the compiled units are the
// test's own (every interface symbol 1 unless the table names it), so that a test changes an
// interface by changing a version.

#include <cstdint>
#include <map>
#include <string>

#include "engine_fixture.h"

struct Symbol;
struct UnitRecord;

class LinkTest : public EngineTest {
public:
    // "Unit.Name" -> version of that interface symbol at the unit's next compile.
    static std::map<std::string, std::uint32_t> versions;

protected:
    void SetUp() override;
    // Units live in their own directory, their compiled files written beside them; the main
    // file stays in the current one. System and SysInit are there too.
    static std::string InUnitDir(const char* file);
    void UnitSource(const char* name, const std::string& text);
    void UnitSources();
    // The unit's import entry for the used unit, or null.
    static Symbol* ImportEntry(const UnitRecord* unit, const char* used);
    // The imported symbol of that name in the entry's list, or null.
    static Symbol* Imported(Symbol* entry, const char* name);
    // The sources compiled since the progress was last cleared, by file name.
    bool WasCompiled(const char* file) const;
    bool WasOpened(const char* file) const;
    bool WasLoaded(const char* compiledFile) const;
};
