// The entry code of a block with an activation record and the accesses to its fields.

#include "activation_records.h"

Symbol* AddLocal(ProcBlock*, const char*, std::uint8_t, TypeRecord*) { return nullptr; }
Node* AssignStmt(Node*, Node*, std::int32_t) { return nullptr; }
Node* ActRecIndir(Node*, Symbol*) { return nullptr; }
Node* ActRecIndirEx(TypeRecord*, Node*, Symbol*) { return nullptr; }
void InstantiateActivationRecord(ProcBlock*) {}
TypeRecord* InstantiateIfGenericInProcBlock(TypeRecord* type) { return type; }
