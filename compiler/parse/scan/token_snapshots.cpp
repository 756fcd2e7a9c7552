// Token snapshots, the scanner's pushed-back tokens and the peek at the next token. Every
// snapshot is on the live list until it is disposed, so a parse that ends early (an error, the
// code-insight point) leaves nothing behind after the scanner's clean-up.

#include "token_snapshots.h"

#include <cstddef>
#include <cstring>

#include "memory.h"
#include "scanner.h"
#include "scanner_state.h"
#include "source_columns.h"

// Copies the scanner's current token into heap records and later writes them back, which lets a
// parser look ahead and rewind. A record can sit on two chains at once: nextLive, headed here,
// tracks ownership, while nextPushed, headed by scannerState.pushedBack, gives the order of
// replay. PrefetchNextToken fills the replay chain by scanning ahead and rewinding, and
// PopPushedBackToken drains it from the front. Disposing one record unlinks it from the live list
// only, so it must leave the replay chain first.
TokenSnapshot* prefetchState = nullptr;

namespace {

// Rounds up to a multiple of char16_t's alignment: with an alignment of 2, 7 becomes 8 and 8 stays
// 8.
constexpr std::size_t Align(std::size_t n) { return (n + alignof(char16_t) - 1) & ~(alignof(char16_t) - 1); }

}  // namespace

// One allocation holds the record, then any wide text, then the narrow text, so a single MemFree
// releases all three.
TokenSnapshot* GetToken() {
    bool wide = token.code == tWideString;
    auto length = static_cast<std::size_t>(token.length > 0 ? token.length : 0);
    // The extra unit carries the terminator: a wide length of 3 reserves 4 units.
    std::size_t wideUnits = wide ? static_cast<std::size_t>(token.wideLength) + 1 : 0;
    std::size_t textAt = sizeof(TokenSnapshot) + wideUnits * sizeof(char16_t);
    auto* s = static_cast<TokenSnapshot*>(MemAlloc(Align(textAt + length + 1)));
    s->code = token.code;
    s->start = token.start;
    // The column is worked out here from the token's start and stored in the live token as well as
    // in the copy.
    token.column = ScanCol(token.start);
    s->column = token.column;
    s->hash = token.hash;
    s->noKeywordScan = token.noKeywordScan;
    s->value = token.value;
    s->realValue = token.realValue;
    s->int64Value = token.int64Value;
    s->length = token.length;
    s->wideLength = wide ? token.wideLength : 0;
    s->wideText = wide ? reinterpret_cast<char16_t*>(s + 1) : nullptr;
    if (wide) std::memcpy(s->wideText, token.wideText, wideUnits * sizeof(char16_t));
    s->text = reinterpret_cast<char*>(s) + textAt;
    std::memcpy(s->text, token.text, length);
    s->text[length] = 0;
    s->readPos = scannerState.cur;
    GetSourceLine(&s->position);
    s->nextPushed = nullptr;
    s->nextLive = prefetchState;
    prefetchState = s;
    return s;
}

void RestoreToken(const TokenSnapshot* s) {
    RestoreSourceLine(&s->position);
    scannerState.cur = s->readPos;
    token.code = s->code;
    token.start = s->start;
    token.hash = s->hash;
    token.noKeywordScan = s->noKeywordScan;
    token.value = s->value;
    token.realValue = s->realValue;
    token.int64Value = s->int64Value;
    token.column = s->column;
    // The insight point keeps the text the code-insight request left in the token.
    if (s->code == tTamblorPoint) return;
    token.length = s->length;
    // The added 1 copies the terminator GetToken wrote, so a length of zero or less still leaves
    // an empty string.
    std::memcpy(token.text, s->text, static_cast<std::size_t>(s->length > 0 ? s->length : 0) + 1);
    token.wideLength = s->wideLength;
    if (s->wideText && s->wideLength > 0)
        std::memcpy(token.wideText, s->wideText, (static_cast<std::size_t>(s->wideLength) + 1) * sizeof(char16_t));
    else
        token.wideText[0] = 0;
}

void DisposeToken(TokenSnapshot* s) {
    for (TokenSnapshot** link = &prefetchState; *link; link = &(*link)->nextLive) {
        if (*link == s) {
            *link = s->nextLive;
            break;
        }
    }
    MemFree(s);
}

void DisposeTokenList(TokenSnapshot* first, TokenSnapshot* to) {
    while (first && first != to) {
        // The link is read before the record holding it is freed.
        TokenSnapshot* next = first->nextPushed;
        DisposeToken(first);
        first = next;
    }
}

void DisposeLiveTokens() {
    while (prefetchState) {
        TokenSnapshot* s = prefetchState;
        prefetchState = s->nextLive;
        MemFree(s);
    }
    scannerState.pushedBack = nullptr;
}

void PushBackPrefetchedTokenList(TokenSnapshot* chain) {
    if (!chain) return;
    TokenSnapshot* last = chain;
    while (last->nextPushed) last = last->nextPushed;
    // Earlier pushed-back tokens follow the new chain: pushing A, B ahead of C replays A, B, C.
    last->nextPushed = scannerState.pushedBack;
    scannerState.pushedBack = chain;
}

TokenSnapshot* PrefetchNextToken() {
    // A token already waiting is the next one, so nothing is scanned and repeated peeks return the
    // same snapshot.
    if (scannerState.pushedBack) return scannerState.pushedBack;
    TokenSnapshot* current = GetToken();
    Scan();
    TokenSnapshot* next = GetToken();
    RestoreToken(current);
    DisposeToken(current);
    scannerState.pushedBack = next;
    return next;
}

bool PopPushedBackToken() {
    TokenSnapshot* head = scannerState.pushedBack;
    if (!head) return false;
    // The head moves on before the record is freed, as DisposeToken leaves pushedBack alone.
    scannerState.pushedBack = head->nextPushed;
    RestoreToken(head);
    DisposeToken(head);
    return true;
}
