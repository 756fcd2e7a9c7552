// Member lists: each round reads one member (method, constructor, destructor, property, class
// member, class constructor or destructor, class operator or class variables), makes its symbol
// and routine type, takes its directives in their fixed order, finds the ancestor method an
// override replaces, assigns its slot and enters it in the type.

#include "method_lists.h"

#include "generic_parameters_in_force.h"

#include <cstring>
#include <string>

#include "attributes.h"
#include "block_services.h"
#include "custom_attributes.h"
#include "declaration_blocks.h"
#include "declaration_messages.h"
#include "diagnostics.h"
#include "directive_words.h"
#include "display_names.h"
#include "error_recovery.h"
#include "external_routines.h"
#include "field_lists.h"
#include "formal_parameters.h"
#include "forward_lists.h"
#include "hint_directives.h"
#include "memory.h"
#include "string_buffers.h"
#include "type_replace_lists.h"
#include "type_replace_application.h"
#include "members.h"
#include "name_hash.h"
#include "options.h"
#include "overload_sets.h"
#include "record_services.h"
#include "routine_declarations.h"
#include "routine_directives.h"
#include "routine_flags.h"
#include "scanner.h"
#include "scanner_state.h"
#include "self_and_result.h"
#include "symbol.h"
#include "symbol_table.h"
#include "token_snapshots.h"
#include "type_records.h"
#include "unit.h"
#include "method_binding_kinds.h"
#include "message_ids.h"

// Parses the members of a structured type one after another and enters them in it. MethodList runs
// a fresh MemberRound per member until a round returns false: Run recognises the introducing word,
// Named or Operator settles the name, and Declare makes the symbol. Heading then builds the
// routine type, and Directives takes the directives in a fixed order, since binding decides the
// ancestor lookup, the lookup decides the slot, and ABSTRACT needs the implementation symbol that
// Enter makes. Properties, method resolution and automation go through the optional hooks of
// methodListServices.
MethodListServices methodListServices;

