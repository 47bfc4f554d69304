// The word notebook and the word-practice screens.
#include "main_v2.h"

void MainV2::render_words() {}
void MainV2::render_word_game() {}
void MainV2::render_mastered() {}
void MainV2::render_notebook() {}
