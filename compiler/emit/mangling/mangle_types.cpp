// Type encodings: builtin codes, the System templates that stand for strings, sets, arrays and
// interfaces, type names with their namespaces, template parameters and C++ type-name attributes.

#include <cstring>
#include <string>
#include <vector>

#include "attributes.h"
#include "cpp_unit_names.h"
#include "diagnostics.h"
#include "generic_type_args.h"
#include "header_symbols.h"
#include "instance_normalisation.h"
#include "mangle_parts.h"
#include "mangling_errors.h"
#include "members.h"
#include "name_hash.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_names.h"
#include "type_records.h"
#include "unit_symbols.h"

namespace {

constexpr char kSystemNamespace[] = "System";
// Ends the walk along base types even if the chain were circular.
constexpr int kMaxTypeNameAttrHops = 64;

// Builtin codes of integer types by the set of standard sizes that hold both bounds.
const char* IntegerTypeCode(std::uint16_t rangeSet) {
    // The whole mask must match. The results are the Itanium codes: "a" and "h" for signed and
    // unsigned char, "s" and "t" for short, "i" and "j" for int, "x" and "y" for long long. A null
    // result becomes an internal error in MangleType.
    switch (rangeSet) {
        case 85:
        case 255: return "a";
        case 254: return "h";
        case 84: return "s";
        case 252:
        case 248: return "t";
        case 80:
        case 240: return "i";
        case 224: return "j";
        case 64:
        case 320: return "x";
        case 128:
        case 640: return "y";
        default: return nullptr;
    }
}

// Only one mask is written as C++ bool. The others take the codes of unsigned char, unsigned short
// and int, and an unknown mask writes nothing.
const char* BooleanCode(std::uint16_t rangeSet) {
    switch (rangeSet) {
        case 255: return "b";
        case 254: return "h";
        case 248: return "t";
        case 80: return "i";
        default: return "";
    }
}

// The part gets id -1 because Itanium substitutions do not cover builtin types.
MangledPart Builtin(MangleContext* ctx, const char* code) {
    std::int32_t start = ctx->length;
    PushText(ctx, code);
    return {start, ctx->length, -1};
}

// "Pv": the encoding of untyped pointers, files and text files.
MangledPart VoidPointer(MangleContext* ctx) {
    std::int32_t start = ctx->length;
    PushText(ctx, "Pv");
    // A pointer is a compound type and so becomes a candidate, even though what it points to is
    // builtin.
    return RegisterSimple(ctx, start);
}

// Adds nothing when the mode has no namespaces, so callers need not check. The -1 drops the
// terminator from the array size, leaving six characters.
void PushSystemComponent(NameParam* np) {
    if (!WithNamespaces(np->ctx)) return;
    std::int32_t begin = np->ctx->length;
    PushLimitedSourceName(np->ctx, kSystemNamespace, static_cast<std::int32_t>(sizeof kSystemNamespace - 1));
    AddComponent(np, begin);
}

// Opens System::name (just name without namespaces).
void BeginSystemName(NameParam* np, MangleContext* ctx, const char* name) {
    // The name is left open on purpose: the caller may still add template arguments and must then
    // call EndName.
    BeginName(np, ctx, true);
    PushSystemComponent(np);
    std::int32_t begin = ctx->length;
    PushSourceName(ctx, name);
    AddComponent(np, begin);
}

// With namespaces, the first WideString in a name comes out as "N6System10WideStringE".
MangledPart SystemName(MangleContext* ctx, const char* name) {
    NameParam np;
    BeginSystemName(&np, ctx, name);
    return EndName(&np);
}

// System::name<args>, the arguments written by writeArgs into the word list.
template <typename WriteArgs>
MangledPart SystemTemplate(MangleContext* ctx, const char* name, WriteArgs writeArgs) {
    NameParam np;
    BeginSystemName(&np, ctx, name);
    // The template's name is registered before its arguments, which keeps the candidates in the
    // order the Itanium scheme numbers them.
    PushTemplateArgs(&np, writeArgs);
    return EndName(&np);
}

// A literal template argument: "L", the type's code, the value, "E".
MangledPart TemplateLiteral(MangleContext* ctx, TypeRecord* type, const char* code, std::int64_t value) {
    // When a type is given, its encoding replaces the code. Without one, code "h" and value 20
    // give "Lh20E". Literals are not substitution candidates, so the part has id -1.
    std::int32_t start = ctx->length;
    PushText(ctx, "L");
    if (type)
        MangleType(ctx, type, false);
    else
        PushText(ctx, code);
    PushDecimal(ctx, value);
    PushText(ctx, "E");
    return {start, ctx->length, -1};
}

// ---- C++ type-name attributes --------------------------------------------------------------

// The kinds of a type-name attribute are those of the unit's special symbols.
const HppTypeNameAttr* TypeNameAttr(const Symbol* sym) {
    // Goes from the symbol to the symbol of the type it was derived from, until one carries a
    // non-empty object type name. The nearest attribute wins; null means that none was found
    // within the limit.
    for (int hop = 0; sym && hop < kMaxTypeNameAttrHops; ++hop) {
        auto* attr = static_cast<const HppTypeNameAttr*>(static_cast<const void*>(GetAttr(sym, kAttrHppTypeName)));
        if (attr && (attr->kindBits & kSpecialObjTypeName) && attr->objTypeName && attr->objTypeName[0]) return attr;
        sym = GetTypedTypeBaseTypeSym(sym);
    }
    return nullptr;
}

// Copies an Itanium encoding while walking its structure, so that its parts become candidates as
// the C++ compiler would register them.
class EncodingWalk {
public:
    // Keeps only a pointer to the text, which must stay alive and be zero-terminated while the
    // walk runs.
    EncodingWalk(MangleContext* ctx, const char* text) : ctx_(ctx), p_(text) {}

