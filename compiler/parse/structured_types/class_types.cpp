// Class and object types: the type record a declaration makes or completes, its directives,
// ancestor and interface list, the member sections with their visibility words, and what is
// checked and finished once the body's END is reached.

#include "class_types.h"

#include "display_names.h"

#include "abstract_stubs.h"
#include "attributes.h"
#include "constant_sections.h"
#include "declaration_messages.h"
#include "declaration_types.h"
#include "diagnostics.h"
#include "directive_words.h"
#include "error_recovery.h"
#include "field_lists.h"
#include "hint_directives.h"
#include "lookup_services.h"
#include "managed_types.h"
#include "method_lists.h"
#include "name_hash.h"
#include "options.h"
#include "record_services.h"
#include "scanner.h"
#include "scanner_state.h"
#include "section_services.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "temporaries.h"
#include "token_snapshots.h"
#include "type_declarations.h"
#include "type_identifiers.h"
#include "type_insight.h"
#include "type_records.h"
#include "type_section_items.h"
#include "type_sections.h"
#include "unit.h"
#include "message_ids.h"

ClassTypeServices classTypeServices;

namespace {

enum : std::int32_t {
    kMsgObjectTypeRequired = ErrId(101),           // E2019
    kMsgInterfaceAlreadyImplemented = ErrId(290),  // E2208
    kMsgAbstractAndSealed = ErrId(465),            // E2383
    kMsgInheritFromFragment = ErrId(560),          // E2478
    kMsgCannotSealAbstract = ErrId(622),           // E2540
};

// Named warnings SYMBOL_DEPRECATED (x1000) and TYPEINFO_IMPLICITLY_ADDED (x1055).
constexpr int kWarnSymbolDeprecated = 0;
constexpr int kWarnTypeInfoAdded = 55;

// NATIVE_CPP_INTERFACES switch (featureFlags).
constexpr std::uint32_t kFeatureNativeCppInterfaces = 0x100;
constexpr std::uint8_t kAlignInfoExplicit = 0x10;
// The first virtual method slot of the root class, whose methods sit below the table's start: as
// many slots as the table has standard virtual methods for the target (fourteen on x64, eleven on
// x86; a slot further down would lie in the table's header).
static std::int16_t RootFirstSlot() { return StdType(kStdPointer)->size == 8 ? -14 : -11; }
// Internal-error number of a form that is neither class nor object type (tag "D").
constexpr int kDClassForm = 4405;

// The class-reference type of a generic class's table symbol carries a copy of the parameters.
Symbol* CopyTypeParams(const Symbol* list) {
    Symbol* head = nullptr;
    Symbol** tail = &head;
    for (const Symbol* p = list; p; p = p->next) {
        Symbol* c = CloneSymbol(p);
        c->next = nullptr;
        *tail = c;
        tail = &c->next;
    }
    return head;
}

// ABSTRACT or SEALED before the body, unless it names a field.
int ClassDirectiveHere() {
    if (token.code != tIdent || token.noKeywordScan) return 0;
    int code = GetCurrentDirective();
    if (code != kDirAbstract && code != kDirSealed) return 0;
    TokenCode next = PrefetchNextToken()->code;
    return next == tColon || next == tComma ? 0 : code;
}

bool IsVisibilityWord(int code) {
    switch (code) {
        case kDirPrivate:
        case kDirProtected:
        case kDirPublic:
        case kDirPublished:
        case kDirAutomated:
        case kDirStrict: return true;
        default: return false;
    }
}

// TObject of the System unit, or null while the System unit declares its root class.
TypeRecord* RootClass() {
    bool inSystem = compilingSystem || (systemUnit && symtabState.curUnit == systemUnit);
    if (!inSystem) return systemUnit ? ImportFromSystem(HashName("TObject"), "TObject")->type : nullptr;
    UnitRecord* unit = symtabState.curUnit;
    Symbol* s = unit ? SymLookupScope(unit->symTab, HashName("TObject"), "TObject") : nullptr;
    TypeRecord* t = s && s->kind == kSymType ? s->type : nullptr;
    return t && t->form == kFormClass && !(t->st.typeFlags & (kTypeOpen | kTypeIncomplete)) ? t : nullptr;
}

class ClassParser {
public:
    ClassParser(Symbol* typeSym, Symbol* alias, std::uint8_t form, int state, Symbol* typeParams)
        : sym_(typeSym), alias_(alias), form_(form), state_(state), typeParams_(typeParams) {}

