// A method of a managed module with its line information (the sequence points the server sent,
// hidden lines dropped) and its function details, fetched when a lookup needs them.
#pragma once

#include <cstdint>
#include <vector>

#include "DbkTypes.h"

class StringPool;
class WMCClass;
class WMCFuncReply;
class WMCILDisReply;
class WMCSourceFile;
struct WMCMethodRec;

class WMCFunction;

// Lines of 0xFFFFF and above are hidden lines (0xFEEFEE): they are not kept.
constexpr uint32_t WMCHiddenLineStart = 0xFFFFF;

struct WMCLineRec {
    uint32_t line;
    uint32_t column;
    uint32_t ilOffset;
};

class WMCFuncSymInfo {
public:
    // The method record's source-file index counts from 0; the module's files from 1.
    WMCFuncSymInfo(WMCFunction* f, WMCSourceFile* file, const WMCMethodRec& rec, DbkEvalTy_t ty);

    DbkEvalTy_t evalTy;
    WMCFunction* func;
    int32_t lineCount = 0;  // sequence points kept
    int32_t minLineNum = 0;
    int32_t maxLineNum = 0;
    int32_t maxILOffset = 0;
    std::vector<WMCLineRec> lines;  // in the server's order
    WMCSourceFile* sourceFile;
};

// The function details of a method: the FUNC_INFO reply (IL map sorted by native start) and the
// FUNC_ILDIS reply, with the pools their strings live in.
class WMCFuncAuxInfo {
public:
    explicit WMCFuncAuxInfo(WMCFunction* f);
    ~WMCFuncAuxInfo();
    WMCFuncAuxInfo(const WMCFuncAuxInfo&) = delete;
    WMCFuncAuxInfo& operator=(const WMCFuncAuxInfo&) = delete;

    StringPool* funcInfoPool;
    StringPool* ilDisPool;
    WMCFunction* func;
    WMCFuncReply* funcInfo = nullptr;
    WMCILDisReply* ilDis = nullptr;
};

class WMCFunction {
public:
    WMCFunction(WMCClass* c, uint32_t tok, const char* methodName) : cls(c), token(tok), name(methodName) {}
    ~WMCFunction();
    WMCFunction(const WMCFunction&) = delete;
    WMCFunction& operator=(const WMCFunction&) = delete;

    // Replaces the function details by fresh ones from the server.
    void loadAuxInfo();

    WMCClass* cls;
    uint32_t token;
    const char* name;  // lives in a reply's string pool
    WMCFuncSymInfo* symInfo = nullptr;
    WMCFuncAuxInfo* auxInfo = nullptr;
};

// The order of IL map items: native start ascending, on equal starts the prolog (-2) first and
// the epilog (-3) last. Items are three 32-bit words: IL offset, native start, native end.
int compareNatStart(const void* a, const void* b);
// The order of a source file's functions: smallest line ascending.
int compareMinLine(const void* a, const void* b);
