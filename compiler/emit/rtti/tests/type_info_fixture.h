#pragma once
// Whole compiles through the library's start-up that write the records of run-time type
// information. Until the queue that decides when records are written exists, the fixture stands in
// for it: a type symbol requested while its unit is compiled is promised a record when it
// qualifies (and marked as needing finalisation when it should be destroyed), and the records of the unit's requested
// types are written just before the unit's end moves its emission into the unit record, where the reader finds them.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "compile_fixture.h"
#include "section_services.h"
#include "type_info_reader.h"
#include "unit_compile_services.h"

struct ClassMethodList;
struct Symbol;

class TypeInfoCompileTest : public CompileTest {
public:
    // Whether each type requested while the unit or program over System was compiled qualifies for
    // a record at its end, by symbol name.
    static std::map<std::string, bool> qualified;

protected:
    void SetUp() override;
    void TearDown() override;
    // Compiles the unit U of the declarations (its interface's type section) over the tests'
    // System; the unit, or null after an error.
    UnitRecord* CompileTypes(const std::string& types, const std::string& implementation = "");
    // The decoded record of a type symbol of the last compiled unit.
    std::string Record(const std::string& name);
    bool HasRecord(const std::string& name);
    // Runs at the end of the unit or program compiled over System and SysInit, before its records
    // are written, with the emission still open.
    static void AtEndOfU(std::function<void(UnitRecord*)> action);
    // Writes a type's record now, with a class's method list, in place of the stand-in's.
    static void WriteNow(Symbol* typeSym, const ClassMethodList* methodList = nullptr);

    static const char kSystem[];
    SectionServices savedSections{};
    UnitCompileServices savedUnitServices{};
};
