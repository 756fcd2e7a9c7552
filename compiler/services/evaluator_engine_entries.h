// Engine entries whose own modules (symbol tables, address queries, the call stack, inspectors)
// are not in the library yet: each answers as the library does when it knows nothing, so that
// the evaluator object's operations have their empty results.
#pragma once

#include "evaluator_client.h"

using EvalEngineAddress = dbeval32::ADDRESS;

EvalEngineAddress GetFunctionAddress(EvalEngineAddress addr);
// The items of an inspector: none is counted or fetched, and changing one does nothing.
int InspectorSubInspect(void* parent, unsigned index, void* child);
int InspectorModifyItem(void* insp, unsigned index, char* value);
int InspectorModifyProperty(void* insp, unsigned index, char* value);
int InspectorGetItem(void* insp, unsigned index, char** name, char** type, char** value, EvalEngineAddress* addr,
                     unsigned* flags);
int InspectorGetProperty(void* insp, unsigned index, char** name, char** type, char** value, unsigned* flags);
int InspectorGetMethod(void* insp, unsigned index, char** name, char** type, char** value, EvalEngineAddress* addr,
                       unsigned* flags);
int InspectorGetNofField(void* insp);
int InspectorGetNofProperty(void* insp);
int InspectorGetNofMethod(void* insp);
int InspectorGetBaseCount(void* insp);
int InspectorGetBaseInfo(void* insp, unsigned index, char** name, unsigned* memberStart, unsigned* memberCount,
                         unsigned* methodStart, unsigned* methodCount, unsigned* propertyStart,
                         unsigned* propertyCount);
