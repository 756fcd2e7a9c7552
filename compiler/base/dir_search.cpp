// The twelve search-directory lists and the search for a file's time stamp along them.

#include "dir_search.h"

#include <cstring>

#include "file_names.h"
#include "memory.h"
#include "options.h"
#include "time_stamps.h"
#include "diagnostics.h"

// Keeps each directory list as a singly linked chain with an insertion link that marks where the
// next directory goes, and probes files along those chains. NewDirs splits a text and feeds
// NewDir, which inserts at the link, while AppendDir goes to the tail. NewDirSection moves the
// links back to the heads, so later directories are searched before earlier ones. GetTimeStamp
// reads the chains. The save and restore pair moves whole chains in and out of the shared arrays,
// and the namespace switch is not part of that.
SearchDirEntry* dirList[kDirLists];
SearchDirEntry** dirLink[kDirLists];

namespace {

constexpr std::int32_t kMsgFileNameTooLong = 1481;  // E2288

bool namespaceSearch = true;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Runs InitDirs during static initialisation, because Insert dereferences dirLink and a null link
// would crash it.
[[maybe_unused]] const bool linksSet = (InitDirs(), true);

void FreeList(SearchDirEntry* e) {
    while (e) {
        SearchDirEntry* next = e->next;
        MemFree(e->name);
        // Namespace entries share one string for both names, so it must be freed once.
        if (e->absName != e->name) MemFree(e->absName);
        MemFree(e);
        e = next;
    }
}

SearchDirEntry* MakeEntry(int list, const char* dir) {
    auto* e = static_cast<SearchDirEntry*>(MemAlloc(sizeof(SearchDirEntry)));
    e->next = nullptr;
    e->older = 0;
    e->name = MemStrdup(dir);
    if (list == kNamespaceList) {
        e->absName = e->name;
        e->flags = 0;
        return e;
    }
    char abs[kFnMax];
    FnAbs(dir, abs);
    e->absName = MemStrdup(abs);
    // Only a drive-letter path that FnAbs leaves unchanged gets the flag; SearchOnce then skips
    // its absolute form as a repeat.
    e->flags =
        (IsLetter(dir[0]) && dir[1] == ':' && dir[2] == '\\' && std::strcmp(dir, abs) == 0) ? kSearchDirAbsolute : 0;
    return e;
}

void Insert(int list, SearchDirEntry* e) {
    e->next = *dirLink[list];
    *dirLink[list] = e;
    // Moving the link past the new entry keeps entries of one section in the order they were
    // added.
    dirLink[list] = &e->next;
}

// Tries dir + name; true with the stamp when the file exists.
bool Try(const char* dir, const char* name, char* out, std::uint32_t* stamp) {
    char path[kFnMax];
    std::strcpy(path, dir);
    if (*path) FnTerminatePath(path);
    if (std::strlen(path) + std::strlen(name) > kFnMax - 1) return false;
    std::strcat(path, name);
    *stamp = FileNameDate(path);
    // A zero stamp means not found, and out is then left untouched.
    if (*stamp == 0) return false;
    std::strcpy(out, path);
    return true;
}

std::uint32_t SearchOnce(const char* dir, int list, const char* name, char* out) {
    std::uint32_t stamp = 0;
    if (dir && *dir && Try(dir, name, out, &stamp)) return stamp;
    for (SearchDirEntry* e = dirList[list]; e; e = e->next)
        if (Try(e->name, name, out, &stamp)) return stamp;
    // Absolute forms are tried only after every given name has failed; any flag means the form is
    // already covered by a name or another entry.
    for (SearchDirEntry* e = dirList[list]; e; e = e->next)
        if (e->flags == 0 && Try(e->absName, name, out, &stamp)) return stamp;
    return 0;
}

}  // namespace

void InitDirs() {
    for (int i = 0; i < kDirLists; ++i) {
        if (dirList[i] && dirLink[i]) FreeList(dirList[i]);
        dirList[i] = nullptr;
        dirLink[i] = &dirList[i];
    }
    namespaceSearch = true;
}

