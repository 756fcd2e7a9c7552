// Type texts, parameter lists and names of the debugger's displays.
#pragma once

#include <cstdint>

struct ExprValue;
struct OutBuf;
struct Symbol;
struct TypeRecord;

// bracketOption: index parameters of a property ("[...]", no routine keyword).
void OutTypeEx(OutBuf* out, TypeRecord* type, int bracketOption);
void OutTypeImpl(OutBuf* out, TypeRecord* type);
void OutPropertyType(OutBuf* out, TypeRecord* type);
// nested: written inside a parameter list (a method type then writes its name).
void OutProcedure(OutBuf* out, TypeRecord* type, int nested);
void OutParameterList(OutBuf* out, TypeRecord* procType);
void OutParameterListEx(OutBuf* out, TypeRecord* procType, int bracketOption);

void OutSymbolName(OutBuf* out, Symbol* symbol, int scoped);
void OutValueName(OutBuf* out, ExprValue* value);
void OutQualifiedSymbolName(OutBuf* out, Symbol* symbol, int qualify);
void OutQualifiedValueName(OutBuf* out, ExprValue* value, int qualify);
void OutMethodValue(OutBuf* out, ExprValue* value);
