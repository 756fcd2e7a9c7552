// Switching the code page of source text and of ANSI string literals.

#include "scanner_code_pages.h"

#include "code_pages.h"
#include "diagnostics.h"
#include "multibyte_text.h"
#include "options.h"
#include "scanner_messages.h"
#include "scanner_state.h"

std::uint32_t _ansistr_codepage = 0;

namespace {

std::uint32_t Resolve(std::uint32_t cp) { return cp == 0 || cp == 0xFFFFFFFFu ? CpSystemAnsi() : cp; }

void MakeCurrent(std::uint32_t cp, std::uint32_t ansi) {
    scannerState.codePage = cp;
    scannerState.ansiCodePage = ansi;
    if (cp != _codepage) UpdateCurrentCodePage(cp);
    _ansistr_codepage = ansi;
}

}  // namespace

void SetScannerCodePage(std::uint32_t cp) { MakeCurrent(Resolve(cp), Resolve(defaultAnsiStrCodePage)); }

void SetScannerCodePageForUIEval() { SetScannerCodePage(kCpUtf8); }

void SetScannerCodePageToDefault() { SetScannerCodePage(defaultScannerCodePage); }

void ResetScannerCodePage() { MakeCurrent(Resolve(scannerState.codePage), Resolve(scannerState.ansiCodePage)); }

void InitDefaultScannerCodePage() { defaultScannerCodePage = defaultAnsiStrCodePage = CpSystemAnsi(); }

void ResetDefaultScannerCodePage() {
    CodePageOption cp;
    if (defOptions.codePageText[0] && ParseCodePageOption(defOptions.codePageText, &cp) == 0) {
        defaultScannerCodePage = Resolve(cp.source);
        defaultAnsiStrCodePage = Resolve(cp.ansi);
    } else {
        InitDefaultScannerCodePage();
    }
}

void VerifyCodePageOption() {
    const char* text = compOptions.codePageText;
    if (!text[0]) return;
    int r = ParseCodePageOption(text, nullptr);
    if (r == -2) Fatal(kMsgCodePageNotInstalled, text);
    if (r != 0) Fatal(kMsgInvalidDirective, text);
}