    // Writes encodings until the text ends or the walk gives up. The id is handed back only when
    // the last part begins where the output began, that is, when one encoding covers the whole
    // text.
    MangledPart Run() {
        std::int32_t start = ctx_->length;
        MangledPart last{start, start, -1};
        while (*p_ && !stopped_) last = Type();
        return {start, ctx_->length, last.start == start ? last.id : -1};
    }

private:
    // Used where the structure cannot be followed: the remaining text goes out unchanged and the
    // flag ends the loops in every level of the recursion.
    void CopyRest() {
        PushText(ctx_, p_);
        p_ += std::strlen(p_);
        stopped_ = true;
    }

    // A source name: its length and that many bytes, copied.
    void CopySourceName() {
        const char* begin = p_;
        std::int64_t n = 0;
        while (IsAsciiDigit(*p_)) n = n * 10 + (*p_++ - '0');
        // A length greater than what is left is cut to the rest of the text, so "5Ab" is copied as
        // it stands.
        std::int32_t available = static_cast<std::int32_t>(std::strlen(p_));
        if (n > available) n = available;
        PushBytes(ctx_, begin, static_cast<std::int32_t>(p_ - begin));
        PushBytes(ctx_, p_, static_cast<std::int32_t>(n));
        p_ += n;
    }

    // Template arguments after the part named by prefix: registered with it as a template-id.
    MangledPart TemplateArgs(const MangledPart& prefix) {
        WordList words;
        InitWordList(&words);
        // The prefix is the first word, so the registered template-id covers both the name and its
        // arguments.
        AddWord(ctx_, &words, prefix);
        PushText(ctx_, "I");
        ++p_;
        while (*p_ && *p_ != 'E' && !stopped_) AddWord(ctx_, &words, Type());
        // If the text ends early there is no "E" to copy, and none is made up.
        if (*p_ == 'E') {
            PushText(ctx_, "E");
            ++p_;
        }
        return RegisterWords(ctx_, prefix.start, &words);
    }

    // The text's own "N" and "E" are skipped, not copied, because BeginName and EndName supply
    // them. The same holds for the "I" and "E" around arguments, which come from PushTemplateArgs.
    MangledPart Nested() {
        NameParam np;
        BeginName(&np, ctx_, true);
        ++p_;
        while (*p_ && *p_ != 'E' && !stopped_) {
            std::int32_t begin = ctx_->length;
            if (IsAsciiDigit(*p_)) {
                CopySourceName();
                // Arguments need a component to attach to. An "I" at the very start, like any
                // other unexpected letter, leads to a plain copy of the rest.
                AddComponent(&np, begin);
            } else if (*p_ == 'I' && np.components > 0) {
                ++p_;
                PushTemplateArgs(&np, [&](WordList* args) {
                    while (*p_ && *p_ != 'E' && !stopped_) AddWord(ctx_, args, Type());
                    if (*p_ == 'E') ++p_;
                });
            } else {
                CopyRest();
            }
        }
        if (*p_ == 'E') ++p_;
        return EndName(&np);
    }

