// One item of an inspector printed into its name, type, value and address buffers with the flags
// the host shows it with: a member with its value, a method with the routine it binds, a property
// with its value and its accessors.

#include <cstdint>
#include <initializer_list>

#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "evaluator_output.h"
#include "evaluator_services.h"
#include "expression_evaluation.h"
#include "expression_values.h"
#include "inspector_items.h"
#include "inspectors.h"
#include "managed_types.h"
#include "members.h"
#include "property_descriptor.h"
#include "symbol.h"
#include "type_records.h"
#include "type_text.h"
#include "value_format.h"

namespace {

int QualifyItemNames(const InspectorBlock* insp) { return (insp->options & IDF_QUAL_NAMES) ? 1 : 0; }

void OutInspectorItemValue(InspectorBlock* insp, OutBuf* out, ExprValue* value) {
    if (value->error) {
        OutError(out, value);
        return;
    }
    FormatSpec format;
    InspectorFormat(insp, &format);
    ExprValToOut(out, value, &format);
}

bool IsDataPropertyAccessor(const Symbol* s) { return s->kind == kSymClassVarStorage || s->kind == kSymTypedConst; }
bool IsRoutinePropertyAccessor(const Symbol* s) { return s->kind == kSymProc || s->kind == kSymMethod; }

// An accessor's name; a class variable's storage is named by the static field it stands for.
void OutPropertyAccessorName(const InspectorBlock* insp, OutBuf* out, TypeRecord* owner, Symbol* accessor) {
    if (IsDataPropertyAccessor(accessor) && owner)
        if (Symbol* field = FindStaticFieldFromVar(owner, accessor)) accessor = field;
    OutQualifiedSymbolName(out, accessor, QualifyItemNames(insp));
}

void PrintMemberItem(InspectorBlock* insp, ExprValue* item, OutBuf* name, OutBuf* type, OutBuf* value,
                     std::uint32_t* flags) {
    OutQualifiedValueName(name, item, QualifyItemNames(insp));
    if (item->location.kind == kLocRegister)
        OutStr(type, "Register");
    else
        OutType(type, item->type);
    OutInspectorItemValue(insp, value, item);
    if (!insp->error && (insp->evalFlags & kInspAssignable) && item->type && ModifiableValue(item))
        *flags |= IIF_CAN_MODIFY;
}

void PrintMethodItem(InspectorBlock* insp, ExprValue* item, OutBuf* name, OutBuf* type, OutBuf* value) {
    OutQualifiedSymbolName(name, item->node, QualifyItemNames(insp));
    if (item->error) {
        OutError(value, item);
        return;
    }
    OutType(type, item->type);
    OutMethodValue(value, item);
}

void PrintPropertyItem(InspectorBlock* insp, ExprValue* item, Symbol* property, OutBuf* name, OutBuf* type,
                       OutBuf* value, std::uint32_t* flags) {
    ExprValue scratch;
    bool dereferenced = false;
    TypeRecord* owner = UnderlyingType(InspectorItemOwner(insp, &scratch, &dereferenced)->type);
    Symbol* accessors[kPropAccessorPlaces] = {};
    TypeRecord* propertyType = owner ? ConsolidateProperty(owner, property, accessors) : property->type;
    Symbol* reader = accessors[kPropRead];
    Symbol* writer = accessors[kPropWrite];
    OutQualifiedSymbolName(name, property, QualifyItemNames(insp));
    OutPropertyType(type, propertyType);
    bool indexed = propertyType && propertyType->form == kFormProcedure && propertyType->size == 0;
    if (reader) {
        if (IsDataPropertyAccessor(reader)) {
            ExprValue data{};
            SymToValDesc(reader, &data);
            FetchValue(&data);
            OutInspectorItemValue(insp, value, &data);
            OutStr(value, "  ");
        } else if (IsRoutinePropertyAccessor(reader)) {
            if (insp->options & IDF_USEGETTERS) {
                std::int32_t canModify = 0;
                if (InspectorEvaluateInFrame(insp, insp->buffers[kBufWork], insp->buffers[kBufWork], &canModify,
                                             nullptr) == kInspNone)
                    OutStr(value, insp->buffers[kBufWork]);
                else
                    OutQualifiedSymbolName(value, reader, QualifyItemNames(insp));
                OutStr(value, "  ");
            }
        } else if (reader->kind == kSymField) {
            ExprValue field = *item;
            field.location.address += reader->value;
            field.isReference = 0;
            field.error = 0;
            FetchValue(&field);
            OutInspectorItemValue(insp, value, &field);
            OutStr(value, "  ");
        }
    }
    OutChar(value, '(');
    if (indexed) OutStr(value, "array ");
    if (reader) {
        OutStr(value, "read=");
        OutPropertyAccessorName(insp, value, owner, reader);
        if (IsRoutinePropertyAccessor(reader) && !insp->error && !indexed) *flags |= IIF_PROP_DEFER;
    }
    if (writer) {
        if (!insp->error && !item->error && item->type && ModifiableValue(item)) *flags |= IIF_CAN_MODIFY;
        OutStr(value, " write=");
        OutPropertyAccessorName(insp, value, owner, writer);
    }
    OutChar(value, ')');
}

}  // namespace

void InspectorPrintValue(InspectorBlock* insp, std::int32_t itemClass, ExprValue* item, char** name, char** type,
                         char** value, std::uint32_t* flags, Symbol* property) {
    OutBuf nameOut, typeOut, valueOut, addressOut;
    InspectorOpenBuffer(insp, kBufItemName, &nameOut);
    InspectorOpenBuffer(insp, kBufItemType, &typeOut);
    InspectorOpenBuffer(insp, kBufItemValue, &valueOut);
    InspectorOpenBuffer(insp, kBufItemAddress, &addressOut);
    if (name) *name = insp->buffers[kBufItemName];
    if (type) *type = insp->buffers[kBufItemType];
    if (value) *value = insp->buffers[kBufItemValue];
    if (!flags) InternalError("IN", kInPrintFlags);
    *flags = 0;
    if (!IsLocalsInspector(insp)) {
        OutAddress(&addressOut, item);
        // Printed for the inspector's own value, the address carries the pointer as well.
        if (!name && !type && !value) AppendPointerValue(insp, item, &addressOut);
    }
    switch (itemClass) {
        case 1:
        case 2:
        case kItemMembers:
            if (property) InternalError("IN", kInMemberProperty);
            PrintMemberItem(insp, item, &nameOut, &typeOut, &valueOut, flags);
            break;
        case kItemMethods:
            if (property) InternalError("IN", kInMethodProperty);
            PrintMethodItem(insp, item, &nameOut, &typeOut, &valueOut);
            break;
        case kItemProperties:
            if (!property) InternalError("IN", kInPropertyMissing);
            PrintPropertyItem(insp, item, property, &nameOut, &typeOut, &valueOut, flags);
            break;
        case kItemTarget: break;
        default: InternalError("IN", kInPrintClass);
    }
    for (OutBuf* out : {&nameOut, &typeOut, &valueOut, &addressOut}) OutCheckOvf(out);
}
