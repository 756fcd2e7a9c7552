#pragma once
// The scanner's code pages: the page source text is read in and the page of ANSI string
// literals, both kept in the scanner state so that an include can restore them.

#include <cstdint>

// The ANSI-literal page in force, read by the string-literal scanner.
extern std::uint32_t _ansistr_codepage;

// 0 or -1 means the system ANSI page.
void SetScannerCodePage(std::uint32_t cp);
void SetScannerCodePageForUIEval();
void SetScannerCodePageToDefault();
void ResetScannerCodePage();
void InitDefaultScannerCodePage();
void ResetDefaultScannerCodePage();
void VerifyCodePageOption();
