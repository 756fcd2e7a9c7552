#pragma once
// Forwarding stubs that a class declared after a class helper of its ancestor receives: the
// helper's methods and properties copied into the class as methods of its own whose bodies call
// the helper's, so that the class can override them, and the helper's hidden interface added to
// the class's interface list.

#include <cstdint>

struct GenFwdPayload;
struct Node;
struct PropDesc;
struct Symbol;
struct TypeRecord;
struct TypeReplaceRec;
using TypeReplaceList = TypeReplaceRec;

// Kind of the deferred-generation entry of a stub.
constexpr std::int32_t kGenFwdHelperStub = 18;
// Bit of a stub's generation entry: a function's value is dropped instead of becoming Result.
constexpr std::int32_t kHelperStubDropResult = 0x1;

// Copies the methods and properties of the helper in force for the new class's ancestor, and of
// that helper's ancestor helpers, into the class.
void AddHelperMethods(TypeRecord* classType);

// Answers of CanAddHelperMethod.
enum : int {
    kHelperMethodNotCopied = 0,
    kHelperMethodAddStub = 1,
    kHelperMethodAlreadyVirtual = 2,
};
// Whether the helper method is copied into the class. With kHelperMethodAlreadyVirtual the
// class's own virtual method of that signature comes back through existing (when given).
int CanAddHelperMethod(TypeRecord* classType, TypeReplaceList** replaceList, Symbol* helperMethod, Symbol** existing);
// Enters the stub of the helper method in the class and registers its body for generation.
Symbol* AddHelperMethodToClass(TypeRecord* classType, TypeReplaceList** replaceList, Symbol* helperMethod);

// The body of a stub: one call of the helper method with the stub's parameters passed on.
Node* GenHelperMethodStubBody(GenFwdPayload* entry);
// The argument list passing on the value parameters (as they are) and var parameters (by
// address) from first to the end of the parameter list.
Node* ForwardArgs(Symbol* first);

// 1 when every accessor the helper property names can be added to the class; marks the
// accessors so that they are not also copied as methods.
int CanAddHelperProperty(TypeRecord* classType, TypeReplaceList** replaceList, Symbol* helperProperty);
// Enters the property in the class with accessors of the class's own.
PropDesc* AddHelperPropertyToClass(TypeRecord* classType, TypeReplaceList** replaceList, Symbol* helperProperty);
// Fills the accessor place (0 read, 1 write, 2 stored, or one of the two further places) of the
// class's new property with the class's counterpart of the helper's accessor method.
PropDesc* AddHelperAccessor(TypeRecord* classType, Symbol* property, int place, TypeReplaceList** replaceList,
                            Symbol* helperAccessor);

// Installs AddHelperMethods as the class parser's copier of helper methods.
void InstallHelperStubs();

// Internal-error number (tag "D"): a stub accessor moved in front of a property that is not the
// class's latest member.
enum : int { kDHelperAccessorOrder = 4622 };
