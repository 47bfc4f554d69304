#pragma once

#include "screen.h"

// The progress tab: the district map, the daily plot and the words due for practice, all read
// from the profile; it changes nothing.
class ProgressScreen : public Screen {
    Q_OBJECT
public:
    explicit ProgressScreen(MainV2 &root);

    QStringList tabs() const override;
    void render(const QString &tab) override;
};
