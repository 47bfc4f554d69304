#include "main_v2.h"

void MainV2::open_avatar_picker(bool) {}