    // Copies one type and returns its part. The current character must not be the terminator. Each
    // path either consumes text or sets stopped_, which is what makes the calling loops end.
    MangledPart Type() {
        std::int32_t start = ctx_->length;
        char c = *p_;
        if (IsAsciiDigit(c)) {
            CopySourceName();
            MangledPart name = RegisterSimple(ctx_, start);
            return *p_ == 'I' ? TemplateArgs(name) : name;
        }
        switch (c) {
            case 'C':
            case 'G':
            case 'K':
            case 'O':
            case 'P':
            case 'R':
            case 'U':
            case 'V':
            case 'r': {
                PushBytes(ctx_, p_++, 1);
                // A vendor qualifier carries its own name, as in "U9__closure", and that name has
                // to be copied before the type it applies to.
                if (c == 'U') CopySourceName();
                // A mark with nothing after it has no inner type to qualify, so it is left
                // unregistered.
                if (!*p_) return {start, ctx_->length, -1};
                // The inner type is registered before the marked one: "PKc" yields "Kc" first and
                // then "PKc".
                MangledPart inner = Type();
                return RegisterQualified(ctx_, start, inner);
            }
            case 'D':
            case 'S': {
                // Second letters of the two-letter codes that can be copied blindly. A numbered
                // substitution such as "S_" is not among them, since it depends on the candidates
                // counted so far, and sends the walk to CopyRest.
                const char* pairs = c == 'D' ? "adefhins" : "abdiost";
                // This test has to come before strchr, which would also find the terminator and so
                // accept a lone letter. A "D" or "S" at the end of the text is dropped.
                if (!p_[1]) {
                    ++p_;
                    stopped_ = true;
                    return {start, start, -1};
                }
                if (!std::strchr(pairs, p_[1])) {
                    CopyRest();
                    return {start, ctx_->length, -1};
                }
                PushBytes(ctx_, p_, 2);
                p_ += 2;
                return {start, ctx_->length, -1};
            }
            case 'N': return Nested();
            case 'u': {
                PushBytes(ctx_, p_++, 1);
                CopySourceName();
                // A vendor type is a candidate in the Itanium scheme, although it is used like a
                // builtin.
                return RegisterSimple(ctx_, start);
            }
            default: break;
        }
        // Single-letter builtin types. The letters "r" and "u" were dealt with above, while "k",
        // "p" and "q" fall through to the plain copy.
        if ((c >= 'a' && c <= 'j') || (c >= 'l' && c <= 'o') || c == 's' || c == 't' || (c >= 'v' && c <= 'z')) {
            PushBytes(ctx_, p_++, 1);
            return {start, ctx_->length, -1};
        }
        CopyRest();
        return {start, ctx_->length, -1};
    }