namespace {

constexpr std::int32_t kMsgHidesVirtual = 10;                   // x1010, named warning HIDDEN_VIRTUAL
constexpr std::int32_t kMsgDiffers = ErrId(119);                // E2037
constexpr std::int32_t kMsgVirtualConstructor = ErrId(144);     // E2062
constexpr std::int32_t kMsgClassMemberExpected = ErrId(205);    // E2123
constexpr std::int32_t kMsgNotFoundInBase = ErrId(219);         // E2137
constexpr std::int32_t kMsgMessageParams = ErrId(220);          // E2138
constexpr std::int32_t kMsgMessageIndex = ErrId(221);           // E2139
constexpr std::int32_t kMsgDuplicateMessage = ErrId(222);       // E2140
constexpr std::int32_t kMsgAbstractNotVirtual = ErrId(249);     // E2167
constexpr std::int32_t kMsgOverrideStatic = ErrId(252);         // E2170
constexpr std::int32_t kMsgAutomatedCtorDtor = ErrId(259);      // E2177
constexpr std::int32_t kMsgOverrideDispId = ErrId(267);         // E2185
constexpr std::int32_t kMsgCtorDtorConvention = ErrId(318);     // E2236
constexpr std::int32_t kMsgLowerVisibility = ErrId(351);        // x2269
constexpr std::int32_t kMsgHelperDestructor = ErrId(377);       // E2295
constexpr std::int32_t kMsgFinalNotVirtual = ErrId(433);        // E2351
constexpr std::int32_t kMsgOverrideFinal = ErrId(434);          // E2352
constexpr std::int32_t kMsgMultipleClassInit = ErrId(441);      // E2359
constexpr std::int32_t kMsgClassInitParams = ErrId(442);        // E2360
constexpr std::int32_t kMsgOverrideCase = ErrId(447);           // H2365
constexpr std::int32_t kMsgAbstractFinal = ErrId(453);          // E2371
constexpr std::int32_t kMsgStaticNotVirtual = ErrId(458);       // E2376
constexpr std::int32_t kMsgRecordVirtual = ErrId(461);          // E2379
constexpr std::int32_t kMsgAbstractSealed = ErrId(465);         // E2383
constexpr std::int32_t kMsgParameterlessCtor = ErrId(476);      // E2394
constexpr std::int32_t kMsgRecordClassStatic = ErrId(480);      // E2398
constexpr std::int32_t kMsgInlineVirtual = ErrId(507);          // E2425
constexpr std::int32_t kMsgRecordDestructor = ErrId(547);       // E2465
constexpr std::int32_t kMsgPossiblyParameterless = ErrId(553);  // E2471
constexpr std::int32_t kMsgMethodTypeParams = ErrId(610);       // E2528
constexpr std::int32_t kMsgOperatorTypeParams = ErrId(611);     // E2529
constexpr std::int32_t kMsgVirtualTypeParams = ErrId(615);      // E2533
constexpr std::int32_t kMsgClassCtorBinding = ErrId(616);       // E2534
constexpr std::int32_t kMsgRecordHelperVirtual = ErrId(680);    // E2598

// The flag word of class variable and class thread variable members and their storage: bit 0x02
// makes the type initialisers finalise a managed one.
constexpr std::uint8_t kClassVarFlags = 0x02;

// The binding byte of a method symbol.

constexpr std::int16_t kNoSlot = -15;
constexpr std::int32_t kHighestMessage = 0xBFFF;

// A helper counts as a record helper when the type it extends is anything but a class, looked up
// through the generic if that type is an instance. A helper whose extended type is unknown does
// not count.
bool IsRecordHelper(const TypeRecord* t) {
    if (t->form != kFormHelper) return false;
    TypeRecord* ext = GenericOfInstance(t->st.cls.extendedType);
    return ext && ext->form != kFormClass;
}
bool IsRecordLike(const TypeRecord* t) { return t->form == kFormRecord || IsRecordHelper(t); }

// A directive word at the current token, unless it is a field of that name (a ":" or "," follows).
int DirectiveHere() {
    int code = 0;
    // LIBRARY and INLINE arrive as tokens of their own, while the other directives are identifiers
    // that GetCurrentDirective looks up.
    if (token.code == tLibrary)
        code = kDirLibrary;
    else if (token.code == tInline)
        code = kDirInline;
    else if (token.code == tIdent && !token.noKeywordScan)
        code = GetCurrentDirective();
    if (code == 0) return 0;
    // Looks one token ahead without consuming it: in "Static: Integer" the word is a field name
    // and 0 is returned.
    TokenCode next = PrefetchNextToken()->code;
    return next == tColon || next == tComma ? 0 : code;
}

void Semicolon() {
    if (token.code == tSemicolon)
        Scan();
    else
        Expected(tSemicolon);
}

// The declared name without the "@" of a class constructor or destructor.
std::string PlainName(const char* name) {
    std::string s = name;
    if (!s.empty() && s.back() == '@') s.pop_back();
    return s;
}

// The first parameter after Self, and how many visible ones there are.
Symbol* FirstDeclaredParam(TypeRecord* rt, int* count) {
    // Relies on Self being the head of the list whenever the flag says it is there.
    Symbol* p = rt->proc.params;
    if (p && (rt->proc.routineFlags & kProcFlagHasSelf)) p = p->next;
    Symbol* first = nullptr;
    *count = 0;
    for (; p && p->kind >= kSymValParam && p->kind <= kSymVarParam; p = p->next) {
        // Names that start with a character up to "@" (64) are hidden parameters, such as the "."
        // made by AddHiddenCtorDtorParam. They are passed over and not counted.
        if (static_cast<unsigned char>(p->name[0]) <= 64) continue;
        if (!first) first = p;
        ++*count;
    }
    return first;
}

// The class constructor (which: constructor flag) or destructor a type already declares.
Symbol* ClassInitializerOf(TypeRecord* type, std::uint32_t which, Symbol* except) {
    for (Symbol* m = type->st.members; m; m = m->next) {
        if (m == except || m->kind != kSymMethod || !m->type || m->type->form != kFormProcedure) continue;
        std::uint32_t rf = m->type->proc.routineFlags;
        // Both flags are required, so an ordinary constructor of the type is not taken for its
        // class constructor.
        if ((rf & which) && (rf & kProcFlagClassMethod)) return m;
    }
    return nullptr;
}

// Removes Self from a routine type and counts its parameters again.
void DropSelf(TypeRecord* rt) {
    // Unlinks the head of the list, so it must not run on a routine without Self; the flag guards
    // that and makes a second call harmless. The parameter counts are left to the caller, as
    // MakeStatic does with CountParameters.
    if (!(rt->proc.routineFlags & kProcFlagHasSelf)) return;
    if (rt->proc.params) rt->proc.params = rt->proc.params->next;
    rt->proc.routineFlags &= ~kProcFlagHasSelf;
}

// One member: its heading, directives and entry.
class MemberRound {
public:
    MemberRound(TypeRecord* type, std::uint8_t visibility) : type_(type), visibility_(visibility) {}

    // false when the list ends here.
    bool Run() {
        flags_ = kProcFlagMethod;
        if (visibility_ == kVisAutomated) flags_ |= kProcFlagAutomated;
        if (type_->form == kFormHelper) flags_ |= kProcFlagInHelper;
        // Attributes precede the member, whose symbol does not exist yet; they stay pending until
        // ApplyAttributes collects them.
        if (token.code == tLBracket) ParsePendingAttributes();
        if (token.code == tClass) {
            Scan();
            switch (token.code) {
                case tConstructor:
                case tDestructor:
                    // A class constructor or destructor keeps the kind of a plain method and is
                    // told apart by its flags, so tests on kSymConstructor and kSymDestructor do
                    // not see it.
                    flags_ |= kProcFlagClassMethod |
                              (token.code == tConstructor ? kProcFlagConstructor : kProcFlagDestructor);
                    kind_ = kSymMethod;
                    selfWanted_ = false;
                    classInit_ = true;
                    Scan();
                    return Named();
                case tFunction:
                case tProcedure:
                case tProperty: flags_ |= kProcFlagClassMethod; break;
                case tVar:
                case tThreadVar: {
                    // The kind is chosen before Scan replaces the token.
                    std::uint8_t kind = token.code == tVar ? kSymClassVar : kSymThreadVar;
                    Scan();
                    FieldList(type_, nullptr, nullptr, static_cast<std::uint8_t>(visibility_ | kMemberClass), kind,
                              kClassVarFlags);
                    // FieldList has entered the variables itself, so the round ends here and the
                    // list goes on.
                    return true;
                }
                default:
                    if (type_->form == kFormRecord && token.code == tIdent && GetCurrentDirective() == kDirOperator)
                        return Operator();
                    Error(kMsgClassMemberExpected);
                    return false;
            }
        }
        switch (token.code) {
            case tConstructor:
                kind_ = kSymConstructor;
                flags_ |= kProcFlagConstructor;
                break;
            case tDestructor:
                kind_ = kSymDestructor;
                flags_ |= kProcFlagDestructor;
                break;
            case tFunction: flags_ |= kProcFlagFunction; break;
            case tProcedure: break;
            case tProperty: kind_ = kSymProperty; break;
            // The token is left unconsumed for the caller, which decides what follows the list.
            default: return false;
        }
        Scan();
        return Named();
    }

private:
    bool Operator() {
        Scan();
        // IN is a reserved word and not an identifier, so it gets its operator code separately.
        int code = token.code == tIdent ? GetCurrentDirective() : (token.code == tIn ? kDirOperatorIn : 0);
        const char* internal = OperatorMemberName(code);
        if (!internal) {
            Error(kMsgInvalidOperator);
            return false;
        }
        // Operators of one name are overloads by nature (Implicit from and to the same record is
        // the usual pair): they carry the overload mark without the word, which an operator
        // cannot take.
        flags_ |= kProcFlagClassMethod | kProcFlagFunction | kProcFlagOperator | kProcFlagOverload;
        // The first two operator codes are the conversions.
        if (code == kDirOperatorFirst || code == kDirOperatorFirst + 1) flags_ |= kProcFlagConversion;
        selfWanted_ = false;
        operator_ = true;
        // The symbol is entered under the internal operator name, not under the word in the
        // source.
        name_ = internal;
        line_ = scannerState.line;
        Scan();
        return Declare();
    }

