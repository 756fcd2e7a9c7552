#include "KernelResStrings.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The library's own string table. A static library carries no resource section, so the
// table is compiled in; a satellite library with the same ids takes precedence.
const char* const kOwnTexts[kernelResCount] = {
    "function call terminated by exception",
    "null reference",
    "value not available",
    "out of scope",
    "could not assign value",
    "null",
    "return value not available",
    "property value not available",
    "unrecognized type",
    "illegal type for conditional expression",
    "could not evaluate expression",
    "local variables",
    "evaluator busy",
    "empty set",
    "set value not available",
    "enum value",
    "currency value not available",
    "string value not available",
    "reference value",
    "boxed value",
    "object reference",
    "array reference",
    "Unknown Type",
    "Unknown Type (0x%x)",
    "inspect error",
    "%s reference",
    "evaluating %s",
    "variable not available",
    "set elements:",
    "method requires instance argument",
    "invalid cast",
    "invalid expression",
    "invalid identifier",
    "no current scope",
    "invalid use of reserved keyword",
    "could not evaluate implicit function argument",
    "invalid operand(s) for \"%s\"",
    "invalid index",
    "no indices supplied",
    "invalid number of call arguments",
    "could not evaluate function argument",
    "could not evaluate function",
    "Unknown Class",
    "current exception",
    "current unhandled exception",
    "no error",
    "unknown error",
    "internal error",
    "il buffer is too small",
    "signature buffer is too small",
    "symbol is not linked in executable",
    "unknown member",
    "symbol is inaccessible",
    "side effects not allowed",
    "expression requires string constant",
    "expression requires array constant",
    "expression syntax error",
    "expression requires make new type",
    "invalid error",
    "(compiler error): %s",
    "variable access error",
    "scalar value not available",
    "field not available",
    "field is an optimized literal",
    "error accessing value",
    "invalid string array element type",
    "runtime function is not linked",
    "call of non-property method",
    "invalid frame",
    "cannot evaluate assignment operator",
};

const char* cache[kernelResCount];
bool resLibLoaded = false;
void* resLib = nullptr;

bool validId(unsigned id) { return id >= kernelResFirstId && id <= kernelResLastId; }

#ifdef _WIN32
HMODULE resStringsModule() {
    HMODULE m = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&resStringsModule), &m);
    return m;
}

int loadFrom(HMODULE lib, unsigned id, char* buffer, int size) {
    if (!lib) return 0;
    wchar_t w[256];
    int n = LoadStringW(lib, id, w, 256);
    if (n <= 0) return 0;
    int len = WideCharToMultiByte(CP_UTF8, 0, w, n, buffer, size - 1, nullptr, nullptr);
    if (len <= 0) return 0;
    buffer[len] = '\0';
    return len;
}
#endif

}  // namespace

const char* kernelOwnResString(unsigned id) { return validId(id) ? kOwnTexts[id - kernelResFirstId] : nullptr; }

void* loadKernelResourceLibrary() {
    if (resLibLoaded) return resLib;
    resLibLoaded = true;
#ifdef _WIN32
    HMODULE lib = LoadLibraryExW(L"vallenres105", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    resLib = lib ? reinterpret_cast<void*>(lib) : reinterpret_cast<void*>(resStringsModule());
#else
    resLib = nullptr;
#endif
    return resLib;
}

int loadResString(char* buffer, int size, void* library, unsigned id) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    int n = 0;
#ifdef _WIN32
    n = loadFrom(static_cast<HMODULE>(library ? library : loadKernelResourceLibrary()), id, buffer, size);
#endif
    if (n == 0 && !library) {
        if (const char* own = kernelOwnResString(id)) {
            size_t len = std::strlen(own);
            if (len > size_t(size - 1)) len = size_t(size - 1);
            std::memcpy(buffer, own, len);
            buffer[len] = '\0';
            n = int(len);
        }
    }
    return n;
}

const char* kernelResString(unsigned id) {
    if (!validId(id)) return "";
    const char*& slot = cache[id - kernelResFirstId];
    if (!slot) {
        char buf[256];
        loadResString(buf, sizeof buf, nullptr, id);
        size_t len = std::strlen(buf);
        char* copy = static_cast<char*>(std::malloc(len + 1));
        if (!copy) return "";
        std::memcpy(copy, buf, len + 1);
        slot = copy;
    }
    return slot;
}
