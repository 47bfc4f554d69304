#pragma once

#include <QJsonObject>
#include <QObject>
#include <QStringList>

class GameSession;
class MainV2;
class Profile;

// One screen of the root screen: a tab of the side panel, a pair of bubbles over the town, or
// an overlay over everything. A screen registers itself with the root screen (`add_screen`),
// which then asks it for everything a tab change needs: the tabs it draws and how, the removal
// of its own stage controls at every rebuild, whether it holds the screen (tabs and input
// refused) and its part of the QA state. Adding a screen is a subclass and one registration.
//
// A screen changes the game only through the session; it redraws when the root screen
// rebuilds the side, which follows the session's signals.
class Screen : public QObject {
    Q_OBJECT
public:
    explicit Screen(MainV2 &root);

    // The tab ids this screen draws; none for an overlay.
    virtual QStringList tabs() const { return {}; }
    // Whether `tab` is drawn by the screen over the town (bubbles) instead of in the side panel.
    virtual bool draws_itself(const QString &tab) const;
    // Draws `tab`: into the side panel's list (`root.side`) or onto the stage.
    virtual void render(const QString &tab);
    // Removes the controls the screen placed on the stage itself; called at every side rebuild.
    virtual void clear() {}
    // True while the screen holds everything (an overlay, a journey): tabs and input are refused.
    virtual bool holds() const { return false; }
    // What is dropped when the player leaves the chapter.
    virtual void leave_chapter() {}
    virtual void add_state(QJsonObject &state) const;

protected:
    GameSession &session() const;
    Profile &profile() const;

    MainV2 &root;
};
