#pragma once
// The files a unit depends on, in the unit's zone: its source (index 0), include files, compiled
// object and package files, sources attached on demand; and the two up-to-date tests over them.

#include <cstdint>

struct UnitRecord;

// Kinds of dependency files; 2, 3 and 5 are kept but not checked.
enum : std::uint8_t {
    kDepSource = 0,
    kDepInclude = 1,
    kDepResource = 2,
    kDepObject = 4,
    kDepSourceOnDemand = 6,
};

struct DepFile {
    DepFile* next;
    std::uint32_t timeStamp;  // when it was recorded
    std::int32_t index;       // position in the list: how line tables and messages name it
    std::uint8_t kind;
    char name[1];
};

// Appends a node to the current unit; its index, or -1 without a current unit.
std::int32_t AttachDepFile(std::uint8_t kind, std::uint32_t timeStamp, const char* name);
std::int32_t AttachDepFile2(std::uint8_t kind, std::uint32_t timeStamp, const char* name);
// The index of the first source node (kind 0 or 6) of that file name; appended when there is none.
std::int32_t EnsureAttachSourceFile(std::uint8_t kind, std::uint32_t timeStamp, const char* name);
// The index of the first node of the current unit with that file name, or -1.
std::int32_t DepFileIndexOf(const char* name);
// The name of the node with that index; an index no node has is an internal error.
const char* FileNameOfIndex(const UnitRecord* unit, std::int32_t index);
const char* FullNameOfIndex(const UnitRecord* unit, std::int32_t index);

// The main source's stamp when it is not older than the unit (its found path copied out, 260
// bytes), else 0; a missing source, or a unit stamped all ones, is up to date.
std::uint32_t SourceOutdated(const UnitRecord* unit, char* foundPath);
// 1 when every checked file still has the stamp recorded for it, in either direction.
int DepsUpToDate(const UnitRecord* unit);

// The scanner's file list: includes (its kind 0), objects (1) and resources (2) of the unit.
std::int32_t ScannerAttachDepFile(int kind, int found, const char* name, const char* path);
