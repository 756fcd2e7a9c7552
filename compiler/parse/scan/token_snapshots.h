#pragma once
// Token snapshots: copies of the current token with its source position and read position, so
// that a parser can push tokens back, peek at the next one, or re-read a stretch of tokens.

#include <cstdint>

#include "line_correspondence.h"
#include "token_codes.h"

struct TokenSnapshot {
    TokenCode code;
    char* start;
    std::int32_t column;
    std::uint8_t hash;
    std::uint8_t noKeywordScan;
    std::uint32_t value;
    long double realValue;
    std::uint64_t int64Value;
    std::int32_t length;
    char* text;  // the copy of the token's text, inline after the record
    std::int32_t wideLength;
    char16_t* wideText;  // wide strings only; null for other tokens
    char* readPos;       // the scanner's read position after the token
    SourcePos position;
    TokenSnapshot* nextPushed;  // link in a pushed-back or look-ahead chain
    TokenSnapshot* nextLive;    // link in the list of all live snapshots
};

// Head of the list of every snapshot not yet disposed.
extern TokenSnapshot* prefetchState;

// A snapshot of the current token, on the live list.
TokenSnapshot* GetToken();
// Makes the snapshot the current token, back at its read and source position.
void RestoreToken(const TokenSnapshot* snapshot);
void DisposeToken(TokenSnapshot* snapshot);
// Disposes the chain from first (along nextPushed) up to, not including, to.
void DisposeTokenList(TokenSnapshot* first, TokenSnapshot* to);
// Disposes every live snapshot and forgets the pushed-back tokens.
void DisposeLiveTokens();

// Puts the chain (along nextPushed) in front of the tokens Scan returns before the source.
void PushBackPrefetchedTokenList(TokenSnapshot* chain);
// The token after the current one, read without moving: the next Scan returns it. The snapshot
// belongs to the scanner and goes with that Scan.
TokenSnapshot* PrefetchNextToken();
// Scan's first step: makes the first pushed-back token current and disposes it. False when no
// token is pushed back.
bool PopPushedBackToken();
