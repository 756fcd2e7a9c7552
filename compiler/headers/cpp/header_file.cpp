// The C++ header of a compiled unit or package.

#include "header_file.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "attributes.h"
#include "cpp_keywords.h"
#include "cpp_literals.h"
#include "cpp_unit_names.h"
#include "diagnostics.h"
#include "file_names.h"
#include "header_passes.h"
#include "header_symbols.h"
#include "hpp_constants.h"
#include "hpp_namespaces.h"
#include "hpp_state.h"
#include "hpp_text.h"
#include "hpp_type_declarations.h"
#include "memory.h"
#include "options.h"
#include "symbol.h"
#include "symbol_table.h"
#include "unit.h"
#include "unit_list.h"
#include "unit_symbols.h"
#include "utf8_files.h"

namespace hpp {

namespace {

constexpr std::int32_t kMsgCannotCreateOutput = ErrId(121);  // F2039
constexpr std::int32_t kMsgWriteError = ErrId(124);          // x2042
constexpr std::int32_t kMsgCloseError = ErrId(125);          // x2043
constexpr std::int32_t kTextUnitDeprecated = MsgId(0, 102);

constexpr std::size_t kStreamBuffer = 65536;
constexpr std::size_t kMaxPath = 259;
constexpr std::uint32_t kImageFormatBits = 0xFF801FFFu;
constexpr std::uint32_t kImageArchitectureBits = 0xE000u;
constexpr std::uint8_t kEmitEnd = 0x01;
constexpr std::uint8_t kEmitOpenNamespace = 0x02;
constexpr std::uint8_t kEmitCloseNamespace = 0x04;
constexpr std::uint8_t kEmitLinkUnit = 0x08;
constexpr std::uint8_t kEmitNoUsingNamespace = 0x10;
constexpr std::uint8_t kEmitLegacyHeader = 0x20;
constexpr std::uint32_t kHintDeprecated = 1;

bool IsPackage(const UnitRecord* unit) { return (unit->flags & kUnitPackage) != 0; }

// A header file open for writing through the text writer, its buffer living as long as it does.
class HeaderStream {
public:
    // Null stream when the file cannot be created.
    explicit HeaderStream(const std::string& path) : path_(path), buffer_(kStreamBuffer) {
        file_ = ufopen(path.c_str(), "w");
        if (file_) std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
    }
    ~HeaderStream() {
        if (file_) std::fclose(file_);
    }
    HeaderStream(const HeaderStream&) = delete;
    HeaderStream& operator=(const HeaderStream&) = delete;

