#pragma once
// One type's record of run-time type information, written now into the emission buffer: its
// own piece of read-only data under the type's symbol, the header (the cell pointing at the
// kind, the kind, the name) and the data of its kind. The record size kept in the type becomes
// the bytes written, or 0 when the type gets no record.

struct Symbol;
struct ClassMethodList;

void GenTypeInfoCore(Symbol* typeSym);
// The same for a class with its method list (null: none).
void GenTypeInfoCoreWithMethods(Symbol* typeSym, const ClassMethodList* methodList);
