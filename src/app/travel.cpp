// Chapter travel: the destinations tab, the bus journey between districts and the garden gate.
#include "main_v2.h"

void MainV2::render_destinations() {}
