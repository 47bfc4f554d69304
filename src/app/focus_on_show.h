#pragma once

class QLineEdit;

// Gives `field` the keys when it is shown. A redraw shows a new field by a queued call of its
// layout, and a hidden field cannot take the focus, so it takes it then.
void focus_on_show(QLineEdit *field);
