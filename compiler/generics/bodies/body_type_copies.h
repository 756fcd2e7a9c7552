#pragma once
// What every copy of a recorded body's types shares, whether the body is recalled in its own unit or
// decoded in another: which symbols make up a routine type's parameter list, how an open array
// names its hidden high bound, and the rebuilt member list of a copied structured type.

#include <cstdint>

struct CloneTypeContext;
struct Symbol;
struct TypeRecord;

// Flag bits of a parameter's use in the routine it came from; a copy starts without them.
constexpr std::uint8_t kBodyParamUseFlags = 0x38;

bool BodyOrdinalForm(std::uint8_t form);
// A value, var or constant parameter or the result: an entry of a routine type's parameter list.
bool BodyProcListEntry(const Symbol* s);
// An open array or open string whose index type is named by the hidden high-bound parameter.
bool BodyHighBoundIndex(const TypeRecord* t);
// The copy's own fields and methods (the source type's, each cloned with its attributes through
// attrCtx, its type put in its place by copyType), chained in order and entered in the copy's name
// buckets in list order.
void BodyRebuildMembers(CloneTypeContext* attrCtx, TypeRecord* copy, const TypeRecord* type,
                        void (*copyType)(void*, TypeRecord** slot), void* data);
