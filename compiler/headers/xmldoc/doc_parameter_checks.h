#pragma once
// The parameters a documentation comment's param tags name, checked against the routine it
// documents: a name no parameter has is warned about at once, and once the comment is read each
// parameter no param tag named (when some did).

#include <cstdint>
#include <string>

struct Symbol;

struct ValidatedParam {
    Symbol* param;
    ValidatedParam* next;
};
extern ValidatedParam* parmsValidated;
extern std::int32_t parmsAttempted;

// The name of a param tag: written quoted in the parameter's declared spelling, or warned about
// (the comment is then in error).
void ValidateParam(std::string& out, Symbol* sym, const char* name);
// The name of a typeparam tag, written quoted; it is not checked.
void ValidateTypeParam(std::string& out, Symbol* sym, const char* name);
// One more param tag; param (may be null: a name that matched none) joins the named ones.
void AddValidatedParam(Symbol* param);
void ClearSymbolList();
// Warns of each parameter of the routine that no param tag named.
void ValidateParameters(Symbol* sym);
