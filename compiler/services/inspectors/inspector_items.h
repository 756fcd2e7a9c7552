// The items of a bound inspector: its members (or a frame's local variables), methods, properties
// and ancestor classes, counted, fetched and printed into the inspector's item buffers; the
// expression text of an item, for sub-inspectors and property reads; and changes to items.
#pragma once

#include <cstdint>

#include "evaluator_client.h"

struct ExprValue;
struct InspectorBlock;
struct Symbol;
struct TypeRecord;

// The item classes, as the value's item walkers select them.
enum : std::int32_t {
    kItemMembers = 3,
    kItemMethods = 4,
    kItemProperties = 8,
    kItemTarget = 15,  // what a pointer points at
    kItemAncestors = 16,
};

// Internal errors of the inspector items (tag "IN").
enum : int {
    kInIndexForm = 862,
    kInProcedureItem = 964,
    kInItemForm = 977,
    kInCountClass = 1236,
    kInPrintFlags = 1907,
    kInMemberProperty = 1931,
    kInMethodProperty = 1966,
    kInPropertyMissing = 1983,
    kInPrintClass = 2109,
};

// The number of items of a class of a bound inspector, its kind computed first; -151 when the
// inspector cannot count them (not classified, or a failed count). Sets the inspector's error.
std::int32_t InspectorCountItems(InspectorBlock* insp, std::int32_t itemClass);
// Whether n is an index of the class: not negative and below the count, or any when it is 0.
bool InspectorIndexAccepted(InspectorBlock* insp, std::int32_t n, std::int32_t itemClass);
// The value whose items are walked: a pointer's target (unless untyped or an array), else the
// inspector's own value; scratch holds a target.
ExprValue* InspectorItemOwner(InspectorBlock* insp, ExprValue* scratch, bool* dereferenced);
// Item n of a class into item; the inspector's error (1 for a refused request).
std::uint8_t InspectorGetItemN(InspectorBlock* insp, std::int32_t n, ExprValue* item, std::int32_t itemClass);
// Whether items of the type can be inspected in a window of their own (forms 1 to 22).
bool InspectableType(TypeRecord* type);

// The expression of item n of a class into buffer 0 (for a local-variables inspector its n-th
// local); symbol receives the item's symbol or null, type its type.
void InspectorMakeExpression(InspectorBlock* insp, std::int32_t n, std::int32_t itemClass, Symbol** symbol,
                             TypeRecord** type);
// The expression a sub-inspector of member n is bound to, in buffer 0: "0" for a member that
// cannot be inspected.
const char* InspectorSubExpression(InspectorBlock* insp, std::int32_t n);

// Evaluates text as a watch in the inspector's frame (found again first when one is recorded),
// its result text (at most 4096 bytes) into result, which may hold the text: 0, 2 (a failed
// evaluation) or 3 (the frame is gone). canModify receives whether the value can be assigned.
std::uint8_t InspectorEvaluateInFrame(InspectorBlock* insp, const char* text, char* result, std::int32_t* canModify,
                                      dbeval32::ADDRESS* addr);
// Local variable n of a local-variables inspector evaluated in its frame, its texts in buffers 1
// to 3: 0, 2 (no such local or a failed evaluation) or 3 (the frame is gone).
std::uint8_t InspectorEvaluateLocal(InspectorBlock* insp, std::int32_t n, char** name, char** type, char** value,
                                    dbeval32::ADDRESS* addr, std::uint32_t* flags);

// Assigns text's value to item n of a class (the inspector's own value when the class has no
// items); the inspector's error. Every change leaves the inspector blank.
std::uint8_t InspectorModify(InspectorBlock* insp, std::int32_t n, const char* text, std::int32_t itemClass);
// Assigns text's value to local variable n through the evaluator's Modify.
std::uint8_t InspectorModifyLocal(InspectorBlock* insp, std::int32_t n, const char* text);

// ---- engine entries ------------------------------------------------------------------------

int InspectorGetNofField(void* insp);
int InspectorGetNofMethod(void* insp);
int InspectorGetNofProperty(void* insp);
int InspectorGetBaseCount(void* insp);
int InspectorGetItem(void* insp, unsigned index, char** name, char** type, char** value, dbeval32::ADDRESS* addr,
                     unsigned* flags);
int InspectorGetMethod(void* insp, unsigned index, char** name, char** type, char** value, dbeval32::ADDRESS* addr,
                       unsigned* flags);
int InspectorGetProperty(void* insp, unsigned index, char** name, char** type, char** value, unsigned* flags);
int InspectorGetBaseInfo(void* insp, unsigned index, char** name, unsigned* memberStart, unsigned* memberCount,
                         unsigned* methodStart, unsigned* methodCount, unsigned* propertyStart,
                         unsigned* propertyCount);
int InspectorSubInspect(void* parent, unsigned index, void* child);
int InspectorModifyItem(void* insp, unsigned index, char* value);
int InspectorModifyProperty(void* insp, unsigned index, char* value);