    std::FILE* file() const { return file_; }
    // A header cut short by a full disk must not stand behind a successful compile.
    int Close() {
        std::FILE* f = file_;
        file_ = nullptr;
        bool writeFailed = std::fflush(f) != 0 || std::ferror(f) != 0;
        int closed = std::fclose(f);
        if (writeFailed) Fatal(kMsgWriteError, path_.c_str());
        if (closed != 0) Fatal(kMsgCloseError, path_.c_str());
        return closed;
    }

private:
    std::string path_;
    std::vector<char> buffer_;
    std::FILE* file_;
};

// What one header borrows from the compiler while it is written, given back also when a fatal
// error ends the compilation inside it.
class HeaderRun {
public:
    HeaderRun() : referenceLevel_(compOptions.switches['Y' - 'A']), heapMark_(HZSize(heapZone)) {
        gen.hppWorkZone = HZNew();
    }
    ~HeaderRun() {
        out.hppF = nullptr;
        Finalize();
        compOptions.switches['Y' - 'A'] = referenceLevel_;
        HZShrink(heapZone, heapMark_);
        HZDispose(gen.hppWorkZone);
        gen.hppWorkZone = nullptr;
    }
    HeaderRun(const HeaderRun&) = delete;
    HeaderRun& operator=(const HeaderRun&) = delete;

private:
    std::uint8_t referenceLevel_;
    std::int32_t heapMark_;
};

bool EndsWithSeparator(const std::string& dir) {
    char last = dir.empty() ? '\0' : dir.back();
    return last == '\\' || last == '/' || last == ':';
}

std::string OutputDirectory(const char* sourcePath) {
    std::string dir;
    if (compOptions.hppOutputDir[0]) {
        dir = compOptions.hppOutputDir;
    } else if (compOptions.exeOutputDir[0]) {
        dir = compOptions.exeOutputDir;
    } else {
        char part[kFnMax];
        dir = FnSepDir(sourcePath, part);
    }
    if (!dir.empty() && !EndsWithSeparator(dir)) dir += '\\';
    return dir;
}

std::string NamePart(const char* path) {
    char part[kFnMax];
    return FnSepName(path, part);
}

void WriteBanner() {
    std::fwrite("\xEF\xBB\xBF", 1, 3, out.hppF);
    Format("// Ostrel C++ header of a compiled unit");
    NL();
    Format("// Written by the Ostrel compiler for the C++ compiler of this platform");
    NL();
    Format("// Every change is lost when the unit is compiled again");
    NL();
}

void WriteDeprecatedUnitBlock(UnitRecord* unit) {
    char format[256];
    LoadStrUTF8(kTextUnitDeprecated, format);
    char name[256];
    MakeCppStringLiteral(name, sizeof name, unit->unitSym->name, -1);
    std::vector<char> text(std::strlen(format) + std::strlen(name) + 1);
    std::snprintf(text.data(), text.size(), format, name);
    Format("#if !defined(_NO_DEPRECATED_UNIT_MSG)");
    NL();
    Format("#pragma message(\"%s\")", text.data());
    NL();
    Format("#endif");
    NL();
}

void WriteSystemDefines() {
    Format("#define KVC32_HAS_CLASSMETHODS  // Flag we'll use __classmethod");
    NL();
    Format("#define ANSISTRING_AS_TEMPLATE  // Flag AnsiStringT<CP> support");
    NL();
    if (!(compOptions.featureFlags & kFeatureAnsiMode)) {
        Format("#define _OSTREL_STRING_UNICODE  // System::String -> UTF16");
        NL();
    }
    Format("#define _OSTREL_WEAKINTFREF     // Ostrel Interface can be [weak]");
    NL();
    Include("sysmac", "h", nullptr);
}

void WritePackageComments() {
    struct Setting {
        const char* label;
        const char* value;
    };
    // The output extension is the one -TX (or the source) chose, not the default of the kind.
    const char* extension = compOptions.extensionFlags ? compOptions.outputExtension : "";
    const Setting settings[] = {
        {"SO_NAM", compOptions.libName},
        {"SO_PFX", compOptions.libPrefix},
        {"SO_SFX", compOptions.libSuffix},
        {"SO_VER", compOptions.libVersion},
        {"PRG_EXT", extension},
        {"VKI_DIR", compOptions.vkiOutputDir},
        {"OBJ_DIR", compOptions.objOutputDir},
    };
    for (const Setting& s : settings) {
        if (!s.value[0]) continue;
        Format("// %s: %s", s.label, s.value);
        NL();
    }
}

void CheckImageWord(const UnitRecord* used) {
    std::uint32_t want = (compOptions.featureFlags & kFeatureAnsiMode) ? 0x2000004Du : 0x2000034Du;
    bool format = (used->magic & kImageFormatBits) == want;
    bool architecture = compOptions.platform == 0 ||
                        (used->magic & kImageArchitectureBits) == (CurrentUnitMagic() & kImageArchitectureBits);
    if (!format || !architecture) InternalError("GH", kGhIncludeOfForeignUnit);
}

}  // namespace

void GenHeader(UnitRecord* unit) {
    WriteBanner();
    NL();
    Format("// (DO NOT EDIT: machine generated header) '%s.%s' rev: %s (%s)", HeaderOf(unit),
           IsPackage(unit) ? "xmk" : "pas", "32.00", getPlatformSig(true));
    NL();
    NL();
    std::string guard = HeaderSentinelNameOf(unit);
    Format("#ifndef %sHPP", guard.c_str());
    NL();
    Format("#define %sHPP", guard.c_str());
    NL();
    NL();
    Format("#pragma ostrelheader begin");
    NL();
    Format("#pragma option push");
    NL();
    Format("#pragma option -w-      // All warnings off");
    NL();
    Format("#pragma option -Vx      // Zero-length empty class member ");
    NL();
    Format("#pragma pack(push,%d)", 8);
    NL();
    gen.currentTypePackSize = 8;
    if (unit->unitSym && TestSymFlagsEx(unit->unitSym, kHintDeprecated)) WriteDeprecatedUnitBlock(unit);
    if (gen.isSystemUnit) WriteSystemDefines();
}

std::uint32_t GenInclude(UnitRecord* unit) {
    Symbol* first = IsPackage(unit) ? unit->unitSyms : unit->interfaceUses;
    std::vector<Symbol*> entries;
    for (Symbol* s = first; s; s = s->next) entries.push_back(s);
    for (UnitRecord* u = unitList; u; u = u->next) u->flags &= ~kUnitVisited;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        auto* used = reinterpret_cast<UnitRecord*>(static_cast<std::uintptr_t>((*it)->value));
        if (!used || (used->flags & kUnitVisited)) continue;
        CheckImageWord(used);
        if (!IsSpecialSymEx(unit, *it, kSpecialNoInclude)) {
            std::string comment;
            bool commented = false;
            if (IsPackage(unit)) {
                if (used->packageName) {
                    comment = NamePart(used->packageName);
                    commented = true;
                } else if (used->flags & kUnitWeakPackage) {
                    comment = "<weak>";
                    commented = true;
                }
            }
            Include(HeaderOf(used), "hpp", commented ? comment.c_str() : nullptr);
        }
        used->flags |= kUnitVisited;
    }
    if (IsPackage(unit) && !entries.empty()) WritePackageComments();
    std::uint32_t flags = GenEmits(unit, false);
    OpenNamespaceOfUnit(unit, false);
    return flags;
}

