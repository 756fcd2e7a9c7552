// The generated maps, in the decoder's namespace.

#include "listing_maps.h"

namespace x86listing {

#include "listing_maps.inc"

}  // namespace x86listing
