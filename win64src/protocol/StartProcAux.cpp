#include "StartProcAux.h"

#include <cstring>

namespace w64 {

namespace {

void putInt(std::vector<uint8_t>& out, int32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
}

void putString(std::vector<uint8_t>& out, const char* s) { out.insert(out.end(), s, s + std::strlen(s) + 1); }

int32_t countStrings(const char* const* v) {
    int32_t n = 0;
    if (v)
        while (v[n]) ++n;
    return n;
}

// Walks the aux bytes without ever stepping past their end.
struct Cursor {
    uint8_t* p;
    uint8_t* end;

    bool takeInt(int32_t& v) {
        if (end - p < 4) return false;
        std::memcpy(&v, p, 4);
        p += 4;
        return true;
    }
    bool takeString(char*& s) {
        void* nul = std::memchr(p, 0, size_t(end - p));
        if (!nul) return false;
        s = reinterpret_cast<char*>(p);
        p = static_cast<uint8_t*>(nul) + 1;
        return true;
    }
    // A count may not promise more strings than bytes remain.
    bool takeCount(int32_t& n) { return takeInt(n) && n >= 0 && n <= end - p; }
    bool takeFlagged(char*& s) {
        int32_t flag;
        if (!takeInt(flag) || (flag != 0 && flag != 1)) return false;
        s = nullptr;
        return flag == 0 || takeString(s);
    }
};

}  // namespace

std::vector<uint8_t> packStartProcAux(const char* path, const char* const* argv, const char* const* env,
                                      const char* cwd, const char* launcher) {
    std::vector<uint8_t> out;
    putString(out, path ? path : "");
    int32_t argc = countStrings(argv);
    putInt(out, argc);
    for (int32_t i = 0; i < argc; ++i) putString(out, argv[i]);
    int32_t envc = countStrings(env);
    putInt(out, envc);
    for (int32_t i = 0; i < envc; ++i) putString(out, env[i]);
    putInt(out, cwd ? 1 : 0);
    if (cwd) putString(out, cwd);
    putInt(out, launcher ? 1 : 0);
    if (launcher) putString(out, launcher);
    out.insert(out.end(), size_t(argc + 1) * 8 + size_t(envc + 1) * 8, 0);
    return out;
}

bool unpackStartProcAux(uint8_t* aux, int32_t size, CmdStartProc& m) {
    m.path.set(nullptr);
    m.argv.set(nullptr);
    m.env.set(nullptr);
    m.cwd.set(nullptr);
    m.launcher.set(nullptr);
    if (!aux || size <= 0) return false;

    Cursor c{aux, aux + size};
    char* path;
    if (!c.takeString(path)) return false;
    int32_t argc;
    if (!c.takeCount(argc)) return false;
    uint8_t* firstArg = c.p;
    for (int32_t i = 0; i < argc; ++i) {
        char* s;
        if (!c.takeString(s)) return false;
    }
    int32_t envc;
    if (!c.takeCount(envc)) return false;
    uint8_t* firstEnv = c.p;
    for (int32_t i = 0; i < envc; ++i) {
        char* s;
        if (!c.takeString(s)) return false;
    }
    char* cwd;
    char* launcher;
    if (!c.takeFlagged(cwd) || !c.takeFlagged(launcher)) return false;
    int64_t room = (int64_t(argc) + 1) * 8 + (int64_t(envc) + 1) * 8;
    if (c.end - c.p != room) return false;

    uint8_t* argVec = c.end - (int64_t(argc) + 1) * 8;
    uint8_t* envVec = argVec - (int64_t(envc) + 1) * 8;
    auto build = [](uint8_t* vec, uint8_t* strings, int32_t n) {
        for (int32_t i = 0; i <= n; ++i) {
            char* s = i < n ? reinterpret_cast<char*>(strings) : nullptr;
            std::memcpy(vec + size_t(i) * 8, &s, sizeof s);
            if (s) strings += std::strlen(s) + 1;
        }
    };
    build(argVec, firstArg, argc);
    build(envVec, firstEnv, envc);

    m.path.set(path);
    m.argv.set(argc ? reinterpret_cast<char**>(argVec) : nullptr);
    m.env.set(envc ? reinterpret_cast<char**>(envVec) : nullptr);
    m.cwd.set(cwd);
    m.launcher.set(launcher);
    return true;
}

char* startProcVectorEntry(char* const* vector, int index) {
    char* s;
    std::memcpy(&s, reinterpret_cast<const uint8_t*>(vector) + size_t(index) * 8, sizeof s);
    return s;
}

}  // namespace w64