    TypeRecord* Run() {
        std::uint8_t alignInfo = GetCurAlignInfo();
        if (classTypeServices.startAutomation) classTypeServices.startAutomation();
        if (decLevel > 0) Error(kMsgLocalClass);
        if (form_ != kFormClass && form_ != kFormObject) InternalError("D", kDClassForm);
        bool packed = packedNesting > 0;
        std::int32_t savedNesting = packedNesting;
        std::int32_t savedPacked = packedFlag;
        packedNesting = 0;
        packedFlag = packed ? 1 : 0;
        TypeRecord* t = Parse(alignInfo, packed);
        packedNesting = savedNesting;
        packedFlag = savedPacked;
        return t;
    }

private:
    TypeRecord* Parse(std::uint8_t alignInfo, bool packed) {
        TypeOf();
        Prepare(alignInfo, packed);
        std::int32_t line = scannerState.line;
        if (form_ == kFormClass && token.code == tSemicolon) {
            t_->st.typeFlags |= kTypeIncomplete;
            EnterTypeSectionItem(t_, sym_->name, line, kItemAggregate | kItemForwardClass);
            return t_;
        }
        if (state_ == 0 && !(t_->st.typeFlags & kTypeOpen)) {
            InvalidateTypeSectionItem(t_);
            Error(kMsgIdentRedeclared, sym_->name);
            t_ = MakeObjectType(sym_, form_);
            NewTypeParams();
            Prepare(alignInfo, packed);
        }
        EnterTypeSectionItem(t_, sym_->name, line, kItemAggregate);
        t_->st.typeFlags |= kTypeOpen;
        t_->size = StdType(kStdPointer)->size;
        t_->st.typeFlags &= static_cast<std::uint16_t>(~kTypeIncomplete);
        ++symtabState.genSymCount;

        Directives();
        sym_->type = t_;
        if (alias_) alias_->type = t_;
        TypeRecord* ancestor = AncestorAndInterfaces();
        Inherit(ancestor);
        TypeRecord* context = symtabState.contextType;
        t_->outerType = context;
        if (context) SetContainerType(sym_, context);
        // A generic type's constants record their values over its parameters before the
        // declaration ends: the record names the type.
        if (t_->gen.typeParams && !t_->typeSym) t_->typeSym = sym_;

        Body();
        if (state_ != 2) {
            if (classTypeServices.addHelperMethods) classTypeServices.addHelperMethods(t_);
        }
        t_->st.members = ReverseSymList(t_->st.members);
        SealedCheck();
        t_->st.typeFlags &= static_cast<std::uint16_t>(~kTypeOpen);
        if (form_ == kFormObject) t_->size = static_cast<std::int32_t>(t_->st.cls.instanceSize);
        symtabState.contextType = context;
        return t_;
    }

    // The record a declaration completes, continues or makes.
    void TypeOf() {
        TypeRecord* existing = sym_->type;
        bool same = existing && existing != errorType && existing->form == form_;
        if (state_ == 2 && same) {
            if (!SameTypeParams(existing->gen.typeParams, typeParams_)) Error(kMsgDeclarationDiffers, sym_->name);
            first_ = existing;
            firstFlags_ = existing->st.cls.classFlags;
            firstAncestor_ = GenericOfInstance(existing->st.ancestor);
            if (RecordFragmentExtendsInPlace()) {
                // New members go in front of the old ones, which are put back into adding order.
                existing->st.members = ReverseSymList(existing->st.members);
                endMark_ = existing->st.members;
                t_ = existing;
                return;
            }
            t_ = MakeObjectType(sym_, form_);
            t_->gen.typeParams = existing->gen.typeParams;
            TypeRecord* last = existing;
            while (last->st.nextFragment) last = last->st.nextFragment;
            last->st.nextFragment = t_;
            existing->st.typeFlags |= kTypeHasFragments;
            state_ = 1;
            return;
        }
        if (same) {
            if (!SameTypeParams(existing->gen.typeParams, typeParams_)) Error(kMsgDeclarationDiffers, sym_->name);
            t_ = existing;
            return;
        }
        t_ = MakeObjectType(sym_, form_);
        NewTypeParams();
    }

