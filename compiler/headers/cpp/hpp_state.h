#pragma once
// The state the C++ header generator keeps while one header is written: the unit, the text
// writer's stream, indentation and line length, the declaration being written and the printer
// modes the declaration writers share. Valid from the start of one header to its end; reset for
// each header.

#include <cstdint>
#include <cstdio>

struct HZDesc;
struct Symbol;
struct UnitRecord;

namespace hpp {

struct NamespaceLevel;
struct AnonNestedTypeNode;

struct GeneratorState {
    UnitRecord* thisUnit;
    bool isSystemUnit;
    Symbol* thisClass;           // the class, interface or record whose body is written
    std::uint8_t thisDeclScope;  // 0 its head, 1 inside its braces, 2 after the closing brace
    Symbol* thisDeclSym;         // the symbol whose declaration is written (message positions)
    std::int32_t currentTypePackSize;
    std::int32_t currentFieldPackSize;
    std::int32_t supressSemi;
    std::int32_t doingUnion;
    std::int32_t DoingTypedef;
    std::int32_t skipPureSpecifier;
    std::int32_t skipName;
    std::int32_t noGenericHints;
    HZDesc* hppWorkZone;  // the generator's own records, disposed with the header
    void* templates;
    AnonNestedTypeNode* anonNestedTypeSyms;
    NamespaceLevel* curNamespace;  // innermost level; the chain runs outward
    std::int32_t tempTypeUniqueID;
};
extern GeneratorState gen;

// The text writer's part: every line of the header goes through it.
struct WriterState {
    std::FILE* hppF;
    std::int32_t level;               // TABs at the start of each line
    std::int32_t lineLen;             // characters on the current line
    std::int32_t formatContinueLine;  // a backslash before each line break (multi-line #define bodies)
    const char* saveFileName;
    std::int32_t saveLineNum;
};
extern WriterState out;

// Resets the state for the header of unit (the stream is left as it is).
void Initialize(UnitRecord* unit);
// No unit any more.
void Finalize();

}  // namespace hpp
