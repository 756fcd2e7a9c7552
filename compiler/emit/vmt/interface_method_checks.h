#pragma once
// Whether a class (or helper, or object) that lists interfaces implements every method of each
// interface and of the interfaces those inherit from: a method of the class found under the
// interface method's name or the name its resolution clause gives, with a matching parameter
// list; one of the type an implements property delivers; or one found through an ancestor's own
// interface entries. Missing ones are reported when the class declaration is finished.

struct InterfaceEntry;
struct Symbol;
struct TypeRecord;
struct TypeReplaceRec;
using TypeReplaceList = TypeReplaceRec;

// What a lookup saw: the name a resolution clause gave, the symbol found under the looked-up
// name, the implements property it was found through.
struct ImplMethodInfo {
    const char* resolutionName;
    Symbol* candidate;
    Symbol* property;
};

// Fills the delegate type of every entry from its implements property.
void ConsolidateImplementsPropType(TypeRecord* type);
void VerifyInterfaceMethods(TypeRecord* type);
void VerifyInterfaceMethodImpl(InterfaceEntry* entry, TypeRecord* type);
Symbol* FindImplMethod(TypeRecord* type, InterfaceEntry* entry, Symbol* method, TypeReplaceList* list,
                       ImplMethodInfo* info);
void ShowImplMethodError(TypeRecord* type, InterfaceEntry* entry, TypeRecord* interfaceType, Symbol* method,
                         const ImplMethodInfo& info);
