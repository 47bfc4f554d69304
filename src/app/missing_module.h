#pragma once

#include <QCoroTask>

#include <QObject>
#include <QPointer>

class MainV2;
class QLabel;
class QPushButton;

// The one screen of a start without a verifiable course module: a notice over a button that
// downloads the module. A download that succeeds asks the root screen for a reload; one that
// fails says so and gives the button back. Owned by the root screen.
class MissingModule : public QObject {
    Q_OBJECT
public:
    explicit MissingModule(MainV2 &root);

    // Announces the missing module on standard output and draws the screen.
    void show();

private:
    QCoro::Task<> download_module();

    MainV2 &root;
    QPointer<QLabel> message;
    QPointer<QPushButton> download;
};
