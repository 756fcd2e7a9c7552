#pragma once
// Binding resources through the outside resource linker: the resource files to bind (those the
// units name next to the string-resource file of the link) go to the linker, which works out the
// size of the image's resource section and writes it through the compiler's file callbacks. When
// the text translator loads, the callbacks send every resource file through it. The linker's
// messages come back as compiler messages.

#include <cstdint>

#include "resource_linker_interface.h"

constexpr char kResourceLinkerLibrary[] = "Tebrol32.DLL";
constexpr std::uint32_t kResourceLinkerMajor = 2;

// GetResSectionSize's codes.
enum : std::int32_t {
    kResLinkerLoaded = 0,
    kResLinkerMissing = 2,
    kResLinkerEntryMissing = 3,
    kResLinkerWrongVersion = 4,
};

extern TebrolAPITable TebrolAPIs;
// The request of the current call, the callbacks' view of the image file.
extern ResSectionRequest CurrentConfig;

ResListNode* AddResList(ResListNode* list, const char* name);
void FreeResList(ResListNode* list);
// The list extended by the full path of every resource file a unit linked into the image names,
// in unit and list order; a missing file is x1026 and left out.
ResListNode* FindResources(ResListNode* list);

// Loads the translator and the resource linker and asks the linker for the section's size.
std::int32_t GetResSectionSize(ResSectionRequest* request);
// Has the loaded linker write the section; 1 when it is not loaded.
std::int32_t WriteResSection(ResSectionRequest* request);
// Forgets the loaded linker (freed), as the library shuts down or a test ends.
void ShutdownResourceLinker();

// The resource linker's message reported as a compiler message.
void QX_HOSTCALL MsgProc(const ResLinkerMessage* message);