    void NewTypeParams() {
        if (!typeParams_) return;
        t_->gen.typeParams = typeParams_;
        Symbol* vmt = t_->st.cls.vmtSym;
        if (vmt && vmt->type) vmt->type->gen.typeParams = CopyTypeParams(typeParams_);
    }

    // The alignment the type was declared under, and whether it continues a fragment.
    void Prepare(std::uint8_t alignInfo, bool packed) {
        SetOrigAlignInfo(t_, alignInfo, packed);
        Alignment();
        if (state_ != 0) t_->st.typeFlags |= kTypeIsFragment;
    }

    // An [Align] attribute sets the alignment of the object type or of the class's
    // instances.
    void Alignment() {
        std::int32_t given = RecordAlignOfSymbol(sym_);
        if (given <= 0) return;
        std::uint8_t code = given <= 16 ? g_encodedAlignTable[given] : EncodeAlignCode_Func(given);
        if (form_ == kFormObject)
            t_->align = static_cast<std::uint8_t>((t_->align & 0xF0) | code);
        else
            t_->align = static_cast<std::uint8_t>((t_->align & 0x0F) | (code << 4));
        t_->st.alignInfo |= kAlignInfoExplicit;
    }

    bool Continuation() const { return first_ != nullptr; }

    // ABSTRACT and SEALED.
    void Directives() {
        const std::uint32_t both = std::uint32_t{kClassFlagAbstract} | std::uint32_t{kClassFlagSealed};
        bool any = false;
        while (int code = ClassDirectiveHere()) {
            std::uint32_t flag =
                code == kDirAbstract ? std::uint32_t{kClassFlagAbstract} : std::uint32_t{kClassFlagSealed};
            if (Continuation() && !(firstFlags_ & flag)) Error(kMsgDeclarationDiffers, sym_->name);
            t_->st.cls.classFlags |= flag;
            if ((t_->st.cls.classFlags & both) == both) Error(kMsgAbstractAndSealed);
            any = true;
            Scan();
        }
        if (Continuation() && !any && (firstFlags_ & both)) Error(kMsgDeclarationDiffers, sym_->name);
    }

    // The ancestor named in parentheses (with the interface list), or the
    // default one.
    TypeRecord* AncestorAndInterfaces() {
        TypeRecord* ancestor = nullptr;
        if (token.code == tLParen) {
            Scan();
            // An ancestor: classes, records and objects are offered.
            if (token.code == tTamblorPoint) TamblorType(2);
            ancestor = ReadAncestor();
            if (token.code == tComma) {
                Scan();
                if (!Continuation()) {
                    t_->st.ancestor = ancestor;
                    if (ancestor) t_->st.cls.instanceSize = GenericOfInstance(ancestor)->st.cls.instanceSize;
                } else if (GenericOfInstance(ancestor) != firstAncestor_) {
                    Error(kMsgDeclarationDiffers, sym_->name);
                }
                InContext([this] { ParseInterfaces(t_); });
                t_->st.cls.classFlags |= kClassFlagHasInterfaces;
            }
            if (token.code == tRParen)
                Scan();
            else
                Expected(tRParen);
        }
        if (!ancestor && form_ == kFormClass) {
            ancestor = RootClass();
            // The root class's virtual methods take the slots below the table's start.
            if (!ancestor) t_->st.virtualCount = RootFirstSlot();
        }
        return ancestor;
    }

