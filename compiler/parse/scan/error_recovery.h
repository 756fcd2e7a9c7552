#pragma once
// Syntax-error recovery for every parser: report "%s expected but %s found" and skip to a stop
// set made of token classes; the texts that name tokens in messages.

#include <cstdint>

#include "token_codes.h"

// Room for TokStr and CurTokStr: the longest is an identifier of 765 bytes of UTF-8 in quotes.
constexpr int kTokStrSize = 800;

// Reports (unless set is 0) and skips to a token whose classes meet set | extra (extra with
// 0x20000: report only). 1 when the token reached belongs to set.
int SkipTo(std::uint32_t set, std::uint32_t extra);
void Expected(TokenCode code);
// Expected(code), then skips to set; the class bits of the token reached within set or the
// always-stop bit.
std::uint32_t Skip(TokenCode code, std::uint32_t set);
int ValidToken(std::uint32_t set, TokenCode code);

char* TokStr(TokenCode code, char* buffer);
char* CurTokStr(char* buffer);
