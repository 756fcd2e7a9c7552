// The data emitter's hooks, all null until the code emitter installs its own.

#include "data_emission_services.h"

DataEmissionServices dataEmission{};
