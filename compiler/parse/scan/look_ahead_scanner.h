#pragma once
// The look-ahead scanner: a parser reads on speculatively and then either returns to where it
// started (refuse) or keeps what it read up to a chosen token (accept).

#include "token_codes.h"
#include "token_snapshots.h"

struct LookAhead {
    TokenSnapshot* pending;  // snapshots read ahead and handed back, to be re-read
    TokenSnapshot* first;    // the token current when the look-ahead started
    TokenSnapshot** tail;    // the last link of the chain that starts at first
    TokenSnapshot** mark;    // a link in that chain
};

void StartLookAheadScanner(LookAhead* la);
void LASScan(LookAhead* la);
// LASScan with reserved words read as identifiers.
void LASScanQIdent(LookAhead* la);
// Code of the token the next LASScan gives.
TokenCode LASPrefetchNextToken(LookAhead* la);
void LASSetMark(LookAhead* la);
// The first token read after the mark, or null.
TokenSnapshot* LASGetMark(LookAhead* la);
// Keeps the tokens before s; the next Scan returns s (with null: everything read is kept).
void AcceptLookAheadScanner(LookAhead* la, TokenSnapshot* s);
// Back to the token the look-ahead started on; everything after it is read again.
void RefuseLookAheadScanner(LookAhead* la);
