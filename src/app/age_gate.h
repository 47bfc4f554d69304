#pragma once

#include "screen.h"

#include <QCoroTask>
#include <QPointer>

class QComboBox;
class QGraphicsProxyWidget;
class QLabel;

// The age gate: a dark cover over everything with a card that asks for the birth date through
// three lists (day, month, year). It has no cancel; only a birth date that is saved closes it,
// and while it holds, tabs and input are refused.
class AgeGate : public Screen {
    Q_OBJECT
public:
    explicit AgeGate(MainV2 &root);

    bool required = false;                      // the gate holds
    QPointer<QGraphicsProxyWidget> age_overlay; // the cover
    QPointer<QGraphicsProxyWidget> age_card;
    // The day, month and year lists; an item's data is its number, 0 for the placeholder.
    QPointer<QComboBox> birth_day;
    QPointer<QComboBox> birth_month;
    QPointer<QComboBox> birth_year;
    QPointer<QLabel> age_feedback; // the gate's message line
    bool birth_saving = false;     // a birth date is being saved; another submission is ignored
    // The device's date as "YYYY-MM-DD"; empty means the real one. Tests pass another day.
    QString device_today;

    void show_age_gate();
    // Takes the cover and the card off the stage.
    void remove_gate();
    // Disables the days the chosen month lacks (the year 2000 stands in for no year); a chosen
    // day beyond them falls back to the placeholder.
    void update_birth_days();
    // Saves a birth date "YYYY-MM-DD" and moves on, or shows why it was refused.
    void submit_birth_date(const QString &value);
    // Test-run entry points that take an age in years instead of a date; nothing otherwise.
    void submit_age_text(const QString &value);
    void submit_age(int value);
    // Test runs: selects the gate's three lists by number (0 the placeholder) as a player would.
    void choose_birth(int day, int month, int year);
    // The date the gate judges by: the service's "date_today", else the device's.
    QString today() const;

    bool holds() const override { return required; }
    void add_state(QJsonObject &state) const override;

private:
    // The waiting part of `submit_birth_date` (the service's answer).
    QCoro::Task<> save_birth_date(QString value);
};