    bool Named() {
        if (token.code != tIdent && !SkipTo(cIdent, cDeclStart)) return false;
        // SkipTo may stop at the start of a declaration instead of a name, so the token is tested
        // again.
        if (token.code != tIdent) return false;
        // Offered before any symbol exists: if the hook recognises a method resolution clause it
        // handles the member completely, and nothing is declared for it.
        if (kind_ != kSymProperty && type_->st.interfaces && type_->form != kFormHelper &&
            methodListServices.methodResolution && methodListServices.methodResolution(type_, kind_, flags_))
            return true;
        // Name and line are copied first, because Scan overwrites the token and may move to
        // another line.
        name_ = token.text;
        line_ = scannerState.line;
        Scan();
        return Declare();
    }

    bool Declare() {
        bool existed = false;
        // Looked up before the property is declared, but judged only after its parser has run,
        // because a property that reports itself as inherited may repeat an existing name.
        if (kind_ == kSymProperty) existed = FindFieldByName(type_, HashName(name_.c_str()), name_.c_str()) != nullptr;
        // The suffix keeps "class constructor Create" apart from an ordinary Create: the symbol is
        // named "Create@". PlainName removes it again for messages.
        if (classInit_) name_ += '@';
        sym_ = MakeFieldOrMethodEx(HashName(name_.c_str()), name_.c_str(), 1);
        SetContainerType(sym_, type_);
        sym_->flags = 0;
        // Stays in place for methods without a binding; Message or Slots overwrites it for the
        // others.
        sym_->slot = kNoSlot;
        sym_->kind = kind_;
        sym_->memberFlags = visibility_;
        if (classInit_) {
            // Class constructors and destructors are strict private whatever section they stand
            // in.
            sym_->memberFlags = kVisStrictPrivate | kMemberClass;
            sym_->level = 1;
        }
        // The visibility is in the low four bits, so the class member bit has to be masked off.
        // Private members are recorded with their line when hints are on, unless the hook names
        // them as candidates for extended RTTI.
        bool isPrivate = (sym_->memberFlags & 0x0F) == kVisPrivate || (sym_->memberFlags & 0x0F) == kVisStrictPrivate;
        if (isPrivate && (compOptions.buildFlags & kBuildHints) &&
            !(methodListServices.extendedRttiCandidate && methodListServices.extendedRttiCandidate(sym_, type_)))
            EnterForw(sym_, line_);
        // Must come before Heading: the attributes can change flags_, which FormalParList takes to
        // build the routine type.
        ApplyAttributes();

        if (kind_ == kSymProperty) {
            if (flags_ & kProcFlagClassMethod) sym_->memberFlags |= kMemberClass;
            int inherited = methodListServices.property ? methodListServices.property(sym_, type_, line_) : PassOver();
            if (existed && !inherited) ReportAtLine(kMsgIdentRedeclared, sym_->name);
            return true;
        }
        // A dotted name cannot be declared here. The symbol becomes a field of the error type, the
        // rest up to the ";" is skipped, and the list continues with the next member.
        if (token.code == tDot) {
            sym_->kind = kSymField;
            sym_->type = errorType;
            Error(kMsgUndeclaredIdent, sym_->name);
            SkipTo(0, cSemicolon);
            if (token.code == tSemicolon) Scan();
            return true;
        }
        Heading();
        Directives();
        return true;
    }

    // The stand-in of the property parser: to the ";" that ends the declaration, and a DEFAULT
    // that follows with its own ";".
    int PassOver() {
        // Counts open brackets so that the ";" between index parameters, as in "Items[I: Integer;
        // J: Integer]", does not end the property. An END outside brackets stops the loop
        // unconsumed, leaving the type's own END in place.
        int depth = 0;
        while (token.code != tEndOfFile && !(depth == 0 && (token.code == tSemicolon || token.code == tEnd))) {
            if (token.code == tLParen || token.code == tLBracket) ++depth;
            if ((token.code == tRParen || token.code == tRBracket) && depth > 0) --depth;
            Scan();
        }
        if (token.code == tSemicolon) Scan();
        if (DirectiveHere() == 8) {
            Scan();
            Semicolon();
        }
        return 0;
    }

