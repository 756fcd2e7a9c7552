#pragma once
// The kind data of the data types' records, after the header: ordinals, Int64, floats, strings
// and variants, sets, pointers, class references, dynamic arrays and static arrays. Each ends
// with the attribute block of the type symbol (a set's two bytes of layout follow it).

struct Symbol;
struct TypeRecord;

void GenOrdinalData(TypeRecord* type, const Symbol* typeSym);
void GenInt64Data(TypeRecord* type, const Symbol* typeSym);
void GenFloatData(TypeRecord* type, const Symbol* typeSym);
// Short strings, long strings and variants.
void GenStringData(TypeRecord* type, const Symbol* typeSym);
void GenSetData(TypeRecord* type, const Symbol* typeSym);
// Pointers and class references.
void GenReferenceData(TypeRecord* type, const Symbol* typeSym);
void GenDynArrayData(TypeRecord* type, const Symbol* typeSym);
void GenArrayData(TypeRecord* type, const Symbol* typeSym);
