// The table of directive words and class-operator names with its 64-bucket hash index, and the
// test that tells which of them the current token is.

#include "directive_words.h"
#include "export_sections.h"
#include "package_information.h"
#include "body_blobs.h"
#include "body_recording.h"
#include "generic_constants.h"
#include "generic_constraints.h"
#include "generic_instances.h"
#include "generic_parameters_in_force.h"
#include "accessor_type_clones.h"
#include "automation_entries.h"
#include "class_operators.h"
#include "class_types.h"
#include "helper_stubs.h"
#include "helper_types.h"
#include "interface_types.h"
#include "method_lists.h"
#include "method_resolution_clauses.h"
#include "method_type_clones.h"
#include "property_declarations.h"
#include "record_types.h"
#include "self_and_result.h"

#include <cstring>

#include "name_hash.h"
#include "options.h"
#include "procedural_types.h"
#include "scanner_state.h"
#include "standard_names.h"
#include "type_replace_lists.h"
#include "typed_constants.h"

namespace {

// Gives each directive word and class-operator name a one-byte code and recognizes the current
// token as one of them. InitDecl installs the declaration parsers' hooks, copies this table into
// dirTab and links the entries into the buckets of dirHashTab. GetCurrentDirective then walks one
// bucket and returns a code, which GetDirEntry and GetDirName turn back into an entry. A name's
// place here is its code: ABSOLUTE is 1, Explicit 59 and In 93, so the empty strings must stay for
// the kDir constants to match.
constexpr const char* kDirNames[kDirEntryCount] = {
    "ABSOLUTE", "ABSTRACT", "ALIGN", "ASSEMBLER", "AUTOMATED", "CDECL", "CONTAINS", "DEFAULT", "DELAYED", "DEPRECATED",
    "DISPID", "DYNAMIC", "EXPERIMENTAL", "EXPORT", "EXTERNAL", "FAR", "FINAL", "FORWARD", "FRAGMENT", "HELPER",
    "IMPLEMENTS", "INDEX", "INLINE", "LIBRARY", "LOCAL", "MESSAGE", "NAME", "NEAR", "NODEFAULT", "OPERATOR", "OVERLOAD",
    "OVERRIDE", "PASCAL", "PLATFORM", "PRIVATE", "PROTECTED", "PUBLIC", "PUBLISHED", "READ", "READONLY", "REFERENCE",
    "REGISTER", "REINTRODUCE", "REQUIRES", "RESIDENT", "SAFECALL", "SEALED", "STATIC", "STDCALL", "STORED", "STRICT",
    "UNSAFE", "VARARGS", "VIRTUAL", "WINAPI", "WRITE", "WRITEONLY", "",
    // class-operator names
    "Explicit", "Implicit", "Add", "Subtract", "Multiply", "Divide", "Modulus", "LogicalAnd", "LogicalOr", "LogicalXor",
    "LeftShift", "RightShift", "BitwiseAnd", "BitwiseOr", "Equal", "GreaterThan", "LessThan", "NotEqual",
    "GreaterThanOrEqual", "LessThanOrEqual", "Inc", "Dec", "Negative", "Positive", "LogicalNot", "BitwiseXor",
    "OnesComplement", "Trunc", "Round", "IntDivide", "True", "False", "Include", "Exclude", "In", ""};

}  // namespace

DirEntry dirTab[kDirEntryCount];
DirEntry* dirHashTab[64];
std::int32_t packedFlag = 0;
std::int32_t inVariantRecordFlag = 0;

#ifdef QX_TARGET_X86
const char* cvrProbeName = "_CVR_PROBE";
const char* cvrStmtProbeName = "_CVR_STMTPROBE";
std::uint8_t cvrProbeHash = 0;
std::uint8_t cvrStmtProbeHash = 0;
#endif

void InitDecl() {
    InitStdNames();
    InstallProceduralTypeParser();
    InstallRecordTypeParsers();
    InstallMethodLists();
    InstallMethodResolutionClauses();
    InstallPropertyDeclarations();
    InstallClassOperators();
    InstallClassTypeParsers();
    InstallInterfaceTypeParsers();
    InstallHelperTypeParser();
    InstallHelperStubs();
    InstallMethodTypeClones();
    InstallTypeReplaceLists();
    InstallAutomation();
    InstallTypeParameterLists();
    InstallGenericParametersInForce();
    InstallAccessorTypeClones();
    InstallTypedConstants();
    InstallGenericConstants();
    InstallBodyRecording();
    InstallBodyBlobs();
    InstallGenericServices();
    InstallExportSection();
    InstallPackageInformation();
    InstallTypeInitializers();
    packedFlag = 0;
    inVariantRecordFlag = 0;
    // Without this a second InitDecl would link entries onto chains that already hold them, and
    // the search for an unlisted word would go round forever.
    std::memset(dirHashTab, 0, sizeof dirHashTab);
    for (int i = 0; i < kDirEntryCount; ++i) {
        DirEntry& e = dirTab[i];
        e.code = static_cast<std::uint8_t>(i + 1);
        // The longest name, GreaterThanOrEqual, takes 19 of the field's 22 bytes with its
        // terminator; more than 21 characters would overrun it.
        std::strcpy(e.name, kDirNames[i]);
        e.hash = HashName(e.name);
        // The low six bits choose the bucket, so hashes 0x05 and 0x45 share bucket 5; the newest
        // entry goes in front.
        e.next = dirHashTab[e.hash & 63];
        dirHashTab[e.hash & 63] = &e;
    }
#ifdef QX_TARGET_X86
    ChooseCoverageProbeNames();
#endif
}

#ifdef QX_TARGET_X86
void ChooseCoverageProbeNames() {
    // One of the three low bits is enough: 0x02 alone selects the names with "@".
    bool decorated = (specialUnits & 0x07) != 0;
    cvrProbeName = decorated ? "@CVR_PROBE" : "_CVR_PROBE";
    cvrStmtProbeName = decorated ? "@CVR_STMTPROBE" : "_CVR_STMTPROBE";
    // The hashes must change together with the names they belong to.
    cvrProbeHash = HashName(cvrProbeName);
    cvrStmtProbeHash = HashName(cvrStmtProbeName);
}
#endif

// Codes run from 1 to 94; the 0 of GetCurrentDirective would index before the table.
const DirEntry* GetDirEntry(int code) { return &dirTab[code - 1]; }

const char* GetDirName(int code) { return dirTab[code - 1].name; }

int GetCurrentDirective() {
    // Three words may arrive as keyword tokens and are told by token code. An identifier with
    // noKeywordScan set also lands here and yields 0, whatever its text.
    if (token.code != tIdent || token.noKeywordScan) {
        switch (token.code) {
            case tLibrary: return kDirLibrary;
            case tInline: return kDirInline;
            case tIn: return kDirOperatorIn;
            default: return 0;
        }
    }
    // Different names can share a hash, so equal hashes only admit the entry to the text
    // comparison that decides.
    for (const DirEntry* e = dirHashTab[token.hash & 63]; e; e = e->next)
        if (e->hash == token.hash && NameCmp(e->name, token.text) == 0) return e->code;
    return 0;
}
