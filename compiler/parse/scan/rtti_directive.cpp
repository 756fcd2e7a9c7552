// $RTTI: which visibility classes of fields, methods and properties get extended run-time type
// information by default, as three interleaved groups of four bits in rttiDefaults.

#include "diagnostics.h"
#include "directive_arguments.h"
#include "directive_expressions.h"
#include "directive_messages.h"
#include "directives.h"
#include "lookup_services.h"
#include "name_hash.h"
#include "options.h"
#include "scanner_state.h"
#include "source_reader.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "unit.h"
#include "message_ids.h"

namespace {

enum : int { kFields = 0, kMethods = 1, kProperties = 2 };
constexpr std::uint32_t kCategoryMask[3] = {0x249, 0x492, 0x924};
constexpr std::uint32_t kExplicit = 0x80000000u;

bool SystemImportable() {
    UnitRecord* unit = symtabState.curUnit;
    return systemUnit && !compilingSystem && unit && unit != systemUnit && unit->unitSyms;
}

bool ScopeHasOwner() { return symtabState.curScope && symtabState.curScope->owner; }

// Blanks, tabs and line ends inside the directive.
char* SkipSpace(char* p) {
    for (;;) {
        if (*p == ' ' || *p == '\t')
            ++p;
        else if (*p == '\r' || *p == '\n')
            p = HandleEol(p + 1);
        else
            return p;
    }
}

char* GetRttiToken(char* p, char* word) { return GetDirectiveIdentN(SkipSpace(p), word, 20); }

// The set of visibility classes at p (after the parenthesis); false when it is not a constant of
// System.TVisibilityClasses.
bool EvalVisibilityClassExpr(char** p, std::uint32_t* bits) {
    const char* typeName = "TVisibilityClasses";
    std::uint8_t hash = HashName(typeName);
    Symbol* type = nullptr;
    if (SystemImportable())
        type = SymLookupScope(systemUnit->symTab, hash, typeName);
    else if (ScopeHasOwner() && symtabState.curUnit)
        type = SymLookupScope(symtabState.curUnit->symTab, hash, typeName);
    if (!type) {
        Error(kMsgUndeclared, typeName);
        return false;
    }
    DirectiveValue v = EvalDirectiveExpr(*p, kScanQuiet);
    *p = scannerState.cur;
    if (v.kind != kDirValueSet || (v.value & ~std::int64_t{0xF})) {
        Error(kMsgRttiVisibilitySet);
        return false;
    }
    *bits = static_cast<std::uint32_t>(v.value);
    return true;
}

}  // namespace

int ParseRttiDirective(char** position, bool braceForm) {
    if (!SystemImportable() && !ScopeHasOwner()) Error(kMsgRttiBeforeHeader);
    char* p = *position;
    char word[21];
    p = GetRttiToken(p, word);
    bool explicitRtti = NameCmp(word, "EXPLICIT") == 0;
    bool valid = explicitRtti || NameCmp(word, "INHERIT") == 0;
    std::uint32_t given = 0, requested = 0;
    while (valid) {
        p = SkipSpace(p);
        if (AtCommentEnd(p, braceForm)) break;
        p = GetRttiToken(p, word);
        int category = NameCmp(word, "FIELDS") == 0       ? kFields
                       : NameCmp(word, "METHODS") == 0    ? kMethods
                       : NameCmp(word, "PROPERTIES") == 0 ? kProperties
                                                          : -1;
        p = SkipSpace(p);
        if (category < 0 || (given & kCategoryMask[category]) || *p != '(') {
            valid = false;
            break;
        }
        std::uint32_t set;
        ++p;
        if (!EvalVisibilityClassExpr(&p, &set)) {
            valid = false;
            break;
        }
        p = SkipSpace(p);
        if (*p != ')') {
            valid = false;
            break;
        }
        ++p;
        given |= kCategoryMask[category];
        for (int v = 0; v < 4; ++v)
            if (set & (1u << v)) requested |= 1u << (category + 3 * v);
    }
    *position = p;
    if (!valid) {
        ReportInvalidDirective("RTTI");
        return 0;
    }
    std::uint32_t value = (compOptions.rttiDefaults & ~given) | requested;
    compOptions.rttiDefaults = explicitRtti ? value | kExplicit : value & ~kExplicit;
    return 1;
}
