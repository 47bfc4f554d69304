#include "main_v2.h"

void MainV2::choose_first_screen() {}
