#pragma once
// Whole compiles through the library's start-up that write the records of run-time type
// information as the compile requests them. The fixture notes the type symbols whose records are
// requested, and can run a step at the end of the unit, before its emission moves into the unit
// record, where the reader finds the records.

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
    // Writes a type's record now, with a class's method list.
    static void WriteNow(Symbol* typeSym, const ClassMethodList* methodList = nullptr);
    // A new type symbol of the unit with a copy of a type's record, not requested by the compile.
    static Symbol* CopyOfType(Symbol* typeSym, const char* name);

    static const char kSystem[];
    SectionServices savedSections{};
    UnitCompileServices savedUnitServices{};
};
