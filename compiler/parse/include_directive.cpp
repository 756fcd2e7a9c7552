// The $I and $INCLUDE directives. {$I extra.inc DEBUG} includes extra.inc only when DEBUG is
// defined; without symbols the file is always included.

#include "include_directive.h"

#include "conditional_symbols.h"
#include "diagnostics.h"
#include "file_names.h"
#include "name_hash.h"
#include "scanner_messages.h"
#include "scanner_state.h"
#include "string_buffers.h"

namespace {

char* SkipBlanks(char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// A quoted name runs to the next quote; a plain one to white space, * or the comment's end.
char* ReadFileName(char* p, char* out) {
    p = SkipBlanks(p);
    int n = 0;
    if (*p == '\'') {
        ++p;
        while (*p && *p != '\'' && *p != '\r' && *p != '\n') {
            if (n < kFnMax - 1) out[n++] = *p;
            ++p;
        }
        if (*p == '\'')
            ++p;
        else if (!ScannerQuiet())
            Error(kMsgUnterminatedString);
    } else {
        while (static_cast<unsigned char>(*p) > ' ' && *p != '*' && *p != '}') {
            if (n < kFnMax - 1) out[n++] = *p;
            ++p;
        }
    }
    out[n] = 0;
    return p;
}

// True when no symbol follows or one of the listed symbols is defined.
char* ReadPredicate(char* p, bool* holds) {
    p = SkipBlanks(p);
    *holds = !idChar[static_cast<unsigned char>(*p)];
    while (idChar[static_cast<unsigned char>(*p)]) {
        char name[261];
        int n = 0;
        while (idChar[static_cast<unsigned char>(*p)]) {
            if (n < 260) name[n++] = *p;
            ++p;
        }
        name[n] = 0;
        if (DefinedCondSymbol(name)) *holds = true;
        p = SkipBlanks(p);
    }
    return p;
}

}  // namespace

char* IncludeDirective(char* p, char* includeName) {
    char name[kFnMax];
    p = ReadFileName(p, name);
    bool holds;
    p = ReadPredicate(p, &holds);
    if (!holds || !name[0]) return p;
    FnDefExt(name, ".pas");
    strmaxcpy(includeName, name, kFnMax);
    return p;
}
