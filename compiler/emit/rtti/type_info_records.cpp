// Writing one type's record.

#include "type_info_records.h"

#include <memory>

#include "class_type_records.h"
#include "code_emitters.h"
#include "data_type_records.h"
#include "diagnostics.h"
#include "emission_buffer.h"
#include "generic_instances.h"
#include "instantiation_entry_points.h"
#include "interface_type_records.h"
#include "record_type_records.h"
#include "routine_signatures.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_info_codes.h"
#include "type_info_errors.h"
#include "type_info_output.h"
#include "type_info_predicates.h"
#include "type_method_lists.h"
#include "type_records.h"

namespace {

// Refusals of the type's own form.
bool FormRefusesTypeInfo(const TypeRecord* type) {
    switch (type->form) {
        // A type with a base type is judged by the literals of that base.
        case kFormEnum: return !ContiguousEnums(type->ord.baseType ? type->ord.baseType : type);
        case kFormReal: return type->real.subtype == kReal48;
        case kFormSet:
            // A set with no element type is an internal error, while an element type that merely
            // lacks a symbol just means no record.
            if (!type->set.elementType) InternalError(kTiTag, kTiSetWithoutElement);
            return !type->set.elementType->typeSym;
        default: return false;
    }
}

// Types whose records may refer to themselves are promised before they are written.
bool PromisedWhileTypeInfoWritten(std::uint8_t form) {
    switch (form) {
        case kFormClass:
        case kFormHelper:
        case kFormProcedure:
        case kFormInterface:
        case kFormRecord:
        case kFormObject: return true;
        default: return false;
    }
}

void GenTypeInfoKindData(TypeRecord* type, const Symbol* typeSym, const ClassMethodList* methodList) {
    // Each writer adds its data straight after the name already in the buffer. Only classes and
    // helpers use the method list, and a form without a case adds nothing.
    switch (type->form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger: GenOrdinalData(type, typeSym); return;
        case kFormInt64: GenInt64Data(type, typeSym); return;
        case kFormReal: GenFloatData(type, typeSym); return;
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormVariant: GenStringData(type, typeSym); return;
        case kFormSet: GenSetData(type, typeSym); return;
        case kFormPointer:
        case kFormClassRef: GenReferenceData(type, typeSym); return;
        case kFormDynArray: GenDynArrayData(type, typeSym); return;
        case kFormArray: GenArrayData(type, typeSym); return;
        case kFormRecord:
        case kFormObject: GenRecordData(type, typeSym); return;
        case kFormProcedure: GenProcedureData(type, typeSym); return;
        case kFormInterface: GenInterfaceData(type, typeSym); return;
        case kFormClass:
        case kFormHelper: GenClassData(type, typeSym, methodList); return;
        default: return;
    }
}

}  // namespace

void GenTypeInfoCore(Symbol* typeSym) {
    // A class whose method table is written first hands its array properties over.
    std::unique_ptr<TypeMethodList> methods = ExtractTypeMethodList(typeSym);
    // The list is owned here and has to outlive the call, which receives only a pointer to its
    // view.
    GenTypeInfoCoreWithMethods(typeSym, methods ? &methods->view : nullptr);
}

void GenTypeInfoCoreWithMethods(Symbol* typeSym, const ClassMethodList* methodList) {
    TypeRecord* type = typeSym ? typeSym->type : nullptr;
    // With no emission open the function leaves before touching the flag, so an earlier promise
    // stays as it was.
    if (!type || !EmissionOpen()) return;
    // A second name of a type (an alias) writes nothing and leaves the record of the type it names.
    if (type->form != kFormInstantiated && type->typeSym != typeSym) return;
    // Cleared ahead of the refusals below, so that returning from one of them leaves 0, meaning no
    // record.
    type->rttiFlag = 0;
    // Looks at the current declaration level, not at the level of the type's symbol.
    if (decLevel > 0 && type->form <= kFormShortString && type->form != kFormDynArray) return;
    if (type->form == kFormInstantiated) {
        if (IsOpenGenericInstType(type)) return;
        type = GetInstantiatedType(type);
        // From here on the made instance stands in for the type: its flag receives the size, and
        // the record is written only when this symbol is the instance's own.
        if (!type || type->typeSym != typeSym) return;
        type->rttiFlag = 0;
    }
    if (possibleGenericType[type->form] && (type->gen.typeParams || IsOpenGenericInstType(type))) return;
    std::uint8_t kind = GetTypeKind(type);
    if (kind == kTkUnknown || kind > kTkProcedure) return;
    if (FormRefusesTypeInfo(type)) return;
    // The value 1 makes HasTypeInfoRecord true while the data is being written, so a record that
    // leads back to this type finds it present. The real size replaces it at the end.
    if (PromisedWhileTypeInfoWritten(type->form)) type->rttiFlag = 1;

    BeginTypeInfoRecord(typeSym);
    // The first cell points just past itself. With 8-byte pointers it holds the record's address
    // plus 8, where the kind byte follows.
    GenRecordPointer(kRttiPointerBytes);
    GenByte(kind);
    // For a type named "TFoo" with 8-byte pointers, the kind is at offset 8, the length byte at 9,
    // the name at 10 to 13, and the data of the kind starts at 14.
    GenTypeNameString(typeSym->name);
    GenTypeInfoKindData(type, typeSym, methodList);
    // The header alone makes the size greater than 1, so a written record cannot be mistaken for a
    // mere promise.
    type->rttiFlag = static_cast<std::uint32_t>(EndTypeInfoRecord());
}
