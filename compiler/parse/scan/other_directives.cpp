// The long directives that are neither switches, numbers nor files: texts for the image and the
// library name, package and unit flags, inlining, debug information, warnings, header-generator
// information, PE header fields, regions and line correspondence.

#include <cstring>

#include "code_pages.h"
#include "diagnostics.h"
#include "directive_arguments.h"
#include "directive_expressions.h"
#include "directive_messages.h"
#include "directive_services.h"
#include "directives.h"
#include "header_symbols.h"
#include "line_correspondence.h"
#include "line_correspondence.h"
#include "long_directive_names.h"
#include "multibyte_text.h"
#include "name_hash.h"
#include "options.h"
#include "scanner_state.h"
#include "string_buffers.h"
#include "symbol_table.h"
#include "unit.h"

namespace {

enum : int {
    kDescription = kFirstOtherDirective,
    kHppEmit,
    kNoInclude,
    kAppType,
    kSoName,
    kSoVersion,
    kSoPrefix,
    kSoSuffix,
    kLibVersion,
    kLibPrefix,
    kLibSuffix,
    kDenyPackageUnit,
    kDesignOnly,
    kRunOnly,
    kWeakPackageUnit,
    kVarPropSetter,
    kDuplicateEnable,
    kInline,
    kDebugInfo,
    kWarnings,
    kExternalSym,
    kNoDefine,
    kObjTypeName,
    kYD,
    kOldObjWarn,
    kWarn,
    kMessage,
    kSetPEFlags,
    kSetPEOptFlags,
    kSetPEOSVersion,
    kSetPESubsysVersion,
    kSetPEUserVersion,
    kRegion,
    kEndRegion,
    kLine,
    kRtti,
};

enum : std::uint32_t { kUnitWeakPackaged = 0x80, kUnitDenyPackage = 0x100, kUnitWeakBits = 0x280 };

char* Word(char* p, char* word) { return GetDirectiveIdentN(SkipWhite(p), word, 63); }

// A quoted text into the token; false (after x1030 with the directive's name) without one.
bool QuotedText(int index, bool braceForm, char** p) {
    char* q = SkipWhite(*p);
    if (*q != '\'') {
        ReportInvalidDirective(longDirectiveTab[index]);
        return false;
    }
    *p = GetCommentString(braceForm, q + 1);
    return true;
}

char* PackageUnitFlag(int index, char* p) {
    char word[64];
    p = Word(p, word);
    bool on = NameCmp(word, "OFF") != 0;
    UnitRecord* unit = symtabState.curUnit;
    if (!unit) return p;
    bool deny = index == kDenyPackageUnit;
    if (!on) {
        unit->flags &= deny ? ~kUnitDenyPackage : ~kUnitWeakBits;
    } else if (unit->flags & (deny ? kUnitWeakPackaged : kUnitDenyPackage)) {
        Error(kMsgBothPackageUnitKinds);
    } else {
        unit->flags |= deny ? kUnitDenyPackage : kUnitWeakBits;
    }
    return p;
}

// A name and up to maxTexts quoted texts for the header generator.
char* SpecialSymbol(int index, bool braceForm, char* p, int kind, int maxTexts) {
    char name[260];
    p = SkipWhite(p);
    int n = 0;
    while (idChar[static_cast<unsigned char>(*p)] || (kind == kSpecialNoInclude && *p == '.')) {
        if (n < 259) name[n++] = *p;
        ++p;
    }
    name[n] = 0;
    if (n == 0) {
        ReportInvalidDirective(longDirectiveTab[index]);
        return p;
    }
    bool high = false;
    for (int i = 0; i < n; ++i) high |= static_cast<unsigned char>(name[i]) >= 0x80;
    if (high && _codepage != kCpUtf8) {
        // Symbol names are UTF-8.
        char16_t units[260];
        int w = CpToWide(_codepage, name, n, units, 260);
        int m = w > 0 ? CpFromWide(kCpUtf8, units, w, name, 259) : 0;
        if (m > 0) name[m] = 0;
    }
    char texts[3][kTokenTextSize];
    const char* list[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int i = 0; i < maxTexts; ++i) {
        p = SkipWhite(p);
        if (*p != '\'') break;
        p = GetCommentString(braceForm, p + 1);
        std::memcpy(texts[i], token.text, static_cast<std::size_t>(token.length) + 1);
        list[i] = texts[i];
    }
    NewSpecialSymFwdInfo(name, kind, maxTexts ? list : nullptr);
    return p;
}

char* Version(int index, bool braceForm, char* p, std::uint16_t* field) {
    std::uint32_t value;
    if (!GetDirectiveVersion(&p, braceForm, &value)) {
        ReportInvalidDirective(longDirectiveTab[index]);
        return p;
    }
    field[0] = static_cast<std::uint16_t>(value & 0xFFFF);  // minor
    field[1] = static_cast<std::uint16_t>(value >> 16);     // major
    return p;
}

char* Line(bool braceForm, char* p) {
    std::uint32_t line;
    if (!GetInt(&p, braceForm, &line)) {
        ReportInvalidDirective("LINE");
        return p;
    }
    std::int32_t fileIndex = scannerState.fileIndex;
    p = SkipWhite(p);
    if (!AtCommentEnd(p, braceForm)) {
        char name[260];
        p = GetFileName(p, name);
        if (name[0] && directiveServices.unitFileIndex) {
            char path[260] = "";
            int added = 0;
            std::int32_t index = directiveServices.unitFileIndex(name, path, &added);
            if (index >= 0) {
                fileIndex = index;
                // A file new to the unit names the lines from here on in messages too.
                if (added) strmaxcpy(scannerState.fileName, path, sizeof scannerState.fileName);
            }
        }
    }
    if (directiveServices.setSourceLine)
        directiveServices.setSourceLine(static_cast<std::int32_t>(line) - 1, fileIndex);
    else
        SetSourceLine(static_cast<std::int32_t>(line) - 1, fileIndex);
    return p;
}

}  // namespace

