// The symbol path a kernel shows for a table: the file the units came from, quoted as one field of
// comma-separated values so that a list of paths can be split again.

#include <cstdlib>
#include <cstring>
#include <string>

#include "debug_symbol_tables.h"
#include "file_names.h"

namespace {

void StoreCSVData(std::string& out, const char* text) {
    if (!std::strpbrk(text, ",\"")) {
        out += text;
        return;
    }
    out += '"';
    for (const char* p = text; *p; ++p) {
        if (*p == '"') out += '"';
        out += *p;
    }
    out += '"';
}

char* DetachSymPath(const std::string& text) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy) std::abort();
    return static_cast<char*>(std::memcpy(copy, text.c_str(), text.size() + 1));
}

}  // namespace

char* MakeSingleSymPath(const char* path, bool angled) {
    std::string out;
    if (angled) out += '<';
    StoreCSVData(out, path);
    if (angled) out += '>';
    return DetachSymPath(out);
}

char* MakeRsmSymPath(const char* moduleName) {
    char name[kFnMax];
    FnStrMaxCpy(name, moduleName, kFnMax);
    FnSetExt(name, ".rsm");
    return MakeSingleSymPath(name, true);
}
