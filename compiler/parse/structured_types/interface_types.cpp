// Interface and dispinterface types: the type record a declaration makes, completes or continues,
// the ancestor with what it passes on, the GUID bracket, and the member loop of methods and
// properties with their directives and dispatch ids.

#include "interface_types.h"

#include "display_names.h"
#include "automation_entries.h"

#include <cstring>
#include <string>

#include "block_services.h"
#include "custom_attributes.h"
#include "declaration_blocks.h"
#include "declaration_messages.h"
#include "declaration_types.h"
#include "diagnostics.h"
#include "directive_words.h"
#include "error_recovery.h"
#include "external_routines.h"
#include "field_lists.h"
#include "formal_parameters.h"
#include "hint_directives.h"
#include "lookup_services.h"
#include "managed_types.h"
#include "method_lists.h"
#include "name_hash.h"
#include "options.h"
#include "overload_sets.h"
#include "record_services.h"
#include "routine_declarations.h"
#include "routine_flags.h"
#include "scanner.h"
#include "scanner_state.h"
#include "section_services.h"
#include "self_and_result.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "attributes.h"
#include "temporaries.h"
#include "token_snapshots.h"
#include "type_declarations.h"
#include "type_insight.h"
#include "type_identifiers.h"
#include "type_records.h"
#include "type_section_items.h"
#include "unit.h"
#include "method_binding_kinds.h"
#include "message_ids.h"

namespace {

// Parses an interface or dispinterface from the token after its word. ParseInterfaceType creates
// an InterfaceParser for one declaration; its Run picks the type record, takes over the ancestor's
// slots and flags, reads the GUID, and then loops over the members up to END. The parser works on
// the global scanner token and on symtabState, whose context type and type parameters it sets for
// the body and restores afterwards. A type stays marked incomplete until its END is reached.
// InstallInterfaceTypeParsers connects the parser to the type section and to types written in
// place.
enum : std::int32_t {
    kMsgFieldsInInterface = ErrId(291),             // E2209
    kMsgVisibilityInInterface = ErrId(292),         // E2210
    kMsgDispinterfaceAncestor = ErrId(310),         // E2228
    kMsgDispinterfaceGuid = ErrId(311),             // E2229
    kMsgDispinterfaceDirective = ErrId(312),        // E2230
    kMsgParameterizedInterfaceMethod = ErrId(617),  // E2535
};

// The flags an interface does not take over from its ancestor: has-GUID and type-of.
constexpr std::uint8_t kIntfNotInherited = kIntfHasGuid | kIntfTypeOf;

// Interfaces number their methods with the automation tables' dispatch-id counter, which class
// automated sections share.
void ResetDispIdCounter() { maxDispId = 0; }

// The counter is raised before use, so the first id after a reset is 1.
std::int32_t NextDispId() { return ++maxDispId; }

bool IsDispinterface(const TypeRecord* t) { return (t->st.intf.intfFlags & kIntfDispinterface) != 0; }

// FRAGMENT right after the word, unless it names a member.
bool AtFragmentWord() {
    // The next token is only peeked at, so nothing has been consumed when the answer is no.
    return token.code == tIdent && !token.noKeywordScan && GetCurrentDirective() == kDirFragment &&
           PrefetchNextToken()->code != tColon;
}

bool IsIntfVisibilityWord(int code) {
    switch (code) {
        case kDirAutomated:
        case kDirPrivate:
        case kDirProtected:
        case kDirPublic:
        case kDirPublished: return true;
        default: return false;
    }
}

bool IsMemberWord(TokenCode code) { return code == tProperty || code == tProcedure || code == tFunction; }

void IntfSemicolon() {
    // A missing semicolon is reported without consuming a token, and parsing goes on from the
    // token found.
    if (token.code == tSemicolon)
        Scan();
    else
        Expected(tSemicolon);
}

// IInterface or IDispatch of the System unit; none while System is compiled without it yet, or
// without a System unit.
TypeRecord* DefaultAncestor(const char* name, TypeRecord* declared) {
    // While the System unit itself is being compiled its names are looked up in its own scope,
    // since it cannot import from itself.
    bool inSystem = compilingSystem || (systemUnit && symtabState.curUnit == systemUnit);
    Symbol* s = nullptr;
    if (inSystem) {
        UnitRecord* unit = symtabState.curUnit;
        s = unit ? SymLookupScope(unit->symTab, HashName(name), name) : nullptr;
    } else if (systemUnit) {
        s = ImportFromSystem(HashName(name), name);
    }
    TypeRecord* t = s && s->kind == kSymType ? s->type : nullptr;
    // The test against declared matters when IInterface or IDispatch is itself being declared: it
    // must not become its own ancestor. An incomplete type is refused too, as its slot count is
    // not final.
    if (!t || t == declared || t->form != kFormInterface || (t->st.typeFlags & kTypeIncomplete)) return nullptr;
    return t;
}

// Holds the state of one declaration and is used for a single Run. Errors are mostly reported and
// parsed through, so that the scanner ends up behind the declaration.
class InterfaceParser {
public:
    InterfaceParser(Symbol* typeSym, Symbol* alias, TokenCode word, Symbol* typeParams)
        : sym_(typeSym), alias_(alias), disp_(word == tDispInterface), typeParams_(typeParams) {}

