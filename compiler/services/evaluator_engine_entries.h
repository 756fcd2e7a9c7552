// Engine entries whose own modules (symbol tables, address queries, the call stack, inspectors)
// are not in the library yet: each answers as the library does when it knows nothing, so that
// the evaluator object's operations have their empty results.
#pragma once

#include "evaluator_client.h"

using EvalEngineAddress = dbeval32::ADDRESS;

EvalEngineAddress GetFunctionAddress(EvalEngineAddress addr);
// Inspectors: none is made; every question about one has its empty answer (kind 3, none).
void* InspectorCreate();
void InspectorDestroy(void* insp);
int InspectorInspect(void* insp, char* expr, CodePos pos);
int InspectorInspectLocals(void* insp, CodePos pos, int frame);
int InspectorRefresh(void* insp);
void InspectorDelete(void* insp);
int InspectorVerify(void* insp);
int InspectorSubInspect(void* parent, unsigned index, void* child);
int InspectorModifyItem(void* insp, unsigned index, char* value);
int InspectorModifyProperty(void* insp, unsigned index, char* value);
const char* InspectorGetErrorString();
int InspectorGetItem(void* insp, unsigned index, char** name, char** type, char** value, EvalEngineAddress* addr,
                     unsigned* flags);
int InspectorGetProperty(void* insp, unsigned index, char** name, char** type, char** value, unsigned* flags);
int InspectorGetMethod(void* insp, unsigned index, char** name, char** type, char** value, EvalEngineAddress* addr,
                       unsigned* flags);
unsigned InspectorGetFlags(void* insp);
unsigned InspectorGetKind(void* insp);
int InspectorGetNofField(void* insp);
int InspectorGetNofProperty(void* insp);
int InspectorGetNofMethod(void* insp);
const char* InspectorGetTitleLine(void* insp);
const char* InspectorGetTypeName(void* insp);
const char* InspectorGetAddress(void* insp);
const char* InspectorGetValue(void* insp);
const char* InspectorGetOriginalString(void* insp);
int InspectorSetRange(void* insp, int start, int count);
int InspectorGetRangeIndex(void* insp);
CodePos InspectorGetSourcePos(void* insp);
unsigned InspectorSetDisplayOptions(void* insp, unsigned options);
int InspectorGetBaseCount(void* insp);
int InspectorGetBaseInfo(void* insp, unsigned index, char** name, unsigned* memberStart, unsigned* memberCount,
                         unsigned* methodStart, unsigned* methodCount, unsigned* propertyStart,
                         unsigned* propertyCount);