    void ApplyAttributes() {
        // The list is taken even when no hook is installed, so that it cannot stick to the next
        // member.
        void* list = TakePendingAttributes();
        if (list && blockServices.applyCustomAttributes) blockServices.applyCustomAttributes(sym_, list, &flags_);
    }

    void ReportAtLine(std::int32_t id, const char* text) {
        // The scanner may be lines past the name by now, so the message line is set to that of the
        // declaration for this one report.
        std::int32_t saved = msgLineNum;
        msgLineNum = line_;
        Error(id, text);
        msgLineNum = saved;
    }

    bool IsCtorOrDtor() const { return (flags_ & (kProcFlagConstructor | kProcFlagDestructor)) != 0; }

    void Heading() {
        if (visibility_ == kVisAutomated && IsCtorOrDtor()) Error(kMsgAutomatedCtorDtor);
        if (kind_ == kSymDestructor) {
            if (type_->form == kFormHelper) Error(kMsgHelperDestructor);
            if (type_->form == kFormRecord) Error(kMsgRecordDestructor);
        }
        if (token.code == tLess) {
            if (operator_)
                Error(kMsgOperatorTypeParams);
            else if (IsCtorOrDtor())
                Error(kMsgMethodTypeParams);
            // The parameters are parsed even after an error, to get past them, but only ordinary
            // methods have them made global and put in force.
            typeParams_ = ParseTypeParams();
            if (!operator_ && !IsCtorOrDtor()) MakeGlobalTypeParameterSymbols(typeParams_);
        }
        // Both are global parser state that FormalParList reads; they are restored straight
        // afterwards, so that the type's other members are not parsed with this method's
        // parameters.
        TypeRecord* savedDecl = symtabState.declType;
        Symbol* savedParams = symtabState.typeParams;
        symtabState.declType = type_;
        // The type's own parameters are found through the type; the method's are in force.
        if (typeParams_ && !operator_ && !IsCtorOrDtor()) symtabState.typeParams = typeParams_;
        rt_ = FormalParList(flags_, sym_);
        symtabState.declType = savedDecl;
        symtabState.typeParams = savedParams;
        rt_->outerType = type_;
        if (typeParams_) {
            rt_->gen.typeParams = typeParams_;
            OwnTypeParamsByRoutine(typeParams_, rt_);
        }
        sym_->type = rt_;
        // Runs once the symbol has its routine type, since the hook is given just the symbol and
        // the owner.
        if (operator_ && methodListServices.verifyOperatorParams) methodListServices.verifyOperatorParams(sym_, type_);

        // Counts required parameters, so defaults matter: "Create" gets the parameterless message,
        // and "Create(A: Integer = 0)" gets the possibly parameterless one.
        if (kind_ == kSymConstructor && IsRecordLike(type_) && rt_->proc.requiredCount == 0)
            Error(rt_->proc.paramCount == 0 ? kMsgParameterlessCtor : kMsgPossiblyParameterless);
        if (classInit_) {
            bool ctor = (flags_ & kProcFlagConstructor) != 0;
            const char* what = ctor ? "constructors" : "destructors";
            std::uint32_t which = ctor ? kProcFlagConstructor : kProcFlagDestructor;
            // The new symbol is not in the member list until Enter, so whatever is found was
            // declared earlier and nothing needs to be excluded.
            if (Symbol* earlier = ClassInitializerOf(type_, which, nullptr)) {
                std::string a = PlainName(earlier->name);
                std::string b = PlainName(sym_->name);
                Error(kMsgMultipleClassInit, what, TypeSymbolName(type_), a.c_str(), b.c_str());
            }
            if (rt_->proc.paramCount > 0) Error(kMsgClassInitParams, what);
        }
        if (IsCtorOrDtor() && rt_->proc.callConv != kCallRegister) Error(kMsgCtorDtorConvention, "REGISTER");
        Semicolon();

        // The hidden parameter is put at the head of the list, so it has to go in before Self,
        // which DropSelf and FirstDeclaredParam expect to find first.
        AddHiddenCtorDtorParam(type_, rt_, kind_, flags_);
        if (selfWanted_) MakeSelf(type_, rt_);
    }

    void Directives() {
        if (DirectiveHere() == kDirReintroduce) {
            reintroduce_ = true;
            Scan();
            Semicolon();
        }
        if (DirectiveHere() == kDirOverload) {
            // From here on changes go to the routine type: flags_ was already handed over in
            // Heading and is no longer copied.
            rt_->proc.routineFlags |= kProcFlagOverload;
            Scan();
            Semicolon();
        }
        Binding();
        // AncestorLookup reports about the declaration as a whole, so its messages carry the line
        // of the name and not that of the current token.
        std::int32_t savedLine = msgLineNum;
        msgLineNum = line_;
        AncestorLookup();
        msgLineNum = savedLine;
        Modifiers();
        bool hasDispId = false;
        std::int32_t dispId = 0;
        if (DirectiveHere() == kDirDispId) {
            Scan();
            dispId = ConstIntExpr();
            hasDispId = true;
            Semicolon();
        }
        // Runs after Modifiers because an override is compared with its ancestor by the final
        // calling convention and result flags.
        Slots();
        Automation(hasDispId, dispId);
        // A class method of a record that still has Self was not declared STATIC. It is reported
        // and then made static, so that the rest sees a consistent routine.
        if (IsRecordLike(type_) && (rt_->proc.routineFlags & kProcFlagClassMethod) &&
            (rt_->proc.routineFlags & kProcFlagHasSelf)) {
            Error(kMsgRecordClassStatic);
            MakeStatic();
        }
        Enter();
        // Both are read after Enter, since Abstract marks the implementation symbol made there,
        // and ABSTRACT comes before FINAL, since Final tests for it.
        if (DirectiveHere() == kDirAbstract) Abstract();
        if (DirectiveHere() == kDirFinal) Final();
    }