    MangleContext* ctx_;
    const char* p_;
    bool stopped_ = false;
};

// "N" attributes: components split at ':', each "N" and a name or "G" and an encoding.
MangledPart NamedTypeNameAttr(MangleContext* ctx, TypeRecord* type, const HppTypeNameAttr* attr) {
    std::vector<std::string> components;
    std::string current;
    for (const char* p = attr->objTypeName; *p; ++p) {
        if (*p == ':') {
            components.push_back(current);
            current.clear();
        } else {
            current += *p;
        }
    }
    components.push_back(current);
    // An external symbol is already named in full by its attribute, so the unit's namespace is
    // left out.
    bool addNamespace = WithNamespaces(ctx) && !(attr->kindBits & kSpecialExternalSym);
    // A single plain name needs no nesting and is registered on its own. Reading its first
    // character is fine because TypeNameAttr rejects empty names.
    if (components.size() == 1 && !addNamespace && components[0][0] == 'N') {
        std::int32_t start = ctx->length;
        PushLimitedSourceName(ctx, components[0].data() + 1, static_cast<std::int32_t>(components[0].size() - 1));
        return RegisterSimple(ctx, start);
    }
    NameParam np;
    BeginName(&np, ctx, true);
    if (addNamespace) PushNamespaceComponents(&np, UnitOfType(ctx, type));
    for (const std::string& c : components) {
        // Empty components are passed over, so "NFoo::NBar" gives the same result as a single
        // colon.
        if (c.empty()) continue;
        std::int32_t begin = ctx->length;
        if (c[0] == 'N') {
            PushLimitedSourceName(ctx, c.data() + 1, static_cast<std::int32_t>(c.size() - 1));
        } else if (c[0] == 'G') {
            // A "G" component is already encoded and goes out byte for byte, whereas an "N"
            // component still needs its length in front.
            PushBytes(ctx, c.data() + 1, static_cast<std::int32_t>(c.size() - 1));
        } else {
            continue;
        }
        AddComponent(&np, begin);
    }
    return EndName(&np);
}

// The attribute that names the type in C++, when it has one of the forms "G", "B" or "N".
const HppTypeNameAttr* ApplicableTypeNameAttr(TypeRecord* type) {
    const HppTypeNameAttr* attr = type->typeSym ? TypeNameAttr(type->typeSym) : nullptr;
    if (!attr) return nullptr;
    // An attribute with another first letter is ignored as a whole, and the type is then encoded
    // by its form.
    char form = attr->objTypeName[0];
    return form == 'G' || form == 'B' || form == 'N' ? attr : nullptr;
}

// Lets MangleType choose the marks of a class reference before anything has been written.
bool HasTypeNameAttr(TypeRecord* type) { return ApplicableTypeNameAttr(type) != nullptr; }

// The type written from its symbol's C++ type-name attribute; false when it has none that applies.
bool WriteTypeNameAttr(MangleContext* ctx, TypeRecord* type, MangledPart* part) {
    // The part is filled in only when the result is true, so callers must not read it after false.
    const HppTypeNameAttr* attr = ApplicableTypeNameAttr(type);
    if (!attr) return false;
    const char* text = attr->objTypeName;
    std::int32_t start = ctx->length;
    switch (text[0]) {
        case 'G': *part = EncodingWalk(ctx, text + 1).Run(); break;
        case 'B':
            // The text is taken as finished: nothing in it is analysed or registered, so it can
            // never be replaced by a substitution.
            PushText(ctx, text + 1);
            *part = {start, ctx->length, -1};
            break;
        case 'N': *part = NamedTypeNameAttr(ctx, type, attr); break;
        default: return false;
    }
    // The context keeps the id of the part last written from an attribute, or -1 when that part
    // was not registered.
    ctx->attrId = part->id;
    return true;
}

// ---- type names ----------------------------------------------------------------------------

Symbol* OwnNameSymbol(TypeRecord* type) {
    // For a nested type the member symbol in the declaring type is preferred. The type's own
    // symbol is used when there is no such member or no declaring type.
    Symbol* member = type->outerType ? FindMemberTypeSym(type) : nullptr;
    return member ? member : type->typeSym;
}

// A type without a symbol still has a name, the one for builtin types.
const char* OwnName(TypeRecord* type) {
    Symbol* sym = OwnNameSymbol(type);
    return sym ? sym->name : GetBuiltInTypeName(type);
}

// The global name of a type that has no declaring type, one registered component.
void PushGlobalTypeName(NameParam* np, TypeRecord* type) {
    MangleContext* ctx = np->ctx;
    std::int32_t begin = ctx->length;
    const char* name = OwnName(type);
    // The cast matters for names that begin with a non-ASCII character: as unsigned bytes they are
    // above 'A' and count as letters, while as signed ones they could be negative and take the
    // last branch. '@' lies just below 'A' and so reaches its own branch.
    auto first = static_cast<unsigned char>(name[0]);
    if (first >= 'A' || name[0] == ':') {
        PushCppName(ctx, name);
    } else if (name[0] == '@') {
        std::string changed = name;
        changed[0] = '_';
        PushCppName(ctx, changed.c_str());
    } else {
        // Names that begin with some other character get the unit's namespace and "_" in front,
        // which keeps equal names from different units apart. In unit Foo such a name starts with
        // "Foo_".
        StrBuf sb;
        StrBufInit(&sb, &MemAllocator);
        StrBufAppend(&sb, NamespaceOf(UnitOfType(ctx, type)));
        StrBufAppend(&sb, "_");
        AppendCppName(&sb, name);
        PushSourceName(ctx, sb.data, StrBufLength(&sb));
        StrBufFree(&sb);
    }
    AddComponent(np, begin);
}

// One level of a name string and the levels it is declared in; instance arguments after each level
// that adds type parameters. Returns the type parameters counted so far.
std::int32_t PushNameLevel(NameParam* np, TypeRecord* type, TypeList* args, bool instance) {
    MangleContext* ctx = np->ctx;
    std::int32_t outerCount = 0;
    if (type->outerType) {
        outerCount = PushNameLevel(np, type->outerType, args, instance);
        std::int32_t begin = ctx->length;
        PushCppName(ctx, OwnName(type));
        AddComponent(np, begin);
    } else {
        PushGlobalTypeName(np, type);
    }
    // Without an instance there are no arguments to divide among the levels, so the count is not
    // needed.
    if (!instance) return 0;
    std::int32_t total = CountTotalGenericParams(type);
    // A level that adds no parameters of its own passes the count on and writes no empty argument
    // list.
    if (total <= outerCount) return outerCount;
    PushTemplateArgs(np, [&](WordList* words) {
        // The list holds the arguments of every level, so those already written by the outer
        // levels are skipped. The loop also ends if the list is shorter than the parameter count.
        TypeList* arg = SkipTypeArgList(args, outerCount);
        for (std::int32_t i = outerCount; i < total && arg; ++i, arg = arg->next)
            AddWord(ctx, words, MangleType(ctx, arg->type, false));
    });
    return total;
}

// The type whose name an instance is written by: its generic type.
TypeRecord* InstanceNamedType(TypeRecord* type) {
    return IsGenericInstance(type) && type->gen.genericType ? type->gen.genericType : type;
}

// Itanium counts the first parameter as "T_", the second as "T0_" and the third as "T1_", hence
// the position - 1 below.
MangledPart TemplateParam(MangleContext* ctx, TypeRecord* type) {
    std::int32_t start = ctx->length;
    std::int32_t position = type->typeSym ? GetGenericParamIndex(type->typeSym) : 0;
    TypeRecord* owner = type->param.owner;
    // The owner counts as a method when it is a routine with a method flag, is not "of object" and
    // is not the type of a declared type name.
    bool methodOwner = owner && owner->form == kFormProcedure && !(owner->proc.routineFlags & kProcFlagOfObject) &&
                       (owner->proc.routineFlags & (kProcFlagClassMethod | kProcFlagMethod)) &&
                       !(owner->typeSym && owner->typeSym->kind == kSymType);
    // For a type's parameter the position is made relative to its own level. In
    // TOuter<T>.TInner<U>, an index of 1 for U less the one outer parameter gives 0, so U is "T_".
    // A method's parameter keeps its index.
    if (!methodOwner && owner) position -= CountTotalGenericParams(owner->outerType);
    if (position <= 0) {
        PushText(ctx, "T_");
    } else {
        PushText(ctx, "T");
        PushDecimal(ctx, position - 1);
        PushText(ctx, "_");
    }
    return RegisterSimple(ctx, start);
}

MangledPart RealTypeCode(MangleContext* ctx, TypeRecord* type) {
    // Only single and double have a C++ builtin of their own. The rest are classes in System, and
    // a comp with a non-zero scale is written as Currency, as is any subtype not listed.
    switch (type->real.subtype) {
        case kReal48: return SystemName(ctx, "Real48");
        case kRealSingle: return Builtin(ctx, "f");
        case kRealDouble: return Builtin(ctx, "d");
        case kRealExtended: return SystemName(ctx, "Extended80");
        case kRealComp: return SystemName(ctx, type->real.scale ? "Currency" : "Comp");
        default: return SystemName(ctx, "Currency");
    }
}

// Written as Set<element, low, high>, with the bounds as literals of the element type.
MangledPart SetType(MangleContext* ctx, TypeRecord* type) {
    TypeRecord* element = type->set.elementType;
    return SystemTemplate(ctx, "Set", [&](WordList* args) {
        AddWord(ctx, args, MangleType(ctx, element, false));
        std::int64_t low = element ? element->ord.low : 0;
        std::int64_t high = element ? element->ord.high : 0;
        // The bounds of an AnsiChar set are brought into the range of a signed char, so 0 and 255
        // become 0 and -1.
        if (element && element->form == kFormAnsiChar) {
            low = static_cast<std::int8_t>(low);
            high = static_cast<std::int8_t>(high);
        }
        AddWord(ctx, args, TemplateLiteral(ctx, element, "", low));
        AddWord(ctx, args, TemplateLiteral(ctx, element, "", high));
    });
}

MangledPart InterfaceType(MangleContext* ctx, TypeRecord* type) {
    // The argument is written with PushTypeName because MangleType would come straight back here
    // for an interface and never end.
    return SystemTemplate(ctx, "OstrelInterface", [&](WordList* args) { AddWord(ctx, args, PushTypeName(ctx, type)); });
}

TypeRecord* DynArrayElement(const TypeRecord* type) {
    // A null result is allowed: MangleType writes it as "v".
    return type->dyn.arrayType ? type->dyn.arrayType->arr.elementType : nullptr;
}

// Writes a pointer to a function, with the closure qualifier in front for "of object" types. A
// procedure of object with one Integer parameter gives "U9__closurePFviE".
MangledPart RoutineTypeEncoding(MangleContext* ctx, TypeRecord* type) {
    std::int32_t start = ctx->length;
    bool closure = type->proc.routineFlags & kProcFlagOfObject;
    if (closure) PushText(ctx, "U9__closure");
    std::int32_t pointerStart = ctx->length;
    PushText(ctx, "P");
    std::int32_t functionStart = ctx->length;
    PushText(ctx, "F");
    WordList words;
    InitWordList(&words);
    TypeRecord* result = type->proc.resultType;
    // MangleRoutineArgs writes a safecall result as the last argument, so it is left out of the
    // result position here.
    bool resultArgument = type->proc.callConv == kCallSafecall && result && result->form != kFormUntyped;
    if (!resultArgument) AddWord(ctx, &words, result ? MangleType(ctx, result, false) : Builtin(ctx, "v"));
    MangleRoutineArgs(ctx, type, &words, false);
    PushText(ctx, "E");
    // Registration goes from the inside out: the function, the pointer to it, then the closure.
    // Each uses its own start, as each text contains the one before.
    MangledPart part = RegisterWords(ctx, functionStart, &words);
    part = RegisterQualified(ctx, pointerStart, part);
    if (closure) part = RegisterQualified(ctx, start, part);
    return part;
}

}  // namespace

