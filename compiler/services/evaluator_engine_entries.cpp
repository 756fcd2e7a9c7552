// The empty answers of the engine entries still to come.

#include "evaluator_engine_entries.h"

#include "evaluator_output.h"
#include "inspectors.h"
#include "value_format.h"

// An item printed plainly: its type, value (or error) and address texts, no name and no flags.
void InspectorPrintValue(InspectorBlock* insp, std::int32_t, ExprValue* item, char** name, char** type, char** value,
                         std::uint32_t* flags, Symbol*) {
    OutBuf out;
    // The caller gets pointers into the inspector's own buffers, not copies, so the texts last no
    // longer than those buffers and their contents.
    if (name) *name = insp->buffers[kBufItemName];
    if (type) *type = insp->buffers[kBufItemType];
    if (value) *value = insp->buffers[kBufItemValue];
    if (flags) *flags = 0;
    // One OutBuf serves all four buffers in turn, so each text must be complete, overflow check
    // included, before the next buffer is opened. Nothing is written to the name.
    InspectorOpenBuffer(insp, kBufItemName, &out);
    InspectorOpenBuffer(insp, kBufItemType, &out);
    OutType(&out, item->type);
    OutCheckOvf(&out);
    InspectorOpenBuffer(insp, kBufItemAddress, &out);
    // For a locals inspector the address buffer is opened but gets no text.
    if (!IsLocalsInspector(insp)) OutAddress(&out, item);
    OutCheckOvf(&out);
    InspectorOpenBuffer(insp, kBufItemValue, &out);
    // An item with an error shows the message in place of its value, and no format is prepared.
    if (item->error) {
        OutError(&out, item);
    } else {
        FormatSpec format;
        InspectorFormat(insp, &format);
        ExprValToOut(&out, item, &format);
    }
    OutCheckOvf(&out);
}

// Here and in the functions below, output parameters are left untouched, so a caller must not read
// them after the call.
int InspectorSubInspect(void*, unsigned, void*) { return 0; }
int InspectorModifyItem(void*, unsigned, char*) { return 0; }
int InspectorModifyProperty(void*, unsigned, char*) { return 0; }
int InspectorGetItem(void*, unsigned, char**, char**, char**, EvalEngineAddress*, unsigned*) { return 0; }
int InspectorGetProperty(void*, unsigned, char**, char**, char**, unsigned*) { return 0; }
int InspectorGetMethod(void*, unsigned, char**, char**, char**, EvalEngineAddress*, unsigned*) { return 0; }
int InspectorGetNofField(void*) { return 0; }
int InspectorGetNofProperty(void*) { return 0; }
int InspectorGetNofMethod(void*) { return 0; }
int InspectorGetBaseCount(void*) { return 0; }
int InspectorGetBaseInfo(void*, unsigned, char**, unsigned*, unsigned*, unsigned*, unsigned*, unsigned*, unsigned*) {
    // Unlike its neighbours this one answers 1, also without filling its outputs.
    return 1;
}
