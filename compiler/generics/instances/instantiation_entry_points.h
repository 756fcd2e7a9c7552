#pragma once
// The entry points through which the compiler obtains the concrete type of a generic instance, or
// the member of a generic seen inside its own body: they decide when instantiation may happen
// (inside a compilation, never for the current unit's instance while its type section is still
// declared), make another unit's instance again for the current unit, and run the instantiation
// under an error trap that leaves the instantiation stack as it was.

struct Symbol;
struct TypeRecord;

// The concrete type, instantiating when allowed and needed; used inside instantiation.
TypeRecord* InstantiateGenericTypeCore(TypeRecord* instance);
// The same under an error trap of its own: a fatal error or a user break restores the head of the
// instantiation stack and goes on to the enclosing trap.
TypeRecord* InstantiateGenericType(TypeRecord* instance);
// The type an expression over the instance works with: its instantiated type, made now when it has
// none and no type section is being declared; else the instance.
TypeRecord* InstantiateForExpression(TypeRecord* instance);
// At the end of a type section, when its types are complete: the current unit's instance for a
// possibly foreign one, raised to the state asked and instantiated.
TypeRecord* InstantiateAtSectionEnd(TypeRecord* instance, int state);
// A pending instance flushed once the types of its section are complete (at the section's end,
// or before pending code is generated): instantiated as at the section's end, so that the
// instances it needs in turn, such as a generic interface it implements, are made too.
TypeRecord* InstantiatePendingInstance(TypeRecord* instance);
// The concrete type of an instance that must be instantiated already (internal error otherwise).
TypeRecord* GetInstantiatedType(TypeRecord* instance);
// Instantiates every closed instance reachable from a type of the current unit.
void MakeSureInstantiatedType(TypeRecord* type);
// The generic applied to its own type parameters: instantiated with now, else its concrete type so
// far (or null); null for a type without parameters.
TypeRecord* SelfInstantiateGenericType(TypeRecord* generic, int now);
// The member of the self-instance of a generic type that stands where member stands in the
// generic; member itself when there is none.
Symbol* GetInstantiatedMember(TypeRecord* generic, Symbol* member, int now);

// Installs the entry points in the hooks of the symbol tables, the type-section code, the
// designators and the instantiation of types.
void InstallInstantiationEntryPoints();

// Internal-error numbers (tag "G").
enum : int {
    kGNoConcreteOutsideCompile = 2490,
    kGForeignInstanceInTypeSection = 2491,
    kGNotInstantiated = 2492,
};