    TypeRecord* Run(int* fragmentStateOut) {
        // Read before any more tokens are scanned, so that the alignment in force at the start of
        // the declaration is the one recorded.
        std::uint8_t alignInfo = GetCurAlignInfo();
        if (AtFragmentWord()) {
            Error(kMsgUnsupportedFeature, "fragment");
            // After the message the word is skipped and the declaration is parsed as an ordinary
            // one, with state_ still 0.
            Scan();
        } else if (TypeRecord* existing = sym_->type;
                   existing && existing != errorType && existing->form == kFormInterface &&
                   (existing->st.typeFlags & kTypeIsFragment) && !(existing->st.typeFlags & kTypeIncomplete)) {
            Error(kMsgFragmentNotMarked, sym_->name);
            // The existing type is a finished fragment, so after the error this declaration is
            // still treated as its continuation.
            state_ = 2;
        }
        if (decLevel > 0) Error(kMsgLocalClass);
        ResetDispIdCounter();

        // Sets t_, on which everything below depends, and may change state_ from 2 to 1. That is
        // why the state is reported to the caller after it.
        TypeOf();
        SetOrigAlignInfo(t_, alignInfo, packedNesting > 0);
        if (state_ != 0) t_->st.typeFlags |= kTypeIsFragment;
        t_->st.typeFlags |= kTypeIncomplete;
        if (fragmentStateOut) *fragmentStateOut = state_;

        // A forward declaration ends here, with the type still incomplete. A later declaration
        // finds this record through the symbol and completes it.
        if (token.code == tSemicolon) {
            sym_->type = t_;
            return t_;
        }
        bool redeclared = false;
        // An earlier record that already has method slots, or that is of the other kind, cannot be
        // completed. An interface announced forward and then declared as a dispinterface is such a
        // case; a new record takes the body and the old one is left as it was.
        if (state_ == 0 && completing_ && (t_->st.virtualCount > 0 || IsDispinterface(t_) != disp_)) {
            Error(kMsgIdentRedeclared, sym_->name);
            redeclared = true;
            t_ = NewType();
            SetOrigAlignInfo(t_, alignInfo, packedNesting > 0);
            t_->st.typeFlags |= kTypeIncomplete;
        }
        TypeRecord* ancestor = nullptr;
        if (token.code == tLParen) {
            // The ancestor clause is parsed even if its result is not used, so that its tokens are
            // consumed. A dispinterface or a redeclared type takes the default ancestor instead.
            TypeRecord* named = Ancestor();
            if (!redeclared && !disp_) ancestor = named;
        }
        if (!ancestor) ancestor = DefaultAncestor(disp_ ? "IDispatch" : "IInterface", t_);
        // A fragment continued in place keeps its slots: the ancestor's count would hand them out again.
        if (state_ != 2) Inherit(ancestor);
        // The name is bound before the body is parsed, so members can refer to the interface
        // itself.
        sym_->type = t_;
        Guid();

        if (alias_) alias_->type = t_;
        TypeRecord* context = symtabState.contextType;
        t_->outerType = context;
        if (context) SetContainerType(sym_, context);
        // Saved here and put back after the members, so that an enclosing type's parameters and
        // context are in force again for what follows.
        Symbol* savedParams = symtabState.typeParams;
        symtabState.contextType = t_;
        if (t_->gen.typeParams) symtabState.typeParams = t_->gen.typeParams;
        Members();
        symtabState.typeParams = savedParams;
        symtabState.contextType = context;
        // Members are added at the front, and this brings them into declaration order. Hints has
        // already run by now and relied on the unreversed list.
        t_->st.members = ReverseSymList(t_->st.members);
        return t_;
    }

private:
    // Makes the record and its type section item together, so that later work on the section can
    // find it.
    TypeRecord* NewType() {
        TypeRecord* t = NewInterfaceType(sym_);
        EnterTypeSectionItem(t, sym_->name, scannerState.line, kItemAggregate);
        if (typeParams_) t->gen.typeParams = typeParams_;
        if (disp_) {
            t->st.intf.intfFlags |= kIntfDispinterface;
            SetSymFlagsEx(sym_, kHintPlatform);
        }
        return t;
    }

