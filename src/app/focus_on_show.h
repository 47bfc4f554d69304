#pragma once

class QWidget;

// Gives `control` the keys when it is shown. A redraw shows a new control by a queued call of
// its layout, and a hidden control cannot take the focus, so it takes it then.
void focus_on_show(QWidget *control);