    TypeRecord* ReadAncestor() {
        Symbol* ancestorSym = nullptr;
        TypeRecord* a = nullptr;
        InContext([&] { a = TypeIdentifierEx(&ancestorSym, kTypeIdIncompleteAllowed | TypeIdInsightFilter(2)); });
        if (!a || a == errorType) return nullptr;
        a = VerifyAncestorType(t_, a);
        if (!a) return nullptr;
        if (a->form != kFormInstantiated && ancestorSym && ancestorSym->type) a = ancestorSym->type;
        TypeRecord* g = GenericOfInstance(a);
        if (g == t_ || (g->st.typeFlags & kTypeOpen)) return nullptr;
        return a;
    }

    // Runs fn with the new type as the type context and its parameters in force.
    template <typename F>
    void InContext(F fn) {
        TypeRecord* savedContext = symtabState.contextType;
        Symbol* savedParams = symtabState.typeParams;
        symtabState.contextType = t_;
        if (t_->gen.typeParams) symtabState.typeParams = t_->gen.typeParams;
        fn();
        symtabState.contextType = savedContext;
        symtabState.typeParams = savedParams;
    }

    void Inherit(TypeRecord* ancestor) {
        TypeRecord* g = GenericOfInstance(ancestor);
        if (Continuation() && g != firstAncestor_) Error(kMsgDeclarationDiffers, sym_->name);
        if (g && (g->st.typeFlags & kTypeIsFragment)) Error(kMsgInheritFromFragment);
        if (g && (g->st.cls.classFlags & kClassFlagSealed)) Error(kMsgCannotExtendSealed, TypeSymbolName(g));
        if (state_ != 2) SetAncestor(t_, ancestor);
    }

    // The member sections up to END, with the type as the type context.
    void Body() {
        bool bodyless = token.code == tSemicolon;
        symtabState.contextType = t_;
        Symbol* savedParams = symtabState.typeParams;
        if (t_->gen.typeParams) symtabState.typeParams = t_->gen.typeParams;
        if (!bodyless) Sections();
        FlushSectionAttributes();
        RecordStubTypeInitializers(t_);
        symtabState.typeParams = savedParams;
        // A class may end at ";" after its heading; an object type always has its END.
        if (bodyless && form_ == kFormClass) return;
        if (token.code != tEnd) {
            Expected(tEnd);
            return;
        }
        Scan();
        Hints();
    }

    void Sections() {
        visibility_ = form_ == kFormClass && (t_->st.cls.classFlags & kClassFlagTypeInfo) ? kVisPublished : kVisPublic;
        for (;;) {
            auto size = static_cast<std::int32_t>(t_->st.cls.instanceSize);
            FieldList(t_, &size, form_ == kFormObject ? t_->st.ancestor : nullptr, visibility_, kSymField, 0);
            t_->st.cls.instanceSize = static_cast<std::uint32_t>(size);
            if (form_ == kFormObject) t_->size = size;
            MethodList(t_, visibility_);
            switch (token.code) {
                case tIdent:
                    if (IsVisibilityWord(GetCurrentDirective()))
                        Visibility();
                    else
                        // The field-list parser takes it in the next round.
                        Error(kMsgFieldAfterMethods);
                    break;
                case tVar: Scan(); break;
                case tConst:
                    Scan();
                    ConstSection(t_, visibility_);
                    break;
                case tType:
                    Scan();
                    TypeSection(t_, visibility_);
                    break;
                case tEnd:
                case tEndOfFile: return;
                default:
                    if (!Resynchronise()) return;
            }
        }
    }