    // The record a declaration continues, completes or makes.
    void TypeOf() {
        TypeRecord* existing = sym_->type;
        bool interface = existing && existing != errorType && existing->form == kFormInterface;
        // A continuation either extends the existing record or makes a new one that is linked to
        // the end of the fragment chain.
        if (state_ == 2 && interface) {
            if (!SameTypeParams(existing->gen.typeParams, typeParams_)) Error(kMsgDeclarationDiffers, sym_->name);
            if (RecordFragmentExtendsInPlace()) {
                // New members go in front of the old ones, which are put back into adding order.
                existing->st.members = ReverseSymList(existing->st.members);
                // With members A and B the reversed list is B, A, and B is the mark. Adding C
                // gives C, B, A: hints stop before B and so touch C alone, and the final reversal
                // yields A, B, C.
                endMark_ = existing->st.members;
                t_ = existing;
                return;
            }
            t_ = NewInterfaceType(sym_);
            t_->gen.typeParams = existing->gen.typeParams;
            if (disp_) t_->st.intf.intfFlags |= kIntfDispinterface;
            EnterTypeSectionItem(t_, sym_->name, scannerState.line, kItemAggregate);
            TypeRecord* last = existing;
            while (last->st.nextFragment) last = last->st.nextFragment;
            last->st.nextFragment = t_;
            existing->st.typeFlags |= kTypeHasFragments;
            // A separate fragment record counts as new from here on, so Run gives it an ancestor
            // and slots from the ancestor's count.
            state_ = 1;
            return;
        }
        if (interface) {
            // Differing type parameters are reported, but the existing record is still used, with
            // its own parameters.
            if (!SameTypeParams(existing->gen.typeParams, typeParams_)) Error(kMsgDeclarationDiffers, sym_->name);
            t_ = existing;
            completing_ = true;
            return;
        }
        t_ = NewType();
    }

    // "(" ancestor ")": the interface named, or null when it cannot be one.
    TypeRecord* Ancestor() {
        Scan();  // "("
        if (disp_) Error(kMsgDispinterfaceAncestor);
        Symbol* named = nullptr;
        TypeRecord* a;
        {
            Symbol* savedParams = symtabState.typeParams;
            // The declaration's own parameters must be visible here, so that an ancestor can be
            // written with them, as in IList<T> = interface(IBase<T>).
            if (typeParams_) symtabState.typeParams = typeParams_;
            // Only an interface can be the ancestor: interfaces are offered, as in an interface list.
            if (token.code == tTamblorPoint) TamblorType(4);
            a = TypeIdentifierEx(&named, kTypeIdIncompleteAllowed | TypeIdInsightFilter(4));
            symtabState.typeParams = savedParams;
        }
        // The checks look at the generic behind an instance, while the instance itself is returned
        // so that its type arguments are kept.
        TypeRecord* g = GenericOfInstance(a);
        if (!g || a == errorType) {
            a = nullptr;
        } else if (g->form != kFormInterface || IsDispinterface(g) || (g->st.intf.intfFlags & kIntfExcluded)) {
            Error(kMsgInterfaceRequired);
            a = nullptr;
        } else if (g == t_ || (g->st.typeFlags & kTypeIncomplete)) {
            // Covers an interface naming itself as well as one whose body is not finished: its
            // slot count could still grow.
            Error(kMsgTypeIncomplete, TypeSymbolName(g));
            a = nullptr;
        }
        if (token.code == tRParen)
            Scan();
        else
            Expected(tRParen);
        return a;
    }

