// The class table of the kernel library: its two rows.
#include "NatClasses.h"

const DbkClassTable dbkServerClassTable = {natClassRows, kNatClassRows};
