// The package information's resource file hooks.

#include "resource_services.h"

#include "package_emission_services.h"
#include "resource_files.h"

void InstallResourceServices() {
    packageEmissionServices.createResFile = [](const char* name, const char* extension) -> void* {
        return CreateResFile(name, extension, 0);
    };
    packageEmissionServices.makeResource = [](void* file, int kind, const char* name) -> void* {
        return MakeResource(static_cast<ResFile*>(file), kind, 0, name);
    };
    packageEmissionServices.expandDataResource = [](void* resource, std::int32_t length, const std::uint8_t* bytes) {
        ExpandDataResource(static_cast<Resource*>(resource), length, bytes);
    };
    // The package's resources are not the image's strings: no listing of them.
    packageEmissionServices.closeResFile = [](void* file) { CloseResFile(static_cast<ResFile*>(file), false); };
}
