/*
 * Keeps one table of the app's keyboard shortcuts and builds the dialog that lists them.
 * appShortcuts returns a single function-local list, so keysOf and the sheet read the same entries
 * in the same order. keysOf scans that list for a key. showShortcutsSheet puts an Overlay over the
 * context's window, fills a two-column grid with one row per entry (keys, then the translated
 * text) and hands the grid to addToDialog.
 */
#include "screens/shortcuts_sheet.h"

#include <QGridLayout>
#include <QLabel>
#include <QWidget>

#include "i18n/i18n.h"
#include "ui/ask_dialog.h"
#include "ui/metrics.h"
#include "ui/sheet.h"

namespace tovio {

using namespace Qt::StringLiterals;

const QList<AppShortcut>& appShortcuts() {
    // Built once on the first call; the returned reference stays valid for the rest of the
    // program.
    static const QList<AppShortcut> list{
        {AppKey::quickSwitcher, QKeySequence(Qt::CTRL | Qt::Key_K), "Find a chat or person"},
        {AppKey::findInChat, QKeySequence(Qt::CTRL | Qt::Key_F), "Find in this chat"},
        {AppKey::previousChat, QKeySequence(Qt::ALT | Qt::Key_Up), "Previous chat"},
        {AppKey::nextChat, QKeySequence(Qt::ALT | Qt::Key_Down), "Next chat"},
        {AppKey::shortcuts, QKeySequence(Qt::CTRL | Qt::Key_Slash), "Keyboard shortcuts"},
        {AppKey::editLast, QKeySequence(Qt::Key_Up), "Edit your last message"},
        {AppKey::reload, QKeySequence(Qt::Key_F5), "Reload the chats list"},
    };
    return list;
}

QKeySequence keysOf(AppKey key) {
    for (const AppShortcut& shortcut : appShortcuts()) {
        if (shortcut.key == key) {
            return shortcut.keys;
        }
    }
    // A key missing from the list gives an empty sequence.
    return {};
}

Overlay* showShortcutsSheet(QWidget* context) {
    // A null context gives null and builds nothing, so callers must check the result.
    if (!context) {
        return nullptr;
    }
    // The parent is the top-level window rather than context, so the dialog sits over the whole
    // window.
    auto* dialog =
        new Overlay(context->window(), Overlay::Place::centre, t(u"Keyboard shortcuts"_s),
                    QString(), {{u"close"_s, t(u"Close"_s)}});
    dialog->setObjectName(u"shortcutsSheet"_s);
    auto* table = new QWidget;
    table->setObjectName(u"shortcutsTable"_s);
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, metrics::kSpaceXs, 0, metrics::kSpaceXs);
    grid->setHorizontalSpacing(metrics::kSpaceL);
    grid->setVerticalSpacing(metrics::kSpaceS);
    int row = 0;
    for (const AppShortcut& shortcut : appShortcuts()) {
        // NativeText spells the keys the way the platform shows them.
        auto* keys = new QLabel(shortcut.keys.toString(QKeySequence::NativeText));
        keys->setObjectName(u"keys"_s);
        keys->setProperty("role", "labelMedium");
        // The list keeps English text, and it is translated only here, when shown.
        auto* text = new QLabel(t(QLatin1String(shortcut.text)));
        text->setObjectName(u"does"_s);
        text->setWordWrap(true);
        grid->addWidget(keys, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(text, row, 1);
        ++row;
    }
    // Column 1 takes all spare width, so the keys column stays as wide as its widest label.
    grid->setColumnStretch(1, 1);
    addToDialog(dialog, table);
    return dialog;
}

}  // namespace tovio
