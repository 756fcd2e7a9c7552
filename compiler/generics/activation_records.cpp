// Activation-record classes: layout, fields, implemented interfaces and their methods.

#include "activation_records.h"

TypeRecord* SimpleTypeReplace(CloneTypeContext*, TypeRecord* type) { return type; }
TypeReplaceRec* SimpleFindReplaceTypeRec(CloneTypeContext*, TypeRecord*) { return nullptr; }
TypeRecord* CloneTypeWithTrl(TypeRecord* type, TypeReplaceRec*) { return type; }
void CreateActivationRecord(ProcBlock*) {}
InterfaceEntry* AddAnonMethIntfToActRec(TypeRecord*, ProcBlock*) { return nullptr; }
Symbol* AddActRecField(ProcBlock*, std::uint8_t, const char*, TypeRecord*, CustomAttribute*) { return nullptr; }
Symbol* AddActRecCapturedSym(ProcBlock*, CapturedSymDef*) { return nullptr; }
void AttachAnonMethImpl(ProcBlock*) {}
