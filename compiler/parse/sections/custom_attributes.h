#pragma once
// Custom attributes in square brackets before declarations: parsed into a pending list of the
// current scope, attached to the first declared symbol each applies to, the compiler's own
// meaning of Weak, Unsafe, Ref, Volatile and Align, and the report of attributes left over.

#include <cstdint>

struct CustomAttribute;
struct Symbol;

// Target codes of the optional "target:" prefix.
enum : std::uint8_t {
    kAttrTargetAny = 0,
    kAttrTargetAssembly = 1,
    kAttrTargetClass = 2,
    kAttrTargetConstructor = 3,
    kAttrTargetDelegate = 4,
    kAttrTargetEnum = 5,
    kAttrTargetEvent = 6,
    kAttrTargetField = 7,
    kAttrTargetInterface = 8,
    kAttrTargetMethod = 9,
    kAttrTargetUnit = 10,
    kAttrTargetParameter = 11,
    kAttrTargetProperty = 12,
    kAttrTargetReturn = 13,
    kAttrTargetRecord = 14,
    kAttrTargetGenericParameter = 15,
};

// Standard-name indexes of the attribute classes the compiler knows.
enum : int {
    kStdNameTCustomAttribute = 29,
    kStdNameTRttiType = 32,
    kStdNameWeakAttribute = 33,
    kStdNameUnsafeAttribute = 34,
    kStdNameRefAttribute = 35,
    kStdNameVolatileAttribute = 36,
    kStdNameAlignAttribute = 37,
};

// Internal-error number (tag "D") of a target code outside the table.
enum : int { kDUnknownAttributeTarget = 4461 };

// Where the first bracket group before an interface body puts a GUID.
struct GuidReceiver {
    std::int32_t line;
    std::uint8_t guid[16];
};

// At "[": every bracket group that follows. 1 when the first group was taken as a GUID.
int ParseCustomAttributes(GuidReceiver* guid);
// Attaches the pending attributes that apply to sym: copies (consume 0) or moves them (consume
// 1). functionFlags, when given, is the routine flag word of a heading being declared.
void ApplyPendingAttributesEx(Symbol* sym, int consume, std::uint32_t* functionFlags);
// Reports what is still pending (unless an error came first) and empties the list.
void FlushAttributes();
void PurgePendingAttributes();
CustomAttribute* PushCustomAttributes();
void PopCustomAttributes(CustomAttribute* list);
CustomAttribute* PendingAttributes();

// Checks of a finished declaration: Align values, Weak and Unsafe placement.
void VerifyAttributes(Symbol* sym);
void AttachAttributeUsageAttribute();

CustomAttribute* GetAttributeOfDeclSym(Symbol* sym);
CustomAttribute* FindAttributeInSystem(CustomAttribute* list, int stdName);
int IsAttributePresent(Symbol* sym, int stdName, std::uint8_t target);
int HasRefAttribute(Symbol* sym);
int GetAlignAttributeValue(Symbol* sym);
int ValidateAlignAttributeValue(Symbol* sym);
CustomAttribute* FindAttributeNamedEx(Symbol* sym, std::uint8_t hash, const char* name, Symbol** classSym);

// Fills the attribute hooks of declaration blocks and sections with this parser (both start out
// with them).
struct BlockServices;
struct SectionServices;
void InstallAttributeHooks(BlockServices* services);
void InstallAttributeHooks(SectionServices* services);
