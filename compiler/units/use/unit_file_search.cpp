// The unit file search.

#include "unit_file_search.h"

#include <cstring>

#include "dir_search.h"
#include "file_names.h"
#include "name_hash.h"
#include "options.h"
#include "unit_file_names.h"

namespace {

// Joins the parts into out; false when they do not fit a file name, so that no truncated name
// is ever looked for.
bool JoinUnitSearchName(char* out, const char* prefix, const char* name, const char* ext) {
    std::size_t prefixLen = prefix ? std::strlen(prefix) + 1 : 0;
    if (prefixLen + std::strlen(name) + std::strlen(ext) > static_cast<std::size_t>(kFnMax - 1)) return false;
    out[0] = '\0';
    if (prefix) {
        std::strcat(out, prefix);
        std::strcat(out, ".");
    }
    std::strcat(out, name);
    std::strcat(out, ext);
    return true;
}

// Looks for the candidate; on success it becomes the out name and its path the out path.
std::uint32_t TryUnitSearchName(const char* hint, int list, const char* candidate, char* outName, char* outPath) {
    char path[kFnMax];
    std::uint32_t stamp = GetTimeStamp(hint, list, candidate, path);
    if (!stamp) return 0;
    std::strcpy(outName, candidate);
    std::strcpy(outPath, path);
    return stamp;
}

// The candidate, then prefix + "." + candidate for each namespace prefix in order while
// prefixes may be tried; the first stamp found, or 0 with the plain candidate as out name.
std::uint32_t SearchUnitFileWithPrefixes(const char* hint, int list, const char* name, const char* ext,
                                         bool tryPrefixes, char* outName, char* outPath) {
    outPath[0] = '\0';
    char candidate[kFnMax];
    if (JoinUnitSearchName(candidate, nullptr, name, ext)) {
        std::strcpy(outName, candidate);
        if (std::uint32_t stamp = TryUnitSearchName(hint, list, candidate, outName, outPath)) return stamp;
    } else {
        FnStrMaxCpy(outName, name, kFnMax);
    }
    if (!tryPrefixes) return 0;
    void* cursor = nullptr;
    while (const char* prefix = GetDir(kNamespaceList, &cursor)) {
        if (!JoinUnitSearchName(candidate, prefix, name, ext)) continue;
        if (std::uint32_t stamp = TryUnitSearchName(hint, list, candidate, outName, outPath)) return stamp;
    }
    return 0;
}

bool IsSearchedAsStandardUnit(const char* name) {
    if (!(specialUnits & 3)) return false;
    return NameCmp(name, "System") == 0 || NameCmp(name, "SysInit") == 0;
}

}  // namespace

void SearchXquLocation(const char* name, const char* properName, std::uint32_t flags, char* sourceName,
                       char* compiledName, std::uint32_t* sourceStamp, std::uint32_t* compiledStamp, char* sourcePath,
                       char* compiledPath) {
    bool tryPrefixes = true;
    char sourceDir[kFnMax] = "";
    if (IsSearchedAsStandardUnit(name)) {
        // The standard units are never compiled from a source found on the way.
        JoinUnitSearchName(sourceName, nullptr, name, ".pas");
        std::strcpy(sourcePath, sourceName);
        *sourceStamp = 0;
        tryPrefixes = false;
    } else {
        if (flags & kUnitUseProperNameFinal) tryPrefixes = false;
        char hint[kFnMax];
        char baseName[kFnMax];
        char ext[kFnMax];
        GetUnitFileParts(name, ".pas", hint, baseName, ext);
        *sourceStamp = SearchUnitFileWithPrefixes(hint, 1, baseName, ext, true, sourceName, sourcePath);
        if (*sourceStamp) FnSepDir(sourcePath, sourceDir);
    }

    const char* base = name;
    const char* defaultNamespace = compOptions.defaultNamespace;
    char qualified[kFnMax];
    if (flags & kUnitUseProperNameFinal) {
        base = properName;
    } else if (*defaultNamespace && !std::strchr(name, '.')) {
        // A plain name lives in the default namespace; no other prefix is tried for it.
        if (JoinUnitSearchName(qualified, defaultNamespace, name, "")) base = qualified;
        tryPrefixes = false;
    }
    if (*sourceStamp) {
        const char* hint = *compOptions.unitOutputDir ? compOptions.unitOutputDir : sourceDir;
        *compiledStamp = SearchUnitFileWithPrefixes(hint, 0, base, ".xqu", tryPrefixes, compiledName, compiledPath);
    } else {
        *compiledStamp = SearchUnitFileWithPrefixes(nullptr, 1, base, ".xqu", tryPrefixes, compiledName, compiledPath);
    }
}

std::uint32_t FindXquLocation(const char* name, std::uint32_t flags, std::uint32_t* sourceStamp, char* sourcePath,
                              char* compiledPath) {
    char sourceName[kFnMax];
    char compiledName[kFnMax];
    std::uint32_t compiledStamp = 0;
    SearchXquLocation(name, name, flags, sourceName, compiledName, sourceStamp, &compiledStamp, sourcePath,
                      compiledPath);
    return compiledStamp;
}