int AppendDir(int list, const char* dir) {
    SearchDirEntry* e = MakeEntry(list, dir);
    SearchDirEntry** link = &dirList[list];
    while (*link) link = &(*link)->next;
    // If the link stood at the tail it must follow the new entry, or later NewDir calls would
    // insert in front of it.
    bool linkAtEnd = dirLink[list] == link;
    *link = e;
    if (linkAtEnd) dirLink[list] = &e->next;
    return e->flags;
}

int NewDir(int list, const char* dir) {
    // Only the current section is checked for duplicates, so a directory from an older section can
    // be added again ahead of it.
    for (SearchDirEntry* e = dirList[list]; e; e = e->next)
        if (!e->older && FnCompare(e->name, dir) == 0) return 0;
    SearchDirEntry* e = MakeEntry(list, dir);
    if (list != kNamespaceList) {
        for (SearchDirEntry* o = dirList[list]; o; o = o->next) {
            // With "C:\lib\" listed, adding a "lib\" that resolves to it sets this flag, which
            // spares a second probe of the same place.
            if (FnCompare(o->name, e->absName) == 0 || FnCompare(o->absName, e->absName) == 0)
                e->flags |= kSearchDirAbsDuplicate;
            if (!(o->flags & kSearchDirAbsIsName) && FnCompare(o->absName, e->name) == 0)
                o->flags |= kSearchDirAbsIsName;
        }
    }
    Insert(list, e);
    return e->flags;
}

void NewDirs(int list, const char* text) {
    const char* p = text;
    for (;;) {
        const char* end = std::strchr(p, ';');
        std::size_t len = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        if (len >= static_cast<std::size_t>(kFnMax)) Fatal(kMsgFileNameTooLong, kFnMax);
        // Empty parts are skipped, so "a;;b" adds two entries.
        if (len > 0) {
            char part[kFnMax];
            std::memcpy(part, p, len);
            part[len] = '\0';
            if (list != kNamespaceList) FnTerminatePath(part);
            NewDir(list, part);
        }
        if (!end) break;
        p = end + 1;
    }
}

void NewDirSection() {
    for (int i = 0; i < kDirLists; ++i) {
        for (SearchDirEntry* e = dirList[i]; e; e = e->next) e->older = 1;
        // With a, b listed, a new section adding c, d gives the order c, d, a, b.
        dirLink[i] = &dirList[i];
    }
}

// Start with *cursor null; after the last entry it is null again, so a further call restarts the
// walk.
const char* GetDir(int list, void** cursor) {
    if (list == kNamespaceList && !namespaceSearch) return nullptr;
    auto* e = static_cast<SearchDirEntry*>(*cursor);
    e = e ? e->next : dirList[list];
    *cursor = e;
    return e ? e->name : nullptr;
}

bool SetNamespaceSearch(bool on) {
    bool was = namespaceSearch;
    namespaceSearch = on;
    return was;
}

std::uint32_t GetTimeStamp(const char* dir, int list, const char* name, char* out) {
    std::uint32_t stamp = SearchOnce(dir, list, name, out);
    if (stamp || !(compOptions.buildFlags & kBuildLook83)) return stamp;
    char shortName[kFnMax];
    FnMake8dot3(name, shortName);
    // An unchanged short name would only repeat the failed search.
    if (std::strcmp(shortName, name) == 0) return 0;
    return SearchOnce(dir, list, shortName, out);
}

void ClearDirsState() { InitDirs(); }

DirsState* SaveAndClearDirsState() {
    auto* s = static_cast<DirsState*>(MemAlloc(sizeof(DirsState)));
    for (int i = 0; i < kDirLists; ++i) {
        s->heads[i] = dirList[i];
        // Null stands for a link at the list head; other links point into entries, which stay
        // valid because the entries are moved, not copied.
        s->links[i] = dirLink[i] == &dirList[i] ? nullptr : dirLink[i];
        dirList[i] = nullptr;
        dirLink[i] = &dirList[i];
    }
    return s;
}

// Frees the current lists and takes over the saved ones. A state must be restored only once, since
// its heads are then the live lists.
void RestoreDirsState(DirsState* state) {
    for (int i = 0; i < kDirLists; ++i) {
        FreeList(dirList[i]);
        dirList[i] = state->heads[i];
        dirLink[i] = state->links[i] ? state->links[i] : &dirList[i];
    }
}

// Releases only the block, not the entries it points to.
void FreeDirsState(DirsState* state) { MemFree(state); }
