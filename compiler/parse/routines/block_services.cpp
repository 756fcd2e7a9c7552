// The hooks through which declaration blocks and routine bodies reach the parsers and code
// generators: the type, constant and resource-string sections and the initialization parts of this
// parser are installed from the start; the others stay empty until the subsystems that provide them
// are built.

#include "block_services.h"

#include "constant_sections.h"
#include "initialization_parts.h"
#include "custom_attributes.h"
#include "resource_string_sections.h"
#include "runtime_init_tables.h"
#include "type_sections.h"

namespace {

// Sections met in a declaration block belong to no enclosing type and carry no visibility.
void BlockConstSection() { ConstSection(nullptr, 0); }
void BlockTypeSection() { TypeSection(nullptr, 0); }

BlockServices InitialBlockServices() {
    BlockServices services{};
    services.constSection = BlockConstSection;
    services.typeSection = BlockTypeSection;
    services.resStringSection = ResStringSection;
    services.parseProgramMain = ParseProgramMain;
    services.makeRuntimeInitTables = MakeRuntimeInitTables;
    services.parseInitialization = ParseInitialization;
    services.makeFinalization = MakeFinalization;
    InstallAttributeHooks(&services);
    return services;
}

}  // namespace

BlockServices blockServices = InitialBlockServices();
