#pragma once
// Object files a unit links ($L): the list of files to load and the map from object-file names to
// the Pascal externals they define, kept in the unit's temporary zone; the loading of every listed
// file once the unit's body is parsed; and the hooks the parser calls.

#include <cstdint>

struct Symbol;

// One file named by $L, in directive order.
struct LoadObjEntry {
    LoadObjEntry* next;
    std::int32_t line;  // of the directive
    char name[1];       // the path the directive's search found
};

// An external routine declared with a name clause: the object-file symbol of that name defines it.
struct LoadObjNameEntry {
    LoadObjNameEntry* next;
    Symbol* symbol;
    std::uint8_t hash;  // of name
    char name[1];
};

// The formats DetectObjFileFormat tells apart.
enum : std::uint8_t { kObjFormatNone = 0, kObjFormatOmf = 1, kObjFormatCoff = 2, kObjFormatElf = 3 };

// The object file being loaded, named in every message about it; byte 260 holds its format.
extern char objName[261];

void InitLoadObj();
void LoadName(const char* file, std::int32_t line);
void EnterLoadObjNameMap(Symbol* symbol, const char* name);
// Whether a file is waiting to be loaded.
bool ObjectLoadPending();
void LoadObjects();
std::uint8_t DetectObjFileFormat(const std::uint8_t* image, std::int64_t size);

// The parser's hooks: $L, the name clauses of externals and the loading at the unit's body.
void InstallObjectLoading();
