#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

class QShortcut;

namespace tovio {

class ChatScreen;
class HomeShell;
class Navigator;

// The keyboard shortcuts of the signed-in app: Ctrl+K (the quick switcher), Ctrl+F (find in the
// open chat), Alt+Up / Alt+Down (the previous / next chat of the chats list) and Ctrl+/ (the
// list of shortcuts). They live on the window's pages while the shell does, so they work over
// pushed pages too, whatever has the focus there, and never on the sign-in screens; a sheet or
// dialog over the window keeps them.
class ShellKeys : public QObject {
    Q_OBJECT

  public:
    explicit ShellKeys(HomeShell* shell);
    ~ShellKeys() override;

    // The conversation on screen: beside the list, or the page on top.
    ChatScreen* shownChat() const;
    // Opens the chat `step` places after the open one in the chats list's order; with no chat
    // open (or one that the list does not show) the first going down, the last going up. At
    // either end nothing happens.
    void moveChat(int step);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void install();
    // Whether the keys may act now: the focus is on the window's pages, not in a layer over them.
    bool free() const;
    bool onPages(QObject* object) const;
    void trigger(int key);

    HomeShell* shell_;
    QPointer<Navigator> nav_;
    QList<QPointer<QShortcut>> shortcuts_;
};

}  // namespace tovio
