#pragma once

#include <QKeySequence>
#include <QList>

class QWidget;

namespace tovio {

class Overlay;

// The keys of the signed-in app, in the order the shortcuts sheet lists them.
enum class AppKey {
    quickSwitcher,
    findInChat,
    previousChat,
    nextChat,
    shortcuts,
    editLast,
    reload
};

struct AppShortcut {
    AppKey key;
    QKeySequence keys;
    const char* text;  // what it does, in English (translated when shown)
};

const QList<AppShortcut>& appShortcuts();
QKeySequence keysOf(AppKey key);

// A dialog over the window of `context` listing every shortcut with its keys; Escape or a click
// beside it closes it.
Overlay* showShortcutsSheet(QWidget* context);

}  // namespace tovio
