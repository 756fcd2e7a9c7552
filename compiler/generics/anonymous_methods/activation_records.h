#pragma once
// Activation records: the class a routine block gets when anonymous methods below it capture its
// variables or value parameters, or when anonymous methods are written directly in it. It derives
// from TInterfacedObject, holds the captured symbols as fields, implements the interfaces of the
// block's anonymous children (their bodies become its methods) and links to the enclosing block's
// record; the block creates it on entry in "$frame" and keeps it alive through "$life".

#include <cstdint>

#include "anonymous_method_names.h"
#include "method_ref_interfaces.h"

struct CapturedSymDef;
struct CloneTypeContext;
struct CustomAttribute;
struct InterfaceEntry;
struct Node;
struct ProcBlock;
struct Symbol;
struct TypeRecord;
struct TypeReplaceRec;

// Slot marker of activation-record fields and implementing methods.
inline constexpr std::int16_t kActRecSlotMarker = static_cast<std::int16_t>(0xFFF1);
// Class flag of an activation record.
inline constexpr std::uint32_t kClassFlagActRec = 0x10;

// The replace callbacks of a clone context over a plain map.
TypeRecord* SimpleTypeReplace(CloneTypeContext* ctx, TypeRecord* type);
TypeReplaceRec* SimpleFindReplaceTypeRec(CloneTypeContext* ctx, TypeRecord* type);
// The type cloned under the list (the type itself for an empty list).
TypeRecord* CloneTypeWithTrl(TypeRecord* type, TypeReplaceRec* list);

// Builds the block's activation-record class inside a type section of its own.
void CreateActivationRecord(ProcBlock* block);
// Adds the anonymous method's interface and its implementing method to the class; the
// implemented-interface entry.
InterfaceEntry* AddAnonMethIntfToActRec(TypeRecord* actRec, ProcBlock* anon);
// Appends a field to the block's activation record at the next offset its alignment allows.
Symbol* AddActRecField(ProcBlock* block, std::uint8_t hash, const char* name, TypeRecord* type, CustomAttribute* attrs);
// The field of a captured symbol, made on the first call.
Symbol* AddActRecCapturedSym(ProcBlock* block, CapturedSymDef* def);
// Turns the anonymous block into the body of its implementing method.
void AttachAnonMethImpl(ProcBlock* anon);

// A local of the block's saved scope; a null name makes an unnamed temporary "$".
Symbol* AddLocal(ProcBlock* block, const char* name, std::uint8_t kind, TypeRecord* type);
// An assignment statement carrying the line.
Node* AssignStmt(Node* target, Node* value, std::int32_t line);
// The access to a field of an activation record through object.
Node* ActRecIndir(Node* object, Symbol* field);
Node* ActRecIndirEx(TypeRecord* fieldType, Node* object, Symbol* field);
// Creates "$frame" and "$life" and puts the entry code in front of the block's body.
void InstantiateActivationRecord(ProcBlock* block);
// The type instantiated over the root's type arguments in a generic root; else the type.
TypeRecord* InstantiateIfGenericInProcBlock(TypeRecord* type);

// What the entry code needs of code emission and the browse information. Each may be null: then
// nothing is recorded.
struct ActRecEmissionHooks {
    // A link symbol for a local of the main block, which lives in global data.
    void (*genLinkSym)(Symbol* variable);
    // Clears the symbol's entries of the reference tables.
    void (*removeDefEntry)(Symbol* sym, std::int32_t index);
    // Debug scope records owned by oldSym name newSym instead.
    void (*rewriteScopeSymbol)(Symbol* oldSym, Symbol* newSym);
};
extern ActRecEmissionHooks actRecEmissionHooks;

// Internal-error numbers (tag "D").
enum : int {
    kDActRecNamedFinalizedArray = 4640,
    kDActRecMissingField = 4651,
    kDActRecParentLevel = 4652,
    kDActRecCapturedKind = 4653,
};