char* OtherDirective(int index, bool braceForm, char* p) {
    char word[64];
    switch (index) {
        case kDescription:
            if (QuotedText(index, braceForm, &p)) strmaxcpy(compOptions.description, token.text, 256);
            return p;
        case kHppEmit: return HppEmitDirective(braceForm, p);
        case kNoInclude: return SpecialSymbol(index, braceForm, p, kSpecialNoInclude, 0);
        case kAppType:
            p = Word(p, word);
            if (NameCmp(word, "CONSOLE") == 0) {
                compOptions.appType = 0;
            } else {
                if (NameCmp(word, "GUI") != 0) ReportInvalidDirective(longDirectiveTab[index]);
                compOptions.appType = 1;
            }
            return p;
        case kSoName: Warn(kWarnPlatformSymbol, "SONAME"); return p;
        case kSoVersion:
        case kLibVersion:
            if (QuotedText(index, braceForm, &p)) strmaxcpy(compOptions.libVersion, token.text, 256);
            return p;
        case kSoPrefix:
        case kLibPrefix:
            if (QuotedText(index, braceForm, &p)) HandleLibPrefix(token.text);
            return p;
        case kSoSuffix:
        case kLibSuffix:
            if (QuotedText(index, braceForm, &p)) strmaxcpy(compOptions.libSuffix, token.text, 256);
            return p;
        case kDenyPackageUnit:
        case kWeakPackageUnit: return PackageUnitFlag(index, p);
        case kDesignOnly:
        case kRunOnly:
        case kDuplicateEnable: {
            p = Word(p, word);
            auto bit = static_cast<std::uint8_t>(index == kDesignOnly ? 0x2 : index == kRunOnly ? 0x4 : 0x8);
            if (NameCmp(word, "OFF") == 0)
                compOptions.packageFlags &= static_cast<std::uint8_t>(~bit);
            else
                compOptions.packageFlags |= bit;
            return p;
        }
        case kVarPropSetter:
            p = Word(p, word);
            compOptions.varPropSetter = NameCmp(word, "OFF") == 0 ? 0 : 1;
            return p;
        case kInline:
            p = Word(p, word);
            if (NameCmp(word, "ON") == 0)
                compOptions.inlineMode = 0;
            else if (NameCmp(word, "OFF") == 0)
                compOptions.inlineMode = 1;
            else if (NameCmp(word, "AUTO") == 0)
                compOptions.inlineMode = 2;
            else
                ReportInvalidDirective(longDirectiveTab[index]);
            return p;
        case kDebugInfo:
            p = Word(p, word);
            if (NameCmp(word, "ON") == 0)
                compOptions.switches['D' - 'A'] = 2;
            else if (NameCmp(word, "OFF") == 0)
                compOptions.switches['D' - 'A'] = 0;
            else if (word[0] >= '0' && word[0] <= '2' && word[1] == 0)
                compOptions.switches['D' - 'A'] = static_cast<std::uint8_t>(word[0] - '0');
            else
                ReportInvalidDirective(longDirectiveTab[index]);
            return p;
        case kWarnings:
            p = Word(p, word);
            if (NameCmp(word, "ON") == 0) {
                compOptions.buildFlags |= kBuildWarnings;
                compOptions.featureFlags &= ~kFeatureWarnAsError;
            } else if (NameCmp(word, "OFF") == 0) {
                compOptions.buildFlags &= static_cast<std::uint8_t>(~kBuildWarnings);
                compOptions.featureFlags &= ~kFeatureWarnAsError;
            } else if (NameCmp(word, "ERROR") == 0) {
                compOptions.buildFlags |= kBuildWarnings;
                compOptions.featureFlags |= kFeatureWarnAsError;
            } else {
                ReportInvalidDirective(longDirectiveTab[index]);
            }
            return p;
        case kExternalSym: return SpecialSymbol(index, braceForm, p, kSpecialExternalSym, 2);
        case kNoDefine: return SpecialSymbol(index, braceForm, p, kSpecialNoDefine, 2);
        case kObjTypeName: return SpecialSymbol(index, braceForm, p, kSpecialObjTypeName, 3);
        case kYD: compOptions.switches['Y' - 'A'] = 1; return p;
        case kOldObjWarn: compOptions.switches['E' - 'A'] = 1; return p;
        case kWarn: return WarnDirective(braceForm, p);
        case kMessage: return MessageDirective(braceForm, p);
        case kSetPEFlags:
        case kSetPEOptFlags: {
            auto value = static_cast<std::uint32_t>(EvalIntExpr(p));
            (index == kSetPEFlags ? compOptions.peFlags : compOptions.peOptFlags) |= value;
            return scannerState.cur;
        }
        case kSetPEOSVersion: return Version(index, braceForm, p, compOptions.peOSVersion);
        case kSetPESubsysVersion: return Version(index, braceForm, p, compOptions.peSubsysVersion);
        case kSetPEUserVersion: return Version(index, braceForm, p, compOptions.peUserVersion);
        case kLine: return Line(braceForm, p);
        case kRtti: ParseRttiDirective(&p, braceForm); return p;
        default: return p;  // REGION, ENDREGION
    }
}
