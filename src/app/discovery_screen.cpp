// The discovery quests: the quest list tab and the quest screen over a venue.
#include "main_v2.h"

void MainV2::render_quests() {}
void MainV2::render_discovery() {}
