// The empty answers of the engine entries still to come.

#include "evaluator_engine_entries.h"

void* InspectorCreate() { return nullptr; }
void InspectorDestroy(void*) {}
int InspectorInspect(void*, char*, CodePos) { return 0; }
int InspectorInspectLocals(void*, CodePos, int) { return 0; }
int InspectorRefresh(void*) { return 0; }
void InspectorDelete(void*) {}
int InspectorVerify(void*) { return 1; }
int InspectorSubInspect(void*, unsigned, void*) { return 0; }
int InspectorModifyItem(void*, unsigned, char*) { return 0; }
int InspectorModifyProperty(void*, unsigned, char*) { return 0; }
const char* InspectorGetErrorString() { return ""; }
int InspectorGetItem(void*, unsigned, char**, char**, char**, EvalEngineAddress*, unsigned*) { return 0; }
int InspectorGetProperty(void*, unsigned, char**, char**, char**, unsigned*) { return 0; }
int InspectorGetMethod(void*, unsigned, char**, char**, char**, EvalEngineAddress*, unsigned*) { return 0; }
unsigned InspectorGetFlags(void*) { return 0; }
unsigned InspectorGetKind(void*) { return 3; }
int InspectorGetNofField(void*) { return 0; }
int InspectorGetNofProperty(void*) { return 0; }
int InspectorGetNofMethod(void*) { return 0; }
const char* InspectorGetTitleLine(void*) { return nullptr; }
const char* InspectorGetTypeName(void*) { return nullptr; }
const char* InspectorGetAddress(void*) { return nullptr; }
const char* InspectorGetValue(void*) { return nullptr; }
const char* InspectorGetOriginalString(void*) { return nullptr; }
int InspectorSetRange(void*, int, int) { return 0; }
int InspectorGetRangeIndex(void*) { return 0; }
CodePos InspectorGetSourcePos(void*) { return CodePos{}; }
unsigned InspectorSetDisplayOptions(void*, unsigned) { return 0; }
int InspectorGetBaseCount(void*) { return 0; }
int InspectorGetBaseInfo(void*, unsigned, char**, unsigned*, unsigned*, unsigned*, unsigned*, unsigned*, unsigned*) {
    return 1;
}