    void Visibility() {
        switch (GetCurrentDirective()) {
            case kDirPrivate: visibility_ = kVisPrivate; break;
            case kDirProtected: visibility_ = kVisProtected; break;
            case kDirPublic: visibility_ = kVisPublic; break;
            case kDirStrict:
                Scan();
                if (token.code == tIdent && GetCurrentDirective() == kDirPrivate) {
                    visibility_ = kVisStrictPrivate;
                } else if (token.code == tIdent && GetCurrentDirective() == kDirProtected) {
                    visibility_ = kVisStrictProtected;
                } else {
                    Error(kMsgPrivateOrProtectedExpected);
                    return;
                }
                break;
            case kDirPublished:
                if (form_ != kFormClass) {
                    Error(kMsgSectionOnlyInClasses, "PUBLISHED");
                    break;
                }
                visibility_ = kVisPublished;
                if (!(t_->st.cls.classFlags & kClassFlagTypeInfo)) {
                    Warn(kWarnTypeInfoAdded, sym_->name);
                    t_->st.cls.classFlags |= kClassFlagTypeInfo;
                }
                break;
            case kDirAutomated:
                if (form_ != kFormClass) {
                    Error(kMsgSectionOnlyInClasses, "AUTOMATED");
                    break;
                }
                visibility_ = kVisAutomated;
                Warn(kWarnSymbolDeprecated, "AUTOMATED", "");
                break;
            default: break;
        }
        Scan();
    }

    // Any other token: reported and skipped to where a member or the END can be read again.
    bool Resynchronise() {
        Expected(tEnd);
        for (;;) {
            switch (token.code) {
                case tIdent:
                case tClass:
                case tConstructor:
                case tDestructor:
                case tFunction:
                case tProcedure:
                case tProperty:
                case tEnd: return true;
                case tEndOfFile: return false;
                default: Scan();
            }
        }
    }

    // Hint directives after END hold for the type and every member this declaration
    // added (those in front of the end mark of a continued fragment).
    void Hints() { ParseMemberHints(sym_, t_->st.members, endMark_); }

    // A sealed class must not be abstract.
    void SealedCheck() {
        if (form_ != kFormClass || !(t_->st.cls.classFlags & kClassFlagSealed)) return;
        std::int32_t count = AbstractMethodCount(t_, MissingAbstractImpl);
        if (count == 0 && !(t_->st.cls.classFlags & kClassFlagAbstract)) return;
        // Reported where the methods were: the reporter would take it for their repetition.
        if (count > 0) ClearMultipleMessageSupressionCache();
        Error(kMsgCannotSealAbstract, sym_->name);
    }

    Symbol* sym_;
    Symbol* alias_;
    std::uint8_t form_;
    int state_;
    Symbol* typeParams_;
    TypeRecord* t_ = nullptr;
    TypeRecord* first_ = nullptr;  // the first fragment of a continuation
    std::uint32_t firstFlags_ = 0;
    TypeRecord* firstAncestor_ = nullptr;
    Symbol* endMark_ = nullptr;
    std::uint8_t visibility_ = kVisPublic;
};

// A class or object type written in place (after E2058), from its word.
TypeRecord* InlineObjectType(Symbol* sym, std::uint8_t form) {
    Scan();  // CLASS or OBJECT
    return ParseObjectType(sym, nullptr, form, 0, nullptr);
}

}  // namespace

TypeRecord* ParseObjectType(Symbol* typeSym, Symbol* alias, std::uint8_t form, int fragmentState, Symbol* typeParams) {
    ClassParser parser(typeSym, alias, form, fragmentState, typeParams);
    return parser.Run();
}

TypeRecord* MakeObjectType(Symbol* typeSym, std::uint8_t form) {
    TypeRecord* t;
    if (form == kFormClass) {
        t = NewInstanceType(typeSym);
        if (compOptions.featureFlags & kFeatureNativeCppInterfaces)
            t->st.cls.classFlags |= kClassFlagNativeCppInterfaces;
    } else if (form == kFormObject) {
        t = NewObjectType(typeSym);
    } else {
        InternalError("D", kDClassForm);
    }
    t->st.typeFlags |= kTypeOpen;
    return t;
}

TypeRecord* VerifyAncestorType(TypeRecord* type, TypeRecord* ancestor) {
    TypeRecord* g = GenericOfInstance(ancestor);
    if (!g || g == errorType) return nullptr;
    if (g->form != type->form) {
        Error(type->form == kFormClass ? std::int32_t{kMsgClassTypeRequired} : std::int32_t{kMsgObjectTypeRequired});
        return nullptr;
    }
    if (g->st.typeFlags & (kTypeIncomplete | kTypeOpen)) {
        Error(kMsgTypeIncomplete, TypeSymbolName(g));
        return nullptr;
    }
    return ancestor;
}