// Only classes, records and objects are asked for a recorded unit. Other forms, and those three
// when nothing is recorded, go by their type symbol. A null type gives the fallback.
UnitRecord* DeclaringUnitOf(TypeRecord* type, UnitRecord* fallback) {
    if (type) {
        switch (type->form) {
            case kFormClass:
            case kFormRecord:
            case kFormObject:
                if (type->st.declUnit) return type->st.declUnit;
                break;
            default: break;
        }
        if (type->typeSym)
            if (UnitRecord* unit = GetUnitOf(type->typeSym)) return unit;
    }
    return fallback;
}

UnitRecord* UnitOfType(const MangleContext* ctx, TypeRecord* type) { return DeclaringUnitOf(type, ctx->unit); }

bool IsExternalSymType(TypeRecord* type) {
    return type->typeSym && IsSpecialSymEx(nullptr, type->typeSym, kSpecialExternalSym);
}

void PushNamespaceComponents(NameParam* np, UnitRecord* unit) {
    // The callback captures nothing, so the name under construction travels through the data
    // pointer.
    IterateNamespacesOfUnitName(
        unit,
        [](const char* text, std::int32_t length, void* data) {
            auto* name = static_cast<NameParam*>(data);
            std::int32_t begin = name->ctx->length;
            PushLimitedSourceName(name->ctx, text, length);
            AddComponent(name, begin);
            return 0;
        },
        np);
}

