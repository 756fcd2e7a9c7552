// The twelve search-directory lists and the search for a file's time stamp along them.
// Lists 1 and 5 unit directories, 2 object, 3 include, 4 resource, 6 debug sources,
// 7 namespace prefixes (text, not paths); the others belong to the unit manager.
#pragma once

#include <cstdint>

constexpr int kDirLists = 12;
constexpr int kNamespaceList = 7;

struct SearchDirEntry {
    SearchDirEntry* next;
    std::uint8_t older;  // belongs to an earlier section
    char* name;
    char* absName;
    std::uint8_t flags;
};

enum : std::uint8_t {
    kSearchDirAbsolute = 0x01,      // the given name is its own absolute form
    kSearchDirAbsDuplicate = 0x02,  // another entry has this absolute form as name or absolute form
    kSearchDirAbsIsName = 0x04,     // another entry's given name is this entry's absolute form
};

extern SearchDirEntry* dirList[kDirLists];
extern SearchDirEntry** dirLink[kDirLists];

struct DirsState {
    SearchDirEntry* heads[kDirLists];
    SearchDirEntry** links[kDirLists];
};

void InitDirs();
int NewDir(int list, const char* dir);
int AppendDir(int list, const char* dir);
void NewDirs(int list, const char* text);
void NewDirSection();
const char* GetDir(int list, void** cursor);
bool SetNamespaceSearch(bool on);
std::uint32_t GetTimeStamp(const char* dir, int list, const char* name, char* out);

void ClearDirsState();
DirsState* SaveAndClearDirsState();
void RestoreDirsState(DirsState* state);
void FreeDirsState(DirsState* state);
