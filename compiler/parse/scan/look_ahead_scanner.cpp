// The look-ahead scanner. Every token read is kept as a snapshot in a chain that starts with the
// token current at the start; giving the chain back to the scanner's pushed-back tokens makes
// the scanner read it again.

#include "look_ahead_scanner.h"

#include "scanner.h"
#include "scanner_state.h"

namespace {

void Next(LookAhead* la, void (*scan)()) {
    TokenSnapshot* s = la->pending;
    if (s) {
        la->pending = s->nextPushed;
        s->nextPushed = nullptr;
        RestoreToken(s);
    } else {
        scan();
        s = GetToken();
    }
    *la->tail = s;
    la->tail = &s->nextPushed;
}

}  // namespace

void StartLookAheadScanner(LookAhead* la) {
    la->pending = nullptr;
    la->first = GetToken();
    la->tail = la->mark = &la->first->nextPushed;
}

void LASScan(LookAhead* la) { Next(la, Scan); }

void LASScanQIdent(LookAhead* la) { Next(la, ScanQIdent); }

TokenCode LASPrefetchNextToken(LookAhead* la) {
    if (la->pending) return la->pending->code;
    return PrefetchNextToken()->code;
}

void LASSetMark(LookAhead* la) { la->mark = la->tail; }

TokenSnapshot* LASGetMark(LookAhead* la) { return *la->mark; }

void AcceptLookAheadScanner(LookAhead* la, TokenSnapshot* s) {
    PushBackPrefetchedTokenList(la->pending);
    la->pending = nullptr;
    PushBackPrefetchedTokenList(s);
    DisposeTokenList(la->first, s);
    la->first = nullptr;
}

void RefuseLookAheadScanner(LookAhead* la) {
    PushBackPrefetchedTokenList(la->pending);
    la->pending = nullptr;
    PushBackPrefetchedTokenList(la->first);
    la->first = nullptr;
    Scan();
}