    // Without an ancestor nothing changes, and slots are numbered from the count already in the
    // record.
    void Inherit(TypeRecord* ancestor) {
        TypeRecord* g = GenericOfInstance(ancestor);
        if (!g) return;
        // New methods are numbered after the inherited ones: if the ancestor counts 3, the first
        // method declared here gets slot 3.
        t_->st.virtualCount = g->st.virtualCount;
        t_->st.intf.intfFlags |= g->st.intf.intfFlags & static_cast<std::uint8_t>(~kIntfNotInherited);
        if (static_cast<std::int32_t>(compOptions.rttiDefaults) >= 0) t_->st.rttiVisibility = g->st.rttiVisibility;
        // Stores the ancestor as written and not its generic, because ancestors are compared with
        // their type arguments.
        t_->st.ancestor = ancestor;
    }

    // "[" GUID "]", which a dispinterface must have.
    void Guid() {
        if (token.code == tLBracket) {
            GuidReceiver receiver{};
            if (ParseCustomAttributes(&receiver)) {
                std::memcpy(t_->st.intf.guid, receiver.guid, sizeof receiver.guid);
                t_->st.intf.intfFlags |= kIntfHasGuid;
            }
        }
        // The flag is not inherited, so the GUID of IDispatch does not satisfy this check.
        if (disp_ && !(t_->st.intf.intfFlags & kIntfHasGuid)) Error(kMsgDispinterfaceGuid);
    }

    // Ends at END, or when Member or Resynchronise finds no way to go on. In the latter case the
    // incomplete flag stays set.
    void Members() {
        for (;;) {
            // Attributes are held as pending and picked up by the next Member call.
            if (token.code == tLBracket) ParsePendingAttributes();
            switch (token.code) {
                case tIdent:
                    if (IsIntfVisibilityWord(GetCurrentDirective())) {
                        Error(kMsgVisibilityInInterface, token.text);
                        Scan();
                    } else {
                        // Fields are reported, then parsed as usual to get past them. The local
                        // offset is thrown away, so they do not affect the layout.
                        Error(kMsgFieldsInInterface);
                        std::int32_t offset = 0;
                        FieldList(t_, &offset, nullptr, kVisPublic, kSymField, 0);
                    }
                    break;
                case tEnd:
                    // Cleared before the hints are read, as the type is complete once END is seen.
                    t_->st.typeFlags &= static_cast<std::uint16_t>(~kTypeIncomplete);
                    Scan();
                    Hints();
                    return;
                case tProperty:
                case tProcedure:
                case tFunction:
                    if (!Member()) return;
                    break;
                default:
                    if (!Resynchronise()) return;
                    break;
            }
        }
    }

    // To END or the next member word; false when the list ends.
    bool Resynchronise() {
        // The message is given once, and the tokens skipped after it cause no further errors.
        Expected(tEnd);
        for (;;) {
            if (token.code == tEnd || IsMemberWord(token.code)) return true;
            if (token.code == tEndOfFile) return false;
            Scan();
        }
    }

