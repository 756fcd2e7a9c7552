// Directives in comments: the name after {$ or (*$ picks the handler; names no handler knows
// yet leave the comment a comment. A directive that starts skipped text passes over it here;
// an include directive leaves the file's name for the comment reader.

#include "conditional_directives.h"
#include "include_directive.h"
#include "name_hash.h"
#include "scanner_internals.h"
#include "scanner_state.h"

char* Directive(bool braceForm, char* p, char* includeName) {
    includeName[0] = 0;
    char name[261];
    int n = 0;
    while (n < 260 && idChar[static_cast<unsigned char>(p[n])]) {
        name[n] = p[n];
        ++n;
    }
    name[n] = 0;
    char* q = p;
    bool includeLetter = n == 1 && (name[0] | 0x20) == 'i' && (p[1] == ' ' || p[1] == '\t');
    if (!ScannerSkipping() && (includeLetter || (n > 0 && NameCmp(name, "INCLUDE") == 0))) {
        q = IncludeDirective(p + n, includeName);
    } else if (n > 0 && IsCondDirectiveName(name)) {
        char buffer[261];
        q = CondDirective(name, p + n, buffer);
    }
    q = PassOverComment(q, braceForm);
    // Skipped text is passed over once, by the outermost directive that starts it.
    if (ScannerSkipping() && !(scannerState.scanMode & kScanQuiet)) q = SkipCond(q);
    return q;
}
