// Directives about messages and generated headers: $WARN switches named warnings, $MESSAGE
// reports a text of its own, $HPPEMIT records lines for the unit's C++ header.

#include <cstring>

#include "diagnostics.h"
#include "directive_arguments.h"
#include "directive_messages.h"
#include "directives.h"
#include "header_symbols.h"
#include "name_hash.h"
#include "options.h"
#include "scanner_state.h"
#include "symbol_table.h"

namespace {

char* MessageWord(char* p, char* word) { return GetDirectiveIdentN(SkipWhite(p), word, 63); }

enum : std::uint8_t { kStateOff = 0, kStateOn = 1, kStateError = 2, kStateDefault = 3 };

std::uint8_t WarnState(const char* word) {
    if (NameCmp(word, "ERROR") == 0) return kStateError;
    if (NameCmp(word, "ON") == 0) return kStateOn;
    if (NameCmp(word, "OFF") == 0) return kStateOff;
    if (NameCmp(word, "DEFAULT") != 0) ReportInvalidDirective("WARN");
    return kStateDefault;
}

void SetAllWarnings(std::uint8_t state) {
    OptionsRecord& o = compOptions;
    switch (state) {
        case kStateOff:
            EnableAllWarnings(o.warnStates, 0);
            o.buildFlags &= static_cast<std::uint8_t>(~kBuildWarnings);
            o.featureFlags &= ~kFeatureWarnAsError;
            break;
        case kStateOn:
            EnableAllWarnings(o.warnStates, 1);
            o.buildFlags |= kBuildWarnings;
            o.featureFlags &= ~kFeatureWarnAsError;
            break;
        case kStateError:
            EnableAllWarnings(o.warnStates, 2);
            o.buildFlags |= kBuildWarnings;
            o.featureFlags |= kFeatureWarnAsError;
            break;
        default:
            o.buildFlags |= kBuildWarnings;
            o.featureFlags &= ~kFeatureWarnAsError;
            std::memcpy(o.warnStates, defOptions.warnStates, sizeof o.warnStates);
            break;
    }
}

}  // namespace

char* WarnDirective(bool braceForm, char* p) {
    (void)braceForm;
    char name[64], word[64];
    p = MessageWord(p, name);
    bool all = NameCmp(name, "ALL") == 0;
    int index = all ? -1 : MapWarning(name);
    if (!all && (index < 0 || index >= kNamedWarnings)) {
        ReportInvalidDirective(name);
        return p;
    }
    p = MessageWord(p, word);
    std::uint8_t state = WarnState(word);
    if (all)
        SetAllWarnings(state);
    else
        compOptions.warnStates[index] = state == kStateDefault ? defOptions.warnStates[index] : state;
    return p;
}

char* MessageDirective(bool braceForm, char* p) {
    p = SkipWhite(p);
    int kind = 1;
    if (*p != '\'') {
        char word[64];
        p = MessageWord(p, word);
        if (NameCmp(word, "HINT") == 0)
            kind = 2;
        else if (NameCmp(word, "WARN") == 0)
            kind = 3;
        else if (NameCmp(word, "ERROR") == 0)
            kind = 4;
        else if (NameCmp(word, "FATAL") == 0)
            kind = 5;
        else if (word[0])
            ReportInvalidDirective(word);
        p = SkipWhite(p);
    }
    if (*p != '\'') {
        ReportInvalidDirective("MESSAGE");
        return p;
    }
    p = GetCommentString(braceForm, p + 1);
    switch (kind) {
        case 3: Warn(kWarnMessageDirective, token.text); break;
        case 4: Error(kMsgDirectiveMessage, token.text); break;
        case 5: Fatal(kMsgDirectiveMessage, token.text);
        default: Hint(kMsgDirectiveMessage, token.text); break;
    }
    return p;
}

char* HppEmitDirective(bool braceForm, char* p) {
    p = SkipWhite(p);
    int kind = 0;
    bool wantsText = true;
    if (*p != '\'') {
        char word[64];
        p = MessageWord(p, word);
        wantsText = false;
        if (NameCmp(word, "OPENNAMESPACE") == 0) {
            kind = 2;
        } else if (NameCmp(word, "CLOSENAMESPACE") == 0) {
            kind = 4;
        } else if (NameCmp(word, "LINKUNIT") == 0) {
            kind = 8;
        } else if (NameCmp(word, "NOUSINGNAMESPACE") == 0) {
            kind = 16;
        } else if (NameCmp(word, "LEGACYHPP") == 0) {
            kind = 32;
        } else if (NameCmp(word, "END") == 0) {
            char* q = SkipWhite(p);
            if (*q == '\'') {
                kind = 1;
                wantsText = true;
                p = q;
            } else {
                p = MessageWord(q, word);
                if (NameCmp(word, "OPENNAMESPACE") == 0) {
                    kind = 3;
                } else if (NameCmp(word, "CLOSENAMESPACE") == 0) {
                    kind = 5;
                } else {
                    ReportInvalidDirective(word);
                    return p;
                }
            }
        } else {
            ReportInvalidDirective(word);
            return p;
        }
        p = SkipWhite(p);
    }
    const char* text = "";
    if (wantsText) {
        if (*p != '\'') {
            ReportInvalidDirective("HPPEMIT");
            return p;
        }
        p = GetCommentString(braceForm, p + 1);
        GetCommentStringAnsi();
        text = token.text;
    } else if (*p == '\'') {
        ReportInvalidDirective("HPPEMIT");
        return p;
    }
    if (!symtabState.curUnit) {
        Warn(kWarnHppEmitIgnored, text);
        return p;
    }
    NewHPPEmit(symtabState.curUnit, text, static_cast<std::uint8_t>(kind));
    return p;
}
