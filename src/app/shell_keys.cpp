/*
 * Binds the shell's five app keys to their actions and gives them priority over text fields on the
 * window's pages. The constructor filters events for both the shell and the whole application. The
 * shell's first Show runs install, which finds the shell's Navigator if there is one and puts one
 * window-wide QShortcut per key on it, each calling trigger. While those shortcuts exist, a
 * ShortcutOverride for one of the keys on a widget of the pages is ignored and consumed, so the
 * focused field cannot claim it and the shortcut fires. free is checked both there and again in
 * trigger.
 */
#include "app/shell_keys.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>

#include "app/home_shell.h"
#include "screens/chat_find_bar.h"
#include "screens/chat_list_model.h"
#include "screens/chat_screen.h"
#include "screens/chats_screen.h"
#include "screens/quick_switcher.h"
#include "screens/shortcuts_sheet.h"
#include "ui/navigator.h"
#include "ui/sheet.h"

namespace tovio {

namespace {

// The keys this class owns: install makes one shortcut for each, and the override check walks the
// same list, so a key added here gets both.
constexpr AppKey kShellKeys[] = {AppKey::quickSwitcher, AppKey::findInChat, AppKey::previousChat,
                                 AppKey::nextChat, AppKey::shortcuts};

}  // namespace

ShellKeys::ShellKeys(HomeShell* shell) : QObject(shell), shell_(shell) {
    // The shell is put on the window's pages after it is made: the keys follow when it shows.
    shell_->installEventFilter(this);
    // Fields claim some of these keys for themselves (Ctrl+K deletes to the end of the line on
    // some desktops): on the pages, the app's keys come first.
    qApp->installEventFilter(this);
}

// shortcuts_ holds QPointers, so a shortcut already destroyed with its owner widget reads null
// here, and deleting null does nothing.
ShellKeys::~ShellKeys() {
    for (const auto& shortcut : std::as_const(shortcuts_)) {
        delete shortcut.data();
    }
}

bool ShellKeys::eventFilter(QObject* watched, QEvent* event) {
    // The override is taken only after install has run and only for widgets inside the pages, so
    // screens outside them keep the usual meaning of these keys.
    if (event->type() == QEvent::ShortcutOverride && !shortcuts_.isEmpty() && onPages(watched)) {
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        for (AppKey key : kShellKeys) {
            // When free fails because an overlay is visible or the focus is elsewhere, the event
            // goes on untouched and the field may use the key.
            if (keysOf(key) == pressed && free()) {
                event->ignore();
                return true;
            }
        }
    }
    // Only the first Show installs, because afterwards shortcuts_ is no longer empty.
    if (watched == shell_ && event->type() == QEvent::Show && shortcuts_.isEmpty()) {
        install();
    }
    return QObject::eventFilter(watched, event);
}

bool ShellKeys::onPages(QObject* object) const {
    // With no navigator the shell stands for the pages; nav_ is a QPointer, so a destroyed
    // navigator also falls back to the shell.
    const QWidget* pages = nav_ ? static_cast<QWidget*>(nav_.data()) : shell_;
    auto* widget = qobject_cast<QWidget*>(object);
    return widget && (widget == pages || pages->isAncestorOf(widget));
}

void ShellKeys::install() {
    nav_ = Navigator::of(shell_);
    // Putting the shortcuts on the navigator rather than the shell makes them cover pages pushed
    // over the shell as well.
    QWidget* owner = nav_ ? static_cast<QWidget*>(nav_) : shell_;
    for (AppKey key : kShellKeys) {
        auto* shortcut = new QShortcut(keysOf(key), owner);
        shortcut->setObjectName(keysOf(key).toString());
        // A window shortcut fires anywhere in the window; the free check in trigger narrows it
        // back to the pages.
        shortcut->setContext(Qt::WindowShortcut);
        // Only the previous and next chat keys repeat while held, stepping through the list; the
        // others open something once.
        shortcut->setAutoRepeat(key == AppKey::previousChat || key == AppKey::nextChat);
        connect(shortcut, &QShortcut::activated, this, [this, key] { trigger(int(key)); });
        shortcuts_.append(shortcut);
    }
}

bool ShellKeys::free() const {
    const QWidget* pages = nav_ ? static_cast<QWidget*>(nav_.data()) : shell_;
    // Any visible Overlay anywhere under the window blocks the keys, even one that does not cover
    // the pages.
    for (const auto* layer : shell_->window()->findChildren<Overlay*>()) {
        if (layer->isVisible()) {
            return false;
        }
    }
    const QWidget* focus = QApplication::focusWidget();
    // Having no focus widget at all also counts as free.
    return !focus || focus == pages || pages->isAncestorOf(focus);
}

ChatScreen* ShellKeys::shownChat() const {
    // A depth above 1 means a page is pushed over home; if that page is not a ChatScreen the cast
    // gives null, and the wide layout is not consulted.
    if (nav_ && nav_->depth() > 1) {
        return qobject_cast<ChatScreen*>(nav_->top());
    }
    return shell_->wide() ? shell_->findChild<ChatScreen*>() : nullptr;
}

void ShellKeys::trigger(int key) {
    if (!free()) {
        return;
    }
    QWidget* context = nav_ ? static_cast<QWidget*>(nav_.data()) : shell_;
    switch (AppKey(key)) {
        case AppKey::quickSwitcher:
            QuickSwitcher::open(context, shell_->store());
            break;
        // With a chat shown, its find bar opens; otherwise only at the home level (no navigator,
        // or depth 1) does the list's search get focus, so a pushed page that is not a chat gets
        // nothing.
        case AppKey::findInChat:
            if (ChatScreen* chat = shownChat()) {
                ChatFindBar::open(chat);
            } else if (!nav_ || nav_->depth() == 1) {
                // No conversation on screen: the chats list's own search.
                shell_->setTab(0);
                if (auto* search =
                        shell_->chatsScreen()->findChild<QLineEdit*>(QStringLiteral("search"))) {
                    search->setFocus(Qt::ShortcutFocusReason);
                    search->selectAll();
                }
            }
            break;
        case AppKey::previousChat:
            moveChat(-1);
            break;
        case AppKey::nextChat:
            moveChat(1);
            break;
        case AppKey::shortcuts:
            showShortcutsSheet(context);
            break;
        default:
            break;
    }
}

// Example with 5 rows: the open chat at row 2 with step -1 gives target 1; at row 4 with step 1
// gives 5, which is out of range, so it returns; with no known open chat, step 1 gives row 0 and
// step -1 gives row 4.
void ShellKeys::moveChat(int step) {
    const ChatListModel* model = shell_->chatsScreen()->model();
    const int count = model->rowCount();
    if (count == 0) {
        return;
    }
    auto* page = nav_ && nav_->depth() > 1 ? qobject_cast<ChatScreen*>(nav_->top()) : nullptr;
    std::optional<qint64> open = page             ? std::optional<qint64>(page->chatId())
                                 : shell_->wide() ? shell_->selectedChat()
                                                  : std::nullopt;
    int at = -1;
    // The loop runs only when there is an open id; if an id appears twice, the last matching row
    // wins.
    for (int i = 0; open && i < count; ++i) {
        if (model->row(i).id == *open) {
            at = i;
        }
    }
    const int target = at < 0 ? (step > 0 ? 0 : count - 1) : at + step;
    if (target < 0 || target >= count) {
        return;
    }
    const qint64 id = model->row(target).id;
    // In the narrow layout the current chat page is popped before the new one is opened, so pages
    // do not stack up.
    if (page && !shell_->wide()) {
        // One conversation page at a time: the next one takes its place.
        nav_->pop();
    }
    shell_->open(shell_, id);
}

}  // namespace tovio
