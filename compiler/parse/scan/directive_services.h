#pragma once
// What the directive reader needs of its neighbours: the include reader, the compile driver's
// file and unit bookkeeping, and the object-file loader. Each hook may be null; the reader then
// does the plain thing named beside it.

#include <cstdint>

// Search kinds of findFile.
enum : int { kSearchObjectFile = 2, kSearchIncludeFile = 3, kSearchResourceFile = 4 };

struct DirectiveServices {
    // Opens the include file a directive named, after the directive's comment; the scanner goes on
    // reading in it (null: the include reader opens it).
    void (*openInclude)(const char* name);
    // Searches a file of a kind relative to the main source and along its search list; non-zero
    // with the found path (260 bytes) when it exists (null: the include reader's search).
    int (*searchFile)(int kind, const char* name, char* path);
    // Loads an object file into the code emitter (null: nothing).
    void (*loadObjectFile)(const char* path);
    // Records a file the unit depends on: kind 1 object file, 2 resource file (null: nothing).
    void (*addDependency)(const char* path, int kind);
    // The index of a file among the current unit's files; a file not among them is searched as
    // an include file and added, with *added set and its path (260 bytes) in path. -1 when it
    // cannot be found (null: -1).
    std::int32_t (*unitFileIndex)(const char* name, char* path, int* added);
    // Maps the next line to a source line of a file (null: the scanner's line correspondence).
    void (*setSourceLine)(std::int32_t sourceLine, std::int32_t fileIndex);
    // Stores the current unit's object priority (null: nothing).
    void (*setObjPriority)(std::uint32_t priority);
};
extern DirectiveServices directiveServices;
