#pragma once
// The kind data of interfaces: parent, flags, GUID, unit, the method count and, when the
// interface carries method information, one entry per method with its parameters.

struct Symbol;
struct TypeRecord;

void GenInterfaceData(TypeRecord* type, const Symbol* typeSym);