// Writes the components only. The caller has to open the name, add any namespace before this call
// and close the name after it.
void PushTypeNameStr(NameParam* np, TypeRecord* type) {
    bool instance = IsGenericInstance(type);
    PushNameLevel(np, InstanceNamedType(type), instance ? type->gen.typeArgs : nullptr, instance);
}

// Properties of the name, such as its symbol and unit, are read from the generic type, while the
// type itself is passed on so that an instance keeps its arguments.
MangledPart PushTypeName(MangleContext* ctx, TypeRecord* type) {
    TypeRecord* named = InstanceNamedType(type);
    NameParam np;
    if (IsExternalSymType(named)) {
        // A name that C++ already declares gets neither the unit's namespace nor nesting.
        BeginName(&np, ctx, false);
        PushTypeNameStr(&np, type);
        return EndName(&np);
    }
    Symbol* sym = named->typeSym;
    // A type declared inside a routine is written as a local name, with the routine's encoding as
    // its prefix. The whole text is registered as one candidate.
    Symbol* routine = sym && sym->level > 0 ? GetOuterProcSym(sym) : nullptr;
    if (routine) {
        std::int32_t start = ctx->length;
        MangleProcName(ctx, routine, 1);
        const char* local = GetLocalName(sym);
        PushSourceName(ctx, local ? local : sym->name);
        return RegisterSimple(ctx, start);
    }
    bool namespaces = WithNamespaces(ctx);
    // A declaring type needs nesting even in a mode without namespaces.
    BeginName(&np, ctx, namespaces || named->outerType);
    if (namespaces) PushNamespaceComponents(&np, UnitOfType(ctx, named));
    PushTypeNameStr(&np, type);
    return EndName(&np);
}

