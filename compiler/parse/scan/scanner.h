#pragma once
// The token scanner: turns the windows of source text into one current token at a time.

#include <cstdint>

#include "include_files.h"
#include "scanner_state.h"

void InitScanner();
void DoneScanner();

void Scan();
// Scan with keyword recognition off: after a dot a reserved word is a name.
void ScanQIdent();
// 1 when ScanQIdent produced an identifier of non-zero length that does not start with a digit.
int ScanIntlIdent();
// Re-reads the text of the current ^ token as a string literal beginning with a ^X element.
void ScanString();

// Reports an illegal character of length bytes at p, or a character code beyond U+10FFFF.
void IllegalChar(const char* p, std::int32_t length);
void IllegalCharLit(std::uint32_t codePoint);
