// The data emitter's hooks: null until the code emitter installs its own, except the writer of
// real values, which the constant folder provides.

#include "data_emission_services.h"

#include "real_formats.h"

namespace {

DataEmissionServices DataEmissionDefaults() {
    DataEmissionServices services{};
    services.convertReal = ConvertReal;
    return services;
}

}  // namespace

DataEmissionServices dataEmission = DataEmissionDefaults();