    // One method or property from its word; false when the list ends.
    bool Member() {
        // The word is saved because the scan that follows replaces the token; it decides later
        // between property, procedure and function.
        TokenCode word = token.code;
        Scan();
        if (token.code != tIdent) {
            SkipTo(cIdent, cDeclStart | cProperty);
            // Recovery has reached something the member loop can handle, so this member is dropped
            // and the loop goes on.
            if (token.code == tEnd || IsMemberWord(token.code)) return true;
            if (token.code != tIdent) return false;
        }
        // Copied because the next Scan overwrites the token text; the line is taken at the same
        // point so that it belongs to the name.
        std::string name = token.text;
        std::int32_t line = scannerState.line;
        Scan();
        Symbol* m = MakeFieldOrMethodEx(HashName(name.c_str()), name.c_str(), 1);
        SetContainerType(m, t_);
        m->flags = 0;
        m->memberFlags = disp_ ? kVisAutomated : kVisPublic;
        // Interface methods have no bodies, so each starts out as an abstract method.
        std::uint32_t routineFlags = kProcFlagMethod | kProcFlagAbstract;
        if (word == tFunction) routineFlags |= kProcFlagFunction;
        if (disp_) routineFlags |= kProcFlagAutomated;
        // The pending list is taken even when no service is there to apply it, so attributes
        // cannot slip through to the next member. The flags go in by address, which lets
        // attributes change them before the heading is parsed.
        if (void* list = TakePendingAttributes(); list && blockServices.applyCustomAttributes)
            blockServices.applyCustomAttributes(m, list, &routineFlags);
        if (word == tProperty) {
            m->kind = kSymProperty;
            if (methodListServices.property)
                methodListServices.property(m, t_, line);
            else
                PassOverProperty();
            return true;
        }
        m->kind = kSymMethod;
        Method(m, routineFlags, line);
        return true;
    }

    // While no property parser is joined: to the ";" that ends the declaration, and a DEFAULT that
    // follows with its own ";".
    static void PassOverProperty() {
        // The depth keeps a semicolon inside brackets from ending the skip: in property P[A:
        // Integer; B: Integer]: Integer; only the last one counts.
        int depth = 0;
        while (token.code != tEndOfFile && !(depth == 0 && (token.code == tSemicolon || token.code == tEnd))) {
            if (token.code == tLParen || token.code == tLBracket) ++depth;
            if ((token.code == tRParen || token.code == tRBracket) && depth > 0) --depth;
            Scan();
        }
        if (token.code == tSemicolon) Scan();
        // The peek for a semicolon makes sure that this is the directive standing alone; the two
        // scans then pass the word and its semicolon.
        if (token.code == tIdent && GetCurrentDirective() == 8 && PrefetchNextToken()->code == tSemicolon) {
            Scan();
            Scan();
        }
    }

    void Method(Symbol* m, std::uint32_t routineFlags, std::int32_t line) {
        Symbol* methodParams = nullptr;
        if (token.code == tLess) {
            // Type parameters are not allowed here, but they are parsed after the message so that
            // the rest of the heading can be read.
            Error(kMsgParameterizedInterfaceMethod);
            methodParams = ParseTypeParams();
        }
        TypeRecord* savedDecl = symtabState.declType;
        Symbol* savedParams = symtabState.typeParams;
        // The parameter list is parsed with this interface as the declaring type. Both saved
        // values are restored before the directives are read.
        symtabState.declType = t_;
        if (methodParams) symtabState.typeParams = methodParams;
        TypeRecord* rt = FormalParList(routineFlags, m);
        symtabState.declType = savedDecl;
        symtabState.typeParams = savedParams;
        rt->outerType = t_;
        if (methodParams) rt->gen.typeParams = methodParams;
        m->type = rt;
        m->flags = kBindVirtual;
        // Uses the count as the slot and then raises it: with a count of 3 the method gets slot 3
        // and the count becomes 4. Declaration order therefore fixes the table order.
        m->slot = t_->st.virtualCount++;
        MakeSelf(t_, rt);
        IntfSemicolon();
        bool anyDirective = Directives(m, rt);
        // Explicit ids do not advance the counter: for three methods of which the second says
        // DISPID 7, the ids are 1, 7 and 2.
        if (disp_ && !anyDirective) m->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(NextDispId()));
        // The method joins the type's list last, once its type, slot and directives are known.
        EnterMethod(t_, m, line);
        if (methodListServices.checkAttributes) methodListServices.checkAttributes(m);
    }

    // A directive word here: an identifier (or LIBRARY) that neither starts a visibility section
    // nor names a field.
    static int DirectiveHere() {
        // LIBRARY has its own token code, so it is caught before the identifier test.
        if (token.code == tLibrary) return kDirLibrary;
        if (token.code != tIdent) return 0;
        TokenCode next = PrefetchNextToken()->code;
        // A colon or comma after the identifier means a field list, which the member loop has to
        // report.
        if (next == tColon || next == tComma) return 0;
        int code = token.noKeywordScan ? 0 : GetCurrentDirective();
        if (IsIntfVisibilityWord(code)) return 0;
        // Zero means that no directive stands here. An identifier that is not a known directive
        // gives -1, which keeps the loop in Directives going and ends in the unknown-directive
        // message.
        return code < 0 ? 0 : (code == 0 ? -1 : code);
    }