    std::uint8_t BindingKind() const { return static_cast<std::uint8_t>(sym_->flags & kBindKinds); }

    void Binding() {
        int code = DirectiveHere();
        if (code != kDirDynamic && code != kDirMessage && code != kDirOverride && code != kDirVirtual) return;
        // Operators take no binding: the directive is reported and skipped to its ";", and the
        // symbol keeps its empty flags.
        if (operator_) {
            Error(kMsgInvalidDirective, token.text);
            SkipTo(0, cSemicolon);
            if (token.code == tSemicolon) Scan();
            return;
        }
        Scan();
        std::uint8_t binding = 0;
        switch (code) {
            case kDirDynamic: binding = kBindDynamic; break;
            case kDirVirtual: binding = kBindVirtual; break;
            case kDirOverride: binding = kBindOverride; break;
            default: binding = kBindMessage; break;
        }
        // Reported before the message parameters, whose fault would hide it.
        if (classInit_ && (flags_ & kProcFlagConstructor)) Error(kMsgClassCtorBinding);
        // The message number follows the word directly, so it has to be parsed before the closing
        // ";".
        if (binding == kBindMessage) Message();
        // Old-style objects do not use OVERRIDE: the bit is dropped here, and AncestorLookup sets
        // it when a VIRTUAL method meets a virtual one in the ancestor.
        if (type_->form == kFormObject) binding &= static_cast<std::uint8_t>(~kBindOverride);
        if ((binding & kBindKinds) && typeParams_) Error(kMsgVirtualTypeParams);
        // kBindKinds covers virtual (0x40), dynamic (0x80) and message (0xC0), but not override
        // (0x20), which is handled below. After the report the method goes on without a binding,
        // so it gets no slot.
        if (binding & kBindKinds) {
            if (type_->form == kFormRecord) {
                Error(kMsgRecordVirtual);
                binding = 0;
            } else if (IsRecordHelper(type_)) {
                Error(kMsgRecordHelperVirtual);
                binding = 0;
            }
        }
        if (binding == kBindOverride) {
            // Records have no ancestor to override: the report stands for the missing one.
            if (type_->form == kFormRecord) {
                Error(kMsgUnsupportedFeature, "override");
                binding = 0;
            } else if (IsRecordHelper(type_)) {
                Error(kMsgRecordHelperDirective, "override");
                binding = 0;
            }
        }
        sym_->flags = binding;
        // An object type may give a constant after the binding word; it is parsed to get past it
        // and its value is dropped.
        if (type_->form == kFormObject && (binding & kBindKinds) && token.code != tSemicolon) ConstIntExpr();
        Semicolon();
    }

    void Message() {
        int count = 0;
        Symbol* param = FirstDeclaredParam(rt_, &count);
        // The order of the tests matters: param is null when no visible parameter exists, and it
        // is read only once count is known to be 1.
        bool fits = !(flags_ & (kProcFlagClassMethod | kProcFlagFunction)) && kind_ == kSymMethod && count == 1 &&
                    param->kind == kSymVarParam;
        if (!fits) Error(kMsgMessageParams);
        std::int32_t number = ConstIntExpr();
        if (number < 1 || number > kHighestMessage) {
            Error(kMsgMessageIndex);
        } else {
            // The method itself is not in the list yet, so it cannot be reported as its own
            // duplicate.
            for (Symbol* m = type_->st.members; m; m = m->next) {
                if (m->kind >= kSymMethod && m->kind <= kSymDestructor && (m->flags & kBindKinds) == kBindMessage &&
                    m->slot == number) {
                    Error(kMsgDuplicateMessage);
                    break;
                }
            }
        }
        // For message methods the slot holds the message number, which is what the duplicate
        // search above compares and what Slots leaves alone.
        sym_->slot = static_cast<std::int16_t>(number);
    }

    static bool IsMethodSymbol(const Symbol* s) {
        return s && s->kind >= kSymMethod && s->kind <= kSymDestructor && s->type && s->type->form == kFormProcedure;
    }

