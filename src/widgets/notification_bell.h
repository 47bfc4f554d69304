#pragma once

#include <QPushButton>
#include <QString>

// A button drawn as a bell with a red count badge: the number of pending requests and notices.
// It carries no text; its tooltip and accessible name say the count. Pressing it opens the
// social panel (the caller connects `clicked`).
class NotificationBell : public QPushButton {
    Q_OBJECT
public:
    explicit NotificationBell(QWidget *parent = nullptr);

    int pending_count = 0;
    QString interface_locale = QStringLiteral("tr");

    void set_pending(int count, const QString &locale = QStringLiteral("tr"));
    void update_label();
    // The badge text for a count: "" for none, "99+" from 100 on.
    static QString badge_text(int count);

protected:
    void paintEvent(QPaintEvent *event) override;
};
