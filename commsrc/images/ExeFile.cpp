// The image record: names and section list.
#include "ExeFile.h"

#include <cstdlib>
#include <cstring>

#include "DbkAssert.h"

const char* imageFileName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

ExeFile::ExeFile(IProc* owner, const char* path, uint64_t base) : proc(owner), baseAddress(base) {
    dbkAssert(path);
    fullNameOfFile = strdup(path ? path : "");
}

ExeFile::~ExeFile() {
    clearObjects();
    free(fullNameOfFile);
    free(uiNameBuf);
}

void ExeFile::setPath(const char* path) {
    char* copy = strdup(path ? path : "");
    free(fullNameOfFile);
    fullNameOfFile = copy;
    // The display name may have come from the old path.
    free(uiNameBuf);
    uiNameBuf = nullptr;
}

void ExeFile::clearObjects() {
    for (ObjInfo* o : info.objects) delete o;
    info.objects.clear();
}

const char* ExeFile::uiName() {
    if (!uiNameBuf) {
        const char* name = imageFileName(modNameBuf[0] ? modNameBuf : fullNameOfFile);
        uiNameBuf = strdup(name);
        if (char* dot = strchr(uiNameBuf, '.')) *dot = '\0';
    }
    return uiNameBuf;
}