std::uint32_t GenEmits(UnitRecord* unit, bool endPass) {
    std::uint32_t flags = 0;
    NL();
    Separator("user supplied");
    for (HppEmitEntry* e = unit->hppEmits; e; e = e->next) {
        std::uint8_t kind = e->kind;
        if (endPass) {
            if (!(kind & kEmitEnd)) continue;
        } else if (kind & kEmitEnd) {
            flags |= kEmitsHaveEndLines;
            continue;
        }
        if (kind & kEmitOpenNamespace) {
            OpenNamespaceOfUnit(unit, false);
        } else if (kind & kEmitCloseNamespace) {
            CloseAllNamespaces(false);
        } else if (!endPass && (kind & kEmitLinkUnit)) {
            GenLinkUnitDirective(unit);
        } else if (!endPass && (kind & kEmitNoUsingNamespace)) {
            flags |= kEmitsNoUsingNamespace;
        } else if (!endPass && (kind & kEmitLegacyHeader)) {
            flags |= kEmitsLegacyHeader;
        } else {
            Format("%s", e->text);
            NL();
        }
    }
    NL();
    return flags;
}

void GenFooter(UnitRecord* unit, std::uint32_t emitFlags) {
    if (NamespacesOn()) CloseAllNamespaces(!(emitFlags & kEmitsNoUsingNamespace));
    if (gen.isSystemUnit) Include("sysclass", "h", nullptr);
    if (emitFlags & kEmitsHaveEndLines) GenEmits(unit, true);
    Format("#pragma pack(pop)");
    NL();
    gen.currentTypePackSize = 0;
    Format("#pragma option pop");
    NL();
    NL();
    Format("#pragma ostrelheader end.");
    NL();
    Separator("end unit");
    std::string guard = HeaderSentinelNameOf(unit);
    Format("#endif\t// %sHPP", guard.c_str());
    NL();
}

int GenLegacyHeader(const char* sourcePath, const char* outputDir) {
    std::string unitName = NamePart(sourcePath);
    std::size_t dot = unitName.rfind('.');
    if (dot == std::string::npos) return 0;
    std::string path = std::string(outputDir) + unitName.substr(dot + 1) + ".hpp";
    if (path.size() > kMaxPath) return 0;
    HeaderStream stream(path);
    if (!stream.file()) return 0;
    std::FILE* saved = out.hppF;
    out.hppF = stream.file();
    std::string full = unitName + ".hpp";
    Separator("WARNING");
    Format("// Deprecated legacy header");
    NL();
    Separator(nullptr);
    Format("#ifdef WARN_LEGACY_HEADER_USAGE");
    NL();
    Format("  #pragma message(\"Include <%s> instead\")", full.c_str());
    NL();
    Format("#endif");
    NL();
    Format("#ifdef ERROR_LEGACY_HEADER_USAGE");
    NL();
    Format("  #error Include '%s' instead", full.c_str());
    NL();
    Format("#endif");
    NL();
    NL();
    Format("#include <%s>", full.c_str());
    NL();
    out.hppF = saved;
    return stream.Close();
}

}  // namespace hpp

void GenHeaderFile(UnitRecord* unit, const char* sourcePath) {
    using namespace hpp;
    InitCppKeyword();
    HeaderRun run;
    Initialize(unit);
    std::string dir = OutputDirectory(sourcePath);
    std::string path = dir + NamePart(sourcePath) + ".hpp";
    // A path cut to fit would name another file.
    if (path.size() > kMaxPath) Fatal(kMsgCannotCreateOutput, path.c_str());
    std::uint32_t emitFlags = 0;
    {
        HeaderStream stream(path);
        if (!stream.file()) Fatal(kMsgCannotCreateOutput, path.c_str());
        out.hppF = stream.file();
        compOptions.switches['Y' - 'A'] = 0;
        gen.currentTypePackSize = 0;
        GenHeader(unit);
        emitFlags = GenInclude(unit);
        GenSymbols(unit, unit->unitScope ? unit->unitScope->symList : nullptr);
        GenFooter(unit, emitFlags);
        Finalize();
        out.hppF = nullptr;
        stream.Close();
    }
    if ((compOptions.featureFlags & kFeatureZL) || (emitFlags & kEmitsLegacyHeader))
        GenLegacyHeader(sourcePath, dir.c_str());
}

void InstallCppHeaders() {
    hpp::InstallHppConstants();
    hpp::InstallHppDeclarationWriters();
}