    void AncestorLookup() {
        TypeRecord* ancestor = type_->st.ancestor;
        if (!ancestor) return;
        std::uint8_t binding = static_cast<std::uint8_t>(sym_->flags);
        // Besides the symbol, this yields the replacements for the generic arguments on the way up
        // to it. They are kept in replaceList_ for the parameter comparison in Slots and for the
        // owner's name in messages.
        Symbol* found =
            ObjFldLookupExG(ancestor, sym_->hash, sym_->name, symtabState.curUnit, &replaceList_, kFldCheckAccess);
        if (type_->form == kFormObject) {
            if (kind_ == kSymConstructor && (binding & kBindKinds)) Error(kMsgVirtualConstructor);
            if (!IsMethodSymbol(found)) return;
            // In object types a repeated VIRTUAL means an override. Leaving the word out over a
            // virtual ancestor method is an error, not a new method that hides it.
            if ((binding & kBindKinds) == kBindVirtual && (found->flags & kBindKinds) == kBindVirtual) {
                binding = kBindOverride;
                sym_->flags = binding;
            } else if (!(binding & kBindKinds) && (found->flags & kBindKinds) == kBindVirtual) {
                Error(kMsgDiffers, sym_->name);
            }
        } else if (IsMethodSymbol(found)) {
            // The name alone does not settle which overload is meant, so the one with matching
            // parameters is searched for; there may be none, and found is then null.
            if (found->type->proc.routineFlags & kProcFlagOverload)
                found = FindMatchingMethodDeepG(&replaceList_, found, rt_);
            // A helper's method does not match a method found outside helpers, so it neither
            // overrides nor hides one.
            if (found && (rt_->proc.routineFlags & kProcFlagInHelper) &&
                !(found->type->proc.routineFlags & kProcFlagInHelper))
                found = nullptr;
        }
        if (binding & kBindOverride) {
            Override(IsMethodSymbol(found) ? found : nullptr);
        } else if (!reintroduce_ && IsMethodSymbol(found)) {
            std::uint8_t b = found->flags & kBindKinds;
            // Hiding a static or message method passes without a warning.
            if (b == kBindVirtual || b == kBindDynamic) {
                std::string owner = DisplayOwnerName(GetContainerType(found));
                Warn(kMsgHidesVirtual, found->name, owner.c_str());
            }
        }
    }

    // The owner's name as the derived type sees it, with the ancestor's generic arguments.
    std::string DisplayOwnerName(TypeRecord* owner) {
        if (!owner) return "";
        // Without this the owner would be shown with its own type parameters instead of the
        // arguments the derived type gave it.
        if (replaceList_) owner = ApplyTypeReplaceInType(&replaceList_, owner);
        StrBuf sb;
        StrBufInit(&sb, &StdAllocator);
        AppendTypeName(&sb, owner);
        std::string name(sb.data, static_cast<std::size_t>(StrBufLength(&sb)));
        StrBufFree(&sb);
        return name;
    }

    void Override(Symbol* found) {
        if (!found) {
            // With nothing to override, the method carries on as a new virtual one: ancestor_
            // stays null and Slots gives it a slot of its own.
            sym_->flags = kBindVirtual;
            Error(kMsgNotFoundInBase, sym_->name);
            return;
        }
        TypeRecord* owner = GetContainerType(found);
        if (std::strcmp(found->name, sym_->name) != 0) {
            Hint(kMsgOverrideCase, TypeSymbolName(type_), sym_->name, TypeSymbolName(owner), found->name);
            // Names match regardless of case, and the ancestor's spelling is taken over. The copy
            // is made in place, so it is limited to names of equal length that fit the existing
            // storage.
            if (std::strlen(found->name) == std::strlen(sym_->name)) std::strcpy(sym_->name, found->name);
        }
        // An override of an overloaded method is itself overloaded, even without the word.
        rt_->proc.routineFlags |= found->type->proc.routineFlags & kProcFlagOverload;
        std::uint8_t b = found->flags & kBindKinds;
        if (b == 0) {
            Error(kMsgOverrideStatic);
            sym_->flags = 0;
            return;
        }
        // Reported only; the method is still bound as an override below.
        if (found->type->proc.routineFlags & kProcFlagFinal) Error(kMsgOverrideFinal);
        bool fromHelper = (found->type->proc.routineFlags & kProcFlagInHelper) && type_->form != kFormHelper;
        if (fromHelper) {
            // A method introduced by a helper is not replaced but started afresh: the override bit
            // is left out and ancestor_ stays null, so Slots assigns a new slot. A message binding
            // turns into a virtual one, as no message number was given here.
            sym_->flags = b == kBindMessage ? std::uint8_t(kBindVirtual) : b;
            return;
        }
        // The kind comes from the ancestor: overriding a virtual method gives 0x20 | 0x40 = 0x60,
        // a dynamic one 0xA0.
        sym_->flags = static_cast<std::uint8_t>(kBindOverride | b);
        ancestor_ = found;
        if (compilingInterfaceSection) {
            std::uint8_t mine = sym_->memberFlags & 0x0F;
            std::uint8_t theirs = found->memberFlags & 0x0F;
            auto isPrivate = [](std::uint8_t v) { return v == kVisPrivate || v == kVisStrictPrivate; };
            auto isProtected = [](std::uint8_t v) { return v == kVisProtected || v == kVisStrictProtected; };
            // Private over anything not private counts as lower, and so does protected over
            // public, published or automated. Strict and plain forms of one level count as equal.
            bool lower =
                (isPrivate(mine) && !isPrivate(theirs)) ||
                (isProtected(mine) && (theirs == kVisPublic || theirs == kVisPublished || theirs == kVisAutomated));
            if (lower)
                Hint(kMsgLowerVisibility, TypeSymbolName(type_), sym_->name, VisibilityName(sym_->memberFlags),
                     TypeSymbolName(owner), VisibilityName(found->memberFlags));
        }
    }