    // The directives after a method heading, each with its ";"; whether there was any.
    bool Directives(Symbol* m, TypeRecord* rt) {
        bool any = false;
        for (int code; (code = DirectiveHere()) != 0;) {
            any = true;
            // Handled apart from the others because the expression moves the scanner past its own
            // end; the cases below leave their last token for the shared Scan.
            if (code == kDirDispId) {
                Scan();
                m->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(ConstIntExpr()));
                IntfSemicolon();
                continue;
            }
            // The directive is reported but still applied and consumed, so the method's remaining
            // directives are read normally.
            if (disp_) Error(kMsgDispinterfaceDirective);
            switch (code) {
                // Calling conventions overwrite one another, so the last one written holds.
                case kDirCdecl: rt->proc.callConv = kCallCdecl; break;
                case kDirPascal: rt->proc.callConv = kCallPascal; break;
                case kDirRegister: rt->proc.callConv = kCallRegister; break;
                case kDirSafecall: rt->proc.callConv = kCallSafecall; break;
                case kDirStdcall:
                case kDirWinapi: rt->proc.callConv = kCallStdcall; break;
                case kDirDeprecated: ParseDeprecated(m); break;
                case kDirExperimental: SetSymFlagsEx(m, kHintExperimental); break;
                case kDirLibrary: SetSymFlagsEx(m, kHintLibrary); break;
                case kDirPlatform: SetSymFlagsEx(m, kHintPlatform); break;
                case kDirOverload: rt->proc.routineFlags |= kProcFlagOverload; break;
                default: Error(kMsgUnknownDirective, token.text); break;
            }
            Scan();
            IntfSemicolon();
        }
        return any;
    }

    // Hint directives after END hold for the type and every member this declaration added.
    void Hints() { ParseMemberHints(sym_, t_->st.members, endMark_); }

    Symbol* sym_;
    Symbol* alias_;
    bool disp_;
    Symbol* typeParams_;
    // 0 is an ordinary declaration, 1 a fragment with a record of its own, 2 a fragment that
    // continues the existing record in place.
    int state_ = 0;
    // Set when the symbol already had an interface record that this declaration fills in; Run uses
    // it to detect a redeclaration.
    bool completing_ = false;
    TypeRecord* t_ = nullptr;
    // First of the older members when a fragment extends in place, otherwise null, so that hints
    // reach to the end of the list.
    Symbol* endMark_ = nullptr;
};

// The type section's entry point. The fragment state is not passed back, as this interface has no
// place for it.
TypeRecord* SectionInterface(Symbol* typeSym, Symbol* alias, int dispinterface, Symbol* typeParams) {
    return ParseInterfaceType(typeSym, alias, dispinterface ? tDispInterface : tInterface, nullptr, typeParams);
}

// An interface written in place (after E2058), from its word.
TypeRecord* InlineInterface(Symbol* sym, int dispinterface) {
    // Here the word is still the current token and must be passed, because ParseInterfaceType
    // expects to start behind it.
    Scan();  // INTERFACE or DISPINTERFACE
    return ParseInterfaceType(sym, nullptr, dispinterface ? tDispInterface : tInterface, nullptr, nullptr);
}

}  // namespace

// typeSym must not be null, since its type is read at once. fragmentState may be null.
TypeRecord* ParseInterfaceType(Symbol* typeSym, Symbol* alias, TokenCode word, int* fragmentState, Symbol* typeParams) {
    InterfaceParser parser(typeSym, alias, word, typeParams);
    return parser.Run(fragmentState);
}

// Has to run before type sections or in-place types containing interfaces are parsed, because
// those reach this parser through the two hooks set here.
void InstallInterfaceTypeParsers() {
    sectionServices.interfaceType = SectionInterface;
    structuredTypeParsers.interfaceType = InlineInterface;
}
