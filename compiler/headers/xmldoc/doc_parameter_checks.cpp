// Param tags against the parameters of the documented routine.

#include "doc_parameter_checks.h"

#include "diagnostics.h"
#include "doc_comment_copier.h"
#include "doc_warnings.h"
#include "memory.h"
#include "name_hash.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"
#include "xml_symbol_names.h"

// Matches the names given by a comment's param tags against the parameters of its routine.
// ValidateParam handles one tag at a time and puts each match at the head of the parmsValidated
// list; ValidateParameters later walks the same parameters and warns about those absent from the
// list, so it has to run before ClearSymbolList frees it.
ValidatedParam* parmsValidated = nullptr;
std::int32_t parmsAttempted = 0;

namespace {

bool DpIsValueOrVar(const Symbol* p) { return p && (p->kind == kSymValParam || p->kind == kSymVarParam); }

// The parameters a caller names, Self left out.
Symbol* DpFirstParam(const TypeRecord* routine) {
    Symbol* p = routine->proc.params;
    if ((routine->proc.routineFlags & kProcFlagHasSelf) && p) p = p->next;
    return p;
}

bool DpNamed(const Symbol* param) {
    for (const ValidatedParam* v = parmsValidated; v; v = v->next)
        if (v->param == param) return true;
    return false;
}

}  // namespace

void ValidateParam(std::string& out, Symbol* sym, const char* name) {
    if (TypeRecord* routine = DocRoutineType(sym)) {
        for (Symbol* p = DpFirstParam(routine); DpIsValueOrVar(p); p = p->next) {
            if (NameCmp(p->name, name) != 0) continue;
            out.append("\"").append(p->name).append("\"");
            AddValidatedParam(p);
            return;
        }
    }
    Warn(kWarnXmlNoParm, sym->name, name);
    ++xmlErrs;
    // Null still counts the tag in parmsAttempted, which can therefore exceed the length of the
    // list.
    AddValidatedParam(nullptr);
}

void ValidateTypeParam(std::string& out, Symbol*, const char* name) { AppendQuotedValue(out, name); }

void AddValidatedParam(Symbol* param) {
    ++parmsAttempted;
    if (!param) return;
    auto* v = static_cast<ValidatedParam*>(MemAlloc(sizeof(ValidatedParam)));
    v->param = param;
    v->next = parmsValidated;
    parmsValidated = v;
}

void ClearSymbolList() {
    while (ValidatedParam* v = parmsValidated) {
        // The head moves on before the record is freed, since next lies inside that record.
        // parmsAttempted keeps its count.
        parmsValidated = v->next;
        MemFree(v);
    }
}

void ValidateParameters(Symbol* sym) {
    TypeRecord* routine = DocRoutineType(sym);
    if (!routine) return;
    for (Symbol* p = DpFirstParam(routine); DpIsValueOrVar(p); p = p->next) {
        // Names starting at or below "@" (64) are skipped, while "A" (65) passes; the unsigned
        // cast keeps bytes above 127 from turning negative and being skipped too.
        if (static_cast<unsigned char>(p->name[0]) <= 64) continue;
        if (!DpNamed(p)) Warn(kWarnXmlNoMatchingParm, p->name, sym->name);
    }
}