// Handles null first, then normalises an instance, then tries the C++ name attribute, and only
// then encodes by form. Parts nested in the type come back here, so candidates are registered as
// the text grows.
MangledPart MangleType(MangleContext* ctx, TypeRecord* type, bool constRequest) {
    if (!type) return Builtin(ctx, "v");
    if (IsGenericInstance(type)) type = MANormalizeInstantiatedType(type, ctx->unit);
    MangledPart part;
    // These forms look at the attribute in their own case below, because there the "P" or "K"
    // marks must be written before the name.
    bool ownAttribute = type->form == kFormDynArray || type->form == kFormClass || type->form == kFormClassRef;
    if (!ownAttribute && type->typeSym && type->typeSym->kind == kSymType && WriteTypeNameAttr(ctx, type, &part))
        return part;
    switch (type->form) {
        case kFormUntyped: return Builtin(ctx, "v");
        case kFormBoolean: return Builtin(ctx, BooleanCode(type->ord.rangeMask));
        case kFormAnsiChar: return Builtin(ctx, "c");
        case kFormWideChar: return Builtin(ctx, "w");
        case kFormEnum: {
            // A subrange of an enumeration has no C++ counterpart and is named by the enumeration
            // it is based on.
            TypeRecord* base = type->ord.baseType && type->ord.baseType->form == kFormEnum ? type->ord.baseType : type;
            return PushTypeName(ctx, base);
        }
        case kFormInteger:
        case kFormInt64: {
            const char* code = IntegerTypeCode(type->ord.rangeMask);
            if (!code) InternalError("MA", kMaIntegerRangeSet);
            return Builtin(ctx, code);
        }
        case kFormPointer: {
            TypeRecord* target = type->ptr.baseType;
            // A pointer to itself is written as a void pointer too, since following its target
            // would never end.
            if (!target || target == type || target->form == kFormUntyped) return VoidPointer(ctx);
            // The const request reaches the target only if that is not a pointer, record or
            // variant. A const pointer to AnsiChar is "PKc".
            bool constant = constRequest && target->form != kFormPointer && target->form != kFormRecord &&
                            target->form != kFormVariant;
            return WithMarks(ctx, "P", constant, [&] { return MangleType(ctx, target, false); });
        }
        case kFormDynArray:
            return WithMarks(ctx, nullptr, constRequest, [&] {
                MangledPart inner;
                // The attribute names only what follows the const mark, so it is tried inside
                // WithMarks.
                if (WriteTypeNameAttr(ctx, type, &inner)) return inner;
                return SystemTemplate(ctx, "DynamicArray", [&](WordList* args) {
                    AddWord(ctx, args, MangleType(ctx, DynArrayElement(type), false));
                });
            });
        case kFormClass:
            // Class variables hold references, which C++ sees as pointers: without namespaces a
            // class TFoo is "P4TFoo".
            return WithMarks(ctx, "P", constRequest, [&] {
                MangledPart inner;
                if (WriteTypeNameAttr(ctx, type, &inner)) return inner;
                return PushTypeName(ctx, type);
            });
        case kFormClassRef: {
            TypeRecord* classType = type->ref.classType;
            // A class reference is written by its own name only if it has a symbol and its class
            // has an ancestor, or if an attribute names it. Otherwise it is a pointer to System's
            // TMetaClass.
            bool named = classType && classType->form == kFormClass && classType->st.ancestor && type->typeSym;
            if (HasTypeNameAttr(type) || named)
                return WithMarks(ctx, nullptr, constRequest, [&] {
                    MangledPart inner;
                    if (WriteTypeNameAttr(ctx, type, &inner)) return inner;
                    return PushTypeName(ctx, type);
                });
            return WithMarks(ctx, "P", constRequest, [&] { return SystemName(ctx, "TMetaClass"); });
        }
        case kFormProcedure: return RoutineTypeEncoding(ctx, type);
        case kFormReal: return RealTypeCode(ctx, type);
        case kFormSet: return SetType(ctx, type);
        case kFormShortString: {
            // The size includes the length byte, so a string of at most 20 characters has size 21
            // and gives the argument "Lh20E". A negative size is written as the maximum of 255.
            std::int64_t maximum = type->size < 0 ? 255 : type->size - 1;
            return SystemTemplate(ctx, "SmallString", [&](WordList* args) {
                AddWord(ctx, args, TemplateLiteral(ctx, nullptr, "h", maximum));
            });
        }
        case kFormAnsiString:
            return SystemTemplate(ctx, "AnsiStringT", [&](WordList* args) {
                AddWord(ctx, args, TemplateLiteral(ctx, nullptr, "t", type->arr.arrayFlags));
            });
        case kFormWideString: return SystemName(ctx, "WideString");
        case kFormUnicodeString: return SystemName(ctx, "UnicodeString");
        case kFormInterface: return InterfaceType(ctx, type);
        case kFormArray: {
            TypeRecord* index = type->arr.indexType;
            // An array indexed from 1 to 10 gives 10 - 1 + 1, written "Li10E". The count is 0 when
            // the index type is missing or the size is negative.
            std::int64_t count = index && type->size >= 0 ? index->ord.high - index->ord.low + 1 : 0;
            return SystemTemplate(ctx, "StaticArray", [&](WordList* args) {
                AddWord(ctx, args, MangleType(ctx, type->arr.elementType, false));
                AddWord(ctx, args, TemplateLiteral(ctx, nullptr, "i", count));
            });
        }
        case kFormRecord:
        case kFormObject: return PushTypeName(ctx, type);
        // The symbol's name keeps differently named variant types apart in the link name.
        case kFormVariant: return SystemName(ctx, type->typeSym ? type->typeSym->name : "Variant");
        case kFormFile:
        case kFormText: return VoidPointer(ctx);
        case kFormHelper: {
            TypeRecord* extended = type->st.cls.extendedType;
            // A helper for a class is marked as a pointer like the class itself. Helpers for other
            // types are written by name alone.
            if (extended && extended->form == kFormClass)
                return WithMarks(ctx, "P", constRequest, [&] { return PushTypeName(ctx, type); });
            return PushTypeName(ctx, type);
        }
        case kFormTypeParam: return TemplateParam(ctx, type);
        case kFormInstantiated: {
            TypeRecord* generic = type->gen.genericType;
            // An instance that is still in this form takes its marks from its generic type: the
            // interface template, a pointer for classes and class helpers, or the bare name.
            // Without a generic type it also gets the bare name.
            std::uint8_t form = generic ? generic->form : static_cast<std::uint8_t>(kFormUntyped);
            if (form == kFormInterface) return InterfaceType(ctx, type);
            bool classHelper =
                form == kFormHelper && generic->st.cls.extendedType && generic->st.cls.extendedType->form == kFormClass;
            if (form == kFormClass || classHelper)
                return WithMarks(ctx, "P", constRequest, [&] { return PushTypeName(ctx, type); });
            return PushTypeName(ctx, type);
        }
        // A type form without a case stops the compilation here, so a new form needs its own
        // encoding above.
        default: InternalError("MA", kMaTypeForm);
    }
}