    void MakeStatic() {
        DropSelf(rt_);
        // DropSelf only unlinks the parameter, so the counts have to be brought up to date.
        CountParameters(rt_);
        sym_->memberFlags |= kMemberClass;
    }

    void CheckConvention() {
        if (visibility_ == kVisAutomated && rt_->proc.callConv != kCallRegister)
            Error(kMsgAutomatedRegister);
        else if (IsCtorOrDtor() && rt_->proc.callConv != kCallRegister)
            Error(kMsgCtorDtorConvention, "REGISTER");
    }

    // These directives may come in any order and number. A case must not move past the last token
    // of its directive, because the Scan after the switch consumes it and a ";" is expected next.
    void Modifiers() {
        for (;;) {
            int code = DirectiveHere();
            switch (code) {
                case kDirCdecl: Convention(kCallCdecl); break;
                case kDirPascal: Convention(kCallPascal); break;
                case kDirRegister: Convention(kCallRegister); break;
                case kDirSafecall: Convention(kCallSafecall); break;
                case kDirStdcall:
                case kDirWinapi: Convention(kCallStdcall); break;
                case kDirDeprecated: ParseDeprecated(sym_); break;
                case kDirExperimental: SetSymFlagsEx(sym_, kHintExperimental); break;
                case kDirLibrary: SetSymFlagsEx(sym_, kHintLibrary); break;
                case kDirPlatform: SetSymFlagsEx(sym_, kHintPlatform); break;
                case kDirExport: break;
                case kDirUnsafe: rt_->proc.routineFlags |= kProcFlagUnsafeResult; break;
                case kDirStatic: Static(); break;
                case kDirInline: Inline(); break;
                default: return;
            }
            Scan();
            Semicolon();
            // Repeated after every directive, since any of them may have changed the convention
            // that Heading checked.
            CheckConvention();
        }
    }

    void Convention(std::uint8_t code) {
        rt_->proc.callConv = code;
        // Remembered so that Slots can tell a written convention from the default: only a written
        // one that differs from the ancestor's is an error.
        explicitConvention_ = true;
    }

    void Static() {
        std::uint8_t b = sym_->flags & kBindKinds;
        if (!(flags_ & kProcFlagClassMethod)) Error(kMsgStaticNotVirtual);
        if (classInit_) Error(kMsgStaticNotVirtual);
        if (b == kBindVirtual || b == kBindDynamic) Error(kMsgStaticNotVirtual);
        MakeStatic();
    }

    void Inline() {
        std::uint8_t b = sym_->flags & kBindKinds;
        if (b == kBindVirtual || b == kBindDynamic) {
            Error(kMsgInlineVirtual);
            return;
        }
        // The hook is optional; when it declines, the directive is accepted without any effect.
        if (inlinePreCheck && !inlinePreCheck(sym_)) return;
        UnitRecord* unit = symtabState.curUnit;
        // Decides where the inline mark lives: on the routine type in an interface section or a
        // unit with flag 0x1, otherwise on the symbol, from which Enter copies it to the
        // implementation symbol.
        if (compilingInterfaceSection || (unit && (unit->flags & 0x1)))
            rt_->proc.routineFlags |= kProcFlagInlineKept;
        else
            SetSymFlagsEx(sym_, kSymExInline);
    }

    void Slots() {
        if (ancestor_) {
            TypeRecord* theirs = ancestor_->type;
            bool unsafeMine = (rt_->proc.routineFlags & kProcFlagUnsafeResult) != 0;
            bool unsafeTheirs = (theirs->proc.routineFlags & kProcFlagUnsafeResult) != 0;
            // The ancestor's parameter types are compared with the generic replacements applied.
            // An unsafe result may be inherited but not added by the override.
            if (ancestor_->kind != sym_->kind || !IdenticalParListsG(rt_, theirs, nullptr, replaceList_) ||
                (unsafeMine && !unsafeTheirs))
                Error(kMsgDiffers, sym_->name);
            if (rt_->proc.callConv != theirs->proc.callConv) {
                if (explicitConvention_) Error(kMsgDiffers, sym_->name);
                // The ancestor's convention wins in either case, because callers reach the
                // override through the ancestor's slot.
                rt_->proc.callConv = theirs->proc.callConv;
            }
            rt_->proc.routineFlags =
                (rt_->proc.routineFlags & ~kProcFlagUnsafeResult) | (theirs->proc.routineFlags & kProcFlagUnsafeResult);
            // An override shares its ancestor's slot and takes no new number, so the counters
            // below stay as they are.
            sym_->slot = ancestor_->slot;
            return;
        }
        std::uint8_t b = sym_->flags & kBindKinds;
        if (!b) return;
        // A negative offset means the object has no table pointer yet. The first bound method
        // places it after the fields so far: with size 10, a pointer of 4 and alignment 4, it goes
        // to offset 12 and the size becomes 16.
        if (type_->form == kFormObject && type_->st.cls.vmtOffset < 0) {
            std::int32_t pointer = StdType(kStdPointer)->size;
            std::int32_t own = 1 << (type_->align & 0x0F);
            std::int32_t alignment = pointer < own ? pointer : own;
            std::uint32_t size = type_->st.cls.instanceSize;
            size = (size + static_cast<std::uint32_t>(alignment) - 1) & ~static_cast<std::uint32_t>(alignment - 1);
            type_->st.cls.vmtOffset = static_cast<std::int32_t>(size);
            type_->st.cls.instanceSize = size + static_cast<std::uint32_t>(pointer);
        }
        // Virtual slots count upwards and dynamic ones downwards from the counters in the type.
        // Message methods match neither test and keep their number.
        if (b == kBindVirtual) {
            sym_->slot = type_->st.virtualCount++;
        } else if (b == kBindDynamic) {
            sym_->slot = type_->st.cls.nextDynamic--;
        }
    }

