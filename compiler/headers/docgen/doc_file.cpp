// The documentation file: its path, root element, contained units and documented symbols.

#include "doc_file.h"

#include <cstring>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "doc_symbol_writers.h"
#include "doc_words.h"
#include "file_names.h"
#include "options.h"
#include "package_records.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "utf8_files.h"
#include "xml_attributes.h"
#include "xml_decorations.h"
#include "xml_doc_state.h"
#include "xml_elements.h"
#include "xml_text.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

enum : std::int32_t {
    // One message for each stage at which GenDocInfo can fail: opening, writing and closing.
    kMsgCannotCreateOutput = ErrId(121),  // F2039
    kMsgWriteError = ErrId(124),          // x2042
    kMsgCloseError = ErrId(125),          // x2043
};

// The longest path the file system calls take.
constexpr std::size_t kDocPathMax = 259;

#ifdef QX_TARGET_X86
constexpr char kDocPlatform[] = "Win32";
#else
constexpr char kDocPlatform[] = "Win64";
#endif

// The first directory option that is set wins, in the order XML, header, executable output. With
// none set, the file goes beside the source; a bare source name then gives an empty directory.
std::string DfDirectory(const char* sourcePath) {
    for (const char* dir : {compOptions.xmlOutputDir, compOptions.hppOutputDir, compOptions.exeOutputDir})
        if (dir[0]) return dir;
    int len = static_cast<int>(std::strlen(sourcePath));
    return std::string(sourcePath, static_cast<std::size_t>(FnFindNamePos(sourcePath, len)));
}

// With the directory "out", the source "src\Unit1.pas" gives "out\Unit1.xml".
std::string DfPath(const char* sourcePath) {
    std::string path = DfDirectory(sourcePath);
    // An empty directory stays empty, since a separator would turn the bare name into a path from
    // the root. "C:" is also left alone, because "C:\" would mean the drive's root and not its
    // current directory.
    if (!path.empty() && path.back() != '\\' && path.back() != '/' && path.back() != ':') path += '\\';
    int len = static_cast<int>(std::strlen(sourcePath));
    int name = FnFindNamePos(sourcePath, len);
    int ext = FnFindExtPos(sourcePath, len);
    path.append(sourcePath + name, static_cast<std::size_t>(ext - name));
    return path + ".xml";
}

// A program, library or package: a unit's record notes where its interface part ended.
bool DfIsProject(const UnitRecord* unit) {
    if (unit->flags & (kUnitPackage | kUnitLibrary)) return true;
    // A main file with an interface uses record is a unit, so only its interface symbols are
    // documented and no contained units are listed.
    return (unit->flags & kUnitMain) && !unit->interfaceUses;
}

void UnitDoc(std::FILE* file, UnitRecord* unit) { DevNotes(file, unit->unitSym); }

void GenContainedUnits(std::FILE* file, UnitRecord* unit) {
    // Stays null when the unit belongs to no package. The comparison below then picks the used
    // units that are in no package either, which leaves out those that come from packages.
    PackageRecord* own = unit->unitSym ? FindPackageOfUnit(unit->unitSym->name) : nullptr;
    std::vector<Symbol*> used;
    for (Symbol* e = unit->unitSyms; e; e = e->next) used.push_back(e);
    // The list holds the newest use first: the file lists them as the uses clauses do.
    for (auto it = used.rbegin(); it != used.rend(); ++it)
        if (FindPackageOfUnit((*it)->name) == own) {
            XmlAttrAdd("name", (*it)->name);
            GenNoCloseTag(file, "contains", nullptr);
        }
}

// What one documentation file changes: restored whether the file is finished or abandoned.
struct DfSession {
    std::uint8_t savedY;
    std::FILE* file = nullptr;
    DfSession() : savedY(compOptions.switches['Y' - 'A']) { compOptions.switches['Y' - 'A'] = 0; }
    ~DfSession() {
        if (file) std::fclose(file);
        compOptions.switches['Y' - 'A'] = savedY;
        // The attribute list and the member flags are shared by all writers; anything left over
        // from an abandoned file would show up in the next one.
        XmlAttrClearAll();
        XmlAttrFreeAll();
        writingMembers = false;
        inVariantFields = 0;
        ResetXmlDocState();
    }
};

}  // namespace

void FTruncate(std::FILE* file) {
    // Buffered text must reach the file before it is cut, or a later flush would write beyond the
    // new end.
    std::fflush(file);
    long end = std::ftell(file);
    if (end < 0) return;
#ifdef _WIN32
    _chsize_s(_fileno(file), end);
#else
    if (ftruncate(fileno(file), end) != 0) return;
#endif
}

void GenDocSymbols(std::FILE* file, UnitRecord* unit, Symbol* first) {
    bool project = DfIsProject(unit);
    for (Symbol* s = first; s; s = s->next) {
        // A unit shows only its interface symbols; a project has no such restriction, so all its
        // symbols go on to the tests below.
        if (!(s->flags & kSymFlagInterface) && !project) continue;
        if (CompilerMadeName(s->name)) continue;
        if (s->extraFlags & kSymExGenerated) continue;
        // A nested type can stand in the unit's list too, but it is not written at unit level.
        if (s->kind == kSymType && s->type && s->type->outerType) continue;
        GenSymbol(file, s);
    }
}

void GenDocInfo(UnitRecord* unit, const char* sourcePath) {
    ResetXmlDocState();
    xmlDocState.thisUnit = unit;
    std::string path = DfPath(sourcePath);
    DfSession session;
    // A path over the limit is not even tried and is reported like a file that cannot be created.
    std::FILE* file = path.size() <= kDocPathMax ? ufopen(path.c_str(), "w") : nullptr;
    if (!file) {
        xmlDocState.thisUnit = nullptr;
        Fatal(kMsgCannotCreateOutput, path.c_str());
    }
    // From here on the session closes the stream if the writing is abandoned.
    session.file = file;
    WriteXmlHeader(file);
    // Each added attribute goes in front of the earlier ones, so the root element shows name
    // before platform.
    XmlAttrAdd("platform", kDocPlatform);
    XmlAttrAdd("name", unit->unitSym ? unit->unitSym->name : unit->name);
    PushTag(file, "namespace", nullptr);
    UnitDoc(file, unit);
    if (DfIsProject(unit)) GenContainedUnits(file, unit);
    GenDocSymbols(file, unit, unit->unitScope ? unit->unitScope->symList : nullptr);
    PopTag(file);
    FTruncate(file);
    // The error state is read while the stream is still open; it cannot be asked for after fclose.
    bool written = std::fflush(file) == 0 && !std::ferror(file);
    // The stream is closed by hand to learn the result, so the session must forget it first or it
    // would be closed twice. Closing comes before both error reports, and a write error is
    // reported ahead of a close error.
    session.file = nullptr;
    int closed = std::fclose(file);
    if (!written) Fatal(kMsgWriteError, path.c_str());
    if (closed != 0) Fatal(kMsgCloseError, path.c_str());
}