int IsSpecialClassName(TypeRecord*) { return 0; }

void SetAncestor(TypeRecord* type, TypeRecord* ancestor) {
    type->st.ancestor = ancestor;
    TypeRecord* a = GenericOfInstance(ancestor);
    if (!a) return;
    // An explicit instance alignment of the class stays when it is the larger one.
    std::uint8_t instanceCode = a->align & 0xF0;
    if ((type->st.alignInfo & kAlignInfoExplicit) && (type->align & 0xF0) > instanceCode)
        instanceCode = type->align & 0xF0;
    type->align = static_cast<std::uint8_t>((a->align & 0x0F) | instanceCode);
    type->size = a->size;
    if (type->st.cls.instanceSize == 0) type->st.cls.instanceSize = a->st.cls.instanceSize;
    type->st.virtualCount = a->st.virtualCount;
    type->st.cls.nextDynamic = a->st.cls.nextDynamic;
    type->st.cls.vmtOffset = a->st.cls.vmtOffset;
    // The class's own directives and switches stay; the rest is inherited.
    type->st.cls.classFlags |= a->st.cls.classFlags & ~(kClassFlagAbstract | kClassFlagVmtEmitted);
    if (classTypeServices.inheritDispIds) classTypeServices.inheritDispIds(a);
    if (static_cast<std::int32_t>(compOptions.rttiDefaults) >= 0) type->st.rttiVisibility = a->st.rttiVisibility;
}

void ParseInterfaces(TypeRecord* classType) {
    bool isClass = classType->form == kFormClass;
    TypeRecord* last = nullptr;
    auto roundInstance = [&](TypeRecord* intf) {
        std::int32_t alignment = 1 << (intf->align & 0x0F);
        std::int32_t limit = AlignLimitOfInfo(classType->st.alignInfo);
        if (limit < alignment) alignment = limit;
        auto a = static_cast<std::uint32_t>(alignment);
        classType->st.cls.instanceSize = (classType->st.cls.instanceSize + a - 1) & ~(a - 1);
    };
    for (;;) {
        Symbol* named = nullptr;
        // Interfaces are offered in the list.
        if (token.code == tTamblorPoint) TamblorType(4);
        TypeRecord* it = TypeIdentifierEx(&named, kTypeIdIncompleteAllowed | TypeIdInsightFilter(4));
        TypeRecord* g = GenericOfInstance(it);
        if (it == errorType || !g) {
            // Reported where the name was read.
        } else if (g->form != kFormInterface || (g->st.intf.intfFlags & kIntfDispinterface)) {
            Error(kMsgInterfaceRequired);
        } else {
            bool listed = false;
            for (InterfaceEntry* e = classType->st.interfaces; e && !listed; e = e->next)
                listed = e->interfaceType == it;
            if (listed) {
                Error(kMsgInterfaceAlreadyImplemented, TypeSymbolName(g), TypeSymbolName(classType));
            } else if (g->st.typeFlags & kTypeIncomplete) {
                Error(kMsgTypeIncomplete, TypeSymbolName(g));
            } else {
                if (isClass) roundInstance(g);
                InterfaceEntry* e = NewInterface(it);
                e->namedAs = named;
                e->next = classType->st.interfaces;
                classType->st.interfaces = e;
                last = g;
            }
        }
        if (token.code == tComma) {
            Scan();
            continue;
        }
        if (token.code == tRParen) break;
        if (!(Skip(tRParen, cComma | cRParen | cSemicolon | cDeclStart) & cComma)) break;
        Scan();
    }
    if (isClass && last) roundInstance(last);
}

void InstallClassTypeParsers() {
    sectionServices.objectType = ParseObjectType;
    sectionServices.genAbstractStubs = GenAbstractStubs;
    structuredTypeParsers.object = InlineObjectType;
}