    void Automation(bool hasDispId, std::int32_t dispId) {
        bool isOverride = (sym_->flags & kBindOverride) != 0;
        // An automated override is not passed to the hook again. A dispatch id on it, or on a
        // method outside an automated section, ends in the error below.
        if (visibility_ == kVisAutomated && !isOverride) {
            std::uint8_t b = sym_->flags & kBindKinds;
            if (b == kBindDynamic || b == kBindMessage) Error(kMsgAutomatedDynamic);
            if (methodListServices.autoMethod) methodListServices.autoMethod(sym_, type_, hasDispId ? 1 : 0, dispId);
        } else if (hasDispId) {
            Error(kMsgOverrideDispId, sym_->name);
        }
    }

    void Enter() {
        // A type without a symbol gets no implementation symbol; impl_ stays null, which Abstract
        // allows for.
        if (type_->typeSym) {
            impl_ = CreateForwMethodSym(sym_, type_->typeSym, line_);
            if (GetSymFlagsEx(sym_) & kSymExInline) SetSymFlagsEx(impl_, kSymExInline);
        }
        EnterMethod(type_, sym_, line_);
        if (classInit_) {
            // Besides the flag, the type gets what InjectClassInitFlag adds, so this must follow
            // the entry of the method.
            type_->st.typeFlags |= kTypeHasClassInitializer;
            InjectClassInitFlag(type_);
        }
        if (methodListServices.checkAttributes) methodListServices.checkAttributes(sym_);
    }

    bool IsVirtualOrDynamic() const { return (sym_->flags & kBindKinds) != 0; }

    void Abstract() {
        Scan();
        Semicolon();
        if (!IsVirtualOrDynamic()) Error(kMsgAbstractNotVirtual);
        if (type_->form == kFormClass && (type_->st.cls.classFlags & kClassFlagSealed)) Error(kMsgAbstractSealed);
        if (typeParams_) Error(kMsgMethodTypeParams);
        // Set even after an error, so that a following FINAL is still checked against it.
        rt_->proc.routineFlags |= kProcFlagAbstract;
        // An abstract method has no body to complete its implementation symbol.
        if (impl_) impl_->extraFlags |= kSymExGenerated;
    }

    void Final() {
        Scan();
        Semicolon();
        if (!IsVirtualOrDynamic()) Error(kMsgFinalNotVirtual);
        if (rt_->proc.routineFlags & kProcFlagAbstract) Error(kMsgAbstractFinal);
        rt_->proc.routineFlags |= kProcFlagFinal;
    }

    TypeRecord* type_;
    std::uint8_t visibility_;
    std::uint8_t kind_ = kSymMethod;
    // Collects what the introducing words and attributes say until Heading passes it to
    // FormalParList; changes after that are made in rt_->proc.routineFlags.
    std::uint32_t flags_ = 0;
    bool selfWanted_ = true;
    bool classInit_ = false;
    bool operator_ = false;
    bool reintroduce_ = false;
    bool explicitConvention_ = false;
    std::string name_;
    std::int32_t line_ = 0;
    Symbol* sym_ = nullptr;
    TypeRecord* rt_ = nullptr;
    Symbol* typeParams_ = nullptr;
    Symbol* impl_ = nullptr;
    // Set only when Override accepts a true override; a null value tells Slots to assign a new
    // slot.
    Symbol* ancestor_ = nullptr;
    TypeReplaceList* replaceList_ = nullptr;
};

}  // namespace

// Adds the hidden parameter "." at the head of the list. Instance constructors of classes, class
// helpers and objects get it, destructors only those of classes and class helpers; records, record
// helpers and class constructors or destructors get none.
void AddHiddenCtorDtorParam(TypeRecord* owner, TypeRecord* rt, std::uint8_t kind, std::uint32_t routineFlags) {
    if (routineFlags & kProcFlagClassMethod) return;
    bool classLike = owner->form == kFormClass || (owner->form == kFormHelper && !IsRecordHelper(owner));
    if (!(kind == kSymConstructor && (classLike || owner->form == kFormObject)) &&
        !(kind == kSymDestructor && classLike))
        return;
    // Objects take a pointer in this parameter, and class-like types a Boolean.
    TypeRecord* type = owner->form == kFormObject ? StdType(kStdPointer) : StdType(kStdBoolean);
    Symbol* p = NewSymbol(kSymValParam, type, ".");
    p->flags = 0x03;
    p->level = 1;
    p->value = static_cast<std::uint64_t>(-1);
    p->next = rt->proc.params;
    rt->proc.params = p;
}

void MethodList(TypeRecord* type, std::uint8_t visibility) {
    for (;;) {
        // Built anew for each member, so that flags, names and the ancestor found for one cannot
        // leak into the next.
        MemberRound round(type, visibility);
        if (!round.Run()) return;
    }
}

void InstallMethodLists() {
    // Other parsers reach MethodList through this pointer, so it has to be installed before a type
    // with methods is parsed.
    recordServices.methodList = MethodList;
    // A method's custom attributes are checked like those of every other declaration.
    methodListServices.checkAttributes = VerifyAttributes;
}
