#pragma once
// Recall of a recorded body into the routine (or constant) being generated from it: the body's
// nodes decoded in the current scope, its own symbols taken as they are when it was made in this
// unit and imported otherwise, its lines resolved against the unit it comes from, and the result
// folded.

#include <cstdint>

struct DecodeContext;
struct Node;
struct PortableBody;
struct Symbol;
struct UnitRecord;

// The tree of holder's recorded body, decoded for routine; null when holder has no body. The body's
// first and last lines go to the outs when it carries lines and both are positive, else both are 0.
Node* RecallBody(Symbol* holder, Symbol* routine, std::int32_t* firstLine, std::int32_t* lastLine);
// asGeneric: the body is a generic one decoded for an instance (its nodes fixed up for the settled
// types; a constant's body as an expression). Null when the body's symbols cannot be imported.
// firstLine and lastLine, when given, hold the body's bounds in the declaring unit's lines and
// receive them renumbered for the current unit.
Node* RecallBodyCore(PortableBody* body, UnitRecord* unit, int asGeneric, std::int32_t* firstLine = nullptr,
                     std::int32_t* lastLine = nullptr);
// Makes every unit the body takes symbols from known to the current unit.
void DecodeImplictUnitUse(DecodeContext* ctx);

// Fills the decoder of recorded generic bodies with the copy and the recall.
void InstallBodyRecall();
