#pragma once
// Routines, methods, constructors, destructors and properties in the documentation file, with
// their parameters, default values and results, and the references an ancestor list makes to them.

#include <cstdio>
#include <string>

struct Symbol;

// The documented name of a routine: an operator method's "&op_" becomes "operator ".
std::string GetFuncName(const Symbol* sym);

void GenProcDoc(std::FILE* file, Symbol* sym, bool skipFirst, const char* hint);
// Whether anything was written.
bool GenParamsDoc(std::FILE* file, Symbol* sym, bool skipFirst);

void gs_Proc(std::FILE* file, Symbol* sym);
void gs_StdProc(std::FILE* file, Symbol* sym);
void gs_Method(std::FILE* file, Symbol* sym);
void gs_Ctor(std::FILE* file, Symbol* sym);
void gs_Dtor(std::FILE* file, Symbol* sym);
void gs_Property(std::FILE* file, Symbol* sym);
void gs_MethodRef(std::FILE* file, Symbol* sym);
void gs_PropertyRef(std::FILE* file, Symbol* sym);
