/*
 * Builds the apps page: a title bar over a stack whose first page is a spinner and whose second is
 * a scrolling column holding a connect card, an updates card and the catalogue list. load fetches
 * the registry, the installed set and the stored profile, lays this app's own non-empty details
 * over them, and then runs checkUpdates. checkUpdates records this app's update, the other apps'
 * updates and the badge count. redraw rebuilds the cards from the page's fields and reloads
 * VelkCatalogueModel, whose rows interleave section headers and app tiles painted by
 * CatalogueDelegate. Each coroutine checks a QPointer and Navigator::shows after its await and
 * skips its writes when the page is gone or hidden.
 */
#include "screens/velk_apps_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "link/velk_counter.h"
#include "link/velk_link_text.h"
#include "link/velk_registry.h"
#include "screens/velk_apps_button.h"
#include "ui/foreground.h"
#include "ui/icon_label.h"
#include "ui/metrics.h"
#include "ui/nav.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "widgets/common.h"
#include "widgets/title_bar.h"
#include "widgets/velk_icons.h"

namespace tovio {

// A replaceable function pointer that gives this app's own profile. By default it returns an empty
// profile, so load adds nothing to the stored one until the pointer is reassigned.
VelkProfile (*velkProfileOf)() = [] { return VelkProfile(); };

namespace {

// Fixed row heights shared by the delegate's sizeHint and by redraw, which sums them to size the
// list to all its rows.
constexpr int kHeaderRow = 64;  // a section header of the catalogue
constexpr int kTileRow = 76;    // an app's tile

// Empties a layout recursively. Widgets are hidden at once and deleted later, because one of them
// can be the button whose click handler is running; the Connect button's handler, for example,
// calls redrawConnect. A nested layout is emptied first and then deleted as its own item.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (auto* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        if (auto* inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

// Returns a styled card frame and hands back its inner column through body, so callers add content
// to the column while the frame goes into the page. WA_StyledBackground lets the style sheet paint
// the card's background.
QWidget* card(QVBoxLayout** body) {
    auto* frame = new QFrame;
    frame->setProperty("kind", "card");
    frame->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(metrics::kCardPaddingX, metrics::kCardPaddingY,
                               metrics::kCardPaddingX, metrics::kCardPaddingY);
    column->setSpacing(metrics::kSpaceS);
    *body = column;
    return frame;
}

// A row with an accent-tinted icon and a title that takes the remaining width. Callers can append
// more widgets to it, as the updates card does with its spinner and recheck button.
QHBoxLayout* heading(VelkIcon icon, const QString& text) {
    auto* row = new QHBoxLayout;
    row->addWidget(new IconLabel(velkIcon(icon, &HudTheme::accent), metrics::kIconSize));
    auto* label = new QLabel(text);
    label->setProperty("role", "titleMedium");
    row->addWidget(label, 1);
    return row;
}

// Paints the catalogue: section headers (emoji, title, count pill, description) and app tiles
// (emoji, name, description, open mark).
class CatalogueDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height depends only on the row kind, so the sums in redraw match what the view lays out.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(option.rect.width(),
                     index.data(VelkCatalogueModel::headerRole).toBool() ? kHeaderRow : kTileRow);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto& theme = currentTheme();
        const QRect r = option.rect.adjusted(metrics::kSpaceS, 0, -metrics::kSpaceS, 0);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QFont base = option.font;
        QFont bold = base;
        bold.setBold(true);
        QFont small = base;
        // When the base font has a pixel size, the small font is two pixels smaller, otherwise 11
        // pixels, and never below 10. For example, 14 gives 12, 11 gives 10 rather than 9, and a
        // point-sized font gives 11.
        small.setPixelSize(std::max(10, base.pixelSize() > 0 ? base.pixelSize() - 2 : 11));
        const QString emoji = index.data(VelkCatalogueModel::emojiRole).toString();
        const QString title = index.data(VelkCatalogueModel::titleRole).toString();
        const QString text = index.data(VelkCatalogueModel::textRole).toString();
        if (index.data(VelkCatalogueModel::headerRole).toBool()) {
            const QFontMetrics fb(bold);
            int x = r.left();
            const int top = r.top() + metrics::kSpaceM;
            QFont mark = base;
            mark.setPixelSize(metrics::kIconSmall);
            p->setFont(mark);
            p->setPen(theme.onSurface);
            // The emoji takes a fixed 28-pixel column, and the description line below is indented
            // by the same amount.
            p->drawText(QRect(x, top, 28, fb.height()), Qt::AlignLeft | Qt::AlignVCenter, emoji);
            x += 28;
            p->setFont(bold);
            // The title is elided so that 80 pixels stay free for the count pill beside it.
            const QString shownTitle = fb.elidedText(title, Qt::ElideRight, r.width() - 80);
            p->drawText(QRect(x, top, fb.horizontalAdvance(shownTitle) + 2, fb.height()),
                        Qt::AlignLeft | Qt::AlignVCenter, shownTitle);
            x += fb.horizontalAdvance(shownTitle) + metrics::kSpaceS;
            const QString count = index.data(VelkCatalogueModel::countRole).toString();
            // The pill is the count's width plus 12 pixels of padding, fully rounded with a radius
            // of half its height.
            const QRect pill(x, top, fb.horizontalAdvance(count) + 12, fb.height());
            p->setPen(Qt::NoPen);
            p->setBrush(theme.chip);
            p->drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
            p->setPen(theme.onSurface);
            p->drawText(pill, Qt::AlignCenter, count);
            p->setFont(small);
            p->setPen(theme.muted);
            const QFontMetrics fs(small);
            p->drawText(QRect(r.left() + 28, top + fb.height() + 2, r.width() - 28, fs.height()),
                        Qt::AlignLeft | Qt::AlignVCenter,
                        fs.elidedText(text, Qt::ElideRight, r.width() - 28));
        } else {
            const QRect tile = r.adjusted(0, 3, 0, -3);
            // Hover and keyboard focus both tint the tile with 8% of the accent colour; the list
            // turns on mouse tracking so that hover states reach the delegate.
            const bool hover = option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus);
            p->setPen(QPen(theme.outline, 1));
            p->setBrush(hover ? blend(theme.surface, theme.accent, 0.08) : theme.surface);
            p->drawRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), metrics::kRadiusPanel,
                               metrics::kRadiusPanel);
            QFont big = base;
            big.setPixelSize(metrics::kVelkTileEmojiPx);
            p->setFont(big);
            p->setPen(theme.onSurface);
            const QRect icon(tile.left() + metrics::kSpaceM, tile.top(), 44, tile.height());
            p->drawText(icon, Qt::AlignCenter, emoji);
            const int textLeft = icon.right() + metrics::kSpaceM;
            // The text leaves 40 pixels on the right for the open mark, which is drawn 18 pixels
            // square, 30 pixels in from the tile's right edge.
            const int textWidth = tile.right() - textLeft - 40;
            const QFontMetrics fb(bold);
            const QFontMetrics fs(small);
            p->setFont(bold);
            p->drawText(QRect(textLeft, tile.top() + 10, textWidth, fb.height()),
                        Qt::AlignLeft | Qt::AlignVCenter,
                        fb.elidedText(title, Qt::ElideRight, textWidth));
            p->setFont(small);
            p->setPen(theme.muted);
            // The description word-wraps in the space under the title instead of being elided.
            p->drawText(QRect(textLeft, tile.top() + 12 + fb.height(), textWidth,
                              tile.height() - fb.height() - 16),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
            paintVelkIcon(*p, VelkIcon::openNew,
                          QRectF(tile.right() - 30, tile.center().y() - 9, 18, 18), theme.muted);
        }
        p->restore();
    }
};

}  // namespace

// Rebuilds every row from the registry, leaving out this app itself. Each section becomes a header
// holding its app count, followed by one tile per app. The begin/end reset pair makes attached
// views drop their old rows.
void VelkCatalogueModel::reload() {
    beginResetModel();
    rows_.clear();
    QList<VelkApp> others;
    for (const VelkApp& app : velkApps()) {
        if (app.id != QLatin1String(velkSelfId)) {
            others.append(app);
        }
    }
    for (const auto& [section, apps] : velkBySection(others)) {
        // Headers carry no app, and that empty app is how appAt tells them apart.
        rows_.append(Row{true, section, int(apps.size()), std::nullopt});
        for (const VelkApp& app : apps) {
            rows_.append(Row{false, section, 0, app});
        }
    }
    endResetModel();
}

int VelkCatalogueModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant VelkCatalogueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    const Row& row = rows_[index.row()];
    switch (role) {
        case headerRole:
            return row.header;
        case emojiRole:
            // row.app is dereferenced only for tiles, and reload always sets it for them.
            return row.header ? row.section.emoji : row.app->emoji;
        // Display and accessible text reuse the title, so keyboard search and screen readers see
        // the section or app name.
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case titleRole:
            // Section titles and descriptions are translated on every read, while app names are
            // shown as given.
            return row.header ? rt(row.section.title) : row.app->name;
        case textRole:
            return row.header ? rt(row.section.description) : velkAbout(*row.app);
        case countRole:
            return row.count;
        default:
            return {};
    }
}

// Returns nullopt both for rows out of range and for headers, whose app is empty, so openRow
// ignores clicks on headers.
std::optional<VelkApp> VelkCatalogueModel::appAt(int row) const {
    if (row < 0 || row >= rows_.size()) {
        return std::nullopt;
    }
    return rows_[row].app;
}

VelkAppsPage::VelkAppsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("velkAppsPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new TitleBar;
    bar->setBackVisible(true);
    bar->setTitle(rt(QStringLiteral("SOLVAR apps")));
    column->addWidget(bar);

    auto* body = new QWidget;
    stack_ = new QStackedLayout(body);
    // Stack index 0 is the spinner and index 1 the scroll area; redraw picks between them.
    stack_->addWidget(centredSpinner());
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(metrics::kSpaceL, metrics::kSpaceL, metrics::kSpaceL,
                             metrics::kSpaceL);
    list->setSpacing(metrics::kPageCardGap);

    // The connect card's body is kept in connectBody_ so that redrawConnect can clear and refill
    // it without replacing the frame.
    connectCard_ = card(&connectBody_);
    connectCard_->setObjectName(QStringLiteral("velkConnectCard"));
    list->addWidget(connectCard_);

    QVBoxLayout* updates = nullptr;
    updatesCard_ = card(&updates);
    updatesCard_->setObjectName(QStringLiteral("velkUpdatesCard"));
    auto* head = heading(VelkIcon::update, rt(QStringLiteral("Updates")));
    // The spinner and the recheck button share the heading row; redrawUpdates shows one or the
    // other depending on checking_.
    checkingSpinner_ = new Spinner(metrics::kVelkSpinner);
    checkingSpinner_->setObjectName(QStringLiteral("velkChecking"));
    head->addWidget(checkingSpinner_);
    recheck_ = new QToolButton;
    recheck_->setObjectName(QStringLiteral("velkCheckAgain"));
    recheck_->setProperty("kind", "icon");
    recheck_->setIcon(velkIcon(VelkIcon::refresh, &HudTheme::onSurface));
    recheck_->setToolTip(rt(QStringLiteral("Check again")));
    recheck_->setAccessibleName(recheck_->toolTip());
    connect(recheck_, &QToolButton::clicked, this, [this] { checkUpdates(); });
    head->addWidget(recheck_);
    updates->addLayout(head);
    updatesBody_ = new QVBoxLayout;
    updates->addLayout(updatesBody_);
    list->addWidget(updatesCard_);

    catalogue_ = new VelkCatalogueModel;
    catalogue_->setParent(this);
    list_ = new QListView;
    list_->setObjectName(QStringLiteral("velkCatalogue"));
    list_->setModel(catalogue_);
    list_->setItemDelegate(new CatalogueDelegate(list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    // Both scroll bars are off because redraw fixes the list's height to fit every row, which
    // leaves scrolling to the outer scroll area.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setAttribute(Qt::WA_TranslucentBackground);
    list_->viewport()->setAutoFillBackground(false);
    // A click and an activation, such as pressing Enter, both open the row.
    connect(list_, &QListView::clicked, this,
            [this](const QModelIndex& index) { openRow(index.row()); });
    connect(list_, &QListView::activated, this,
            [this](const QModelIndex& index) { openRow(index.row()); });
    list->addWidget(list_);
    list->addStretch();
    scroll->setWidget(content);
    stack_->addWidget(scroll);
    column->addWidget(new HudBackground(body), 1);

    // Any change to the registry redraws the whole page.
    connect(&velkRegistryVersion(), &VelkCounter::changed, this, &VelkAppsPage::redraw);
    // Coming back to the foreground checks again, unless a check is already running.
    connect(&Foreground::instance(), &Foreground::resumed, this, [this] {
        if (!checking_) {
            checkUpdates();
        }
    });
    redraw();
    // Once the page is on the navigator, so that it counts as shown.
    QTimer::singleShot(0, this, [this] { load(); });
}

void VelkAppsPage::openRow(int row) {
    const auto app = catalogue_->appAt(row);
    if (!app) {
        return;
    }
    // When openVelkApp reports failure, a snack tells the user, and the page stays as it is.
    if (!openVelkApp(*app)) {
        snack(this, rt(QStringLiteral("Could not open it.")));
    }
}

QCoro::Task<> VelkAppsPage::load() {
    QPointer<VelkAppsPage> self(this);
    // The registry is awaited first; the installed set and the profile are then read without
    // awaiting.
    co_await ensureVelkRegistry();
    const QSet<QString> installed = installedVelkApps();
    const VelkProfile loaded = loadVelkProfile();
    if (!self || !Navigator::shows(self)) {
        co_return;
    }
    installed_ = installed;
    profile_ = loaded;
    const VelkProfile own = velkProfileOf();
    // Own details override stored ones key by key, but blank or whitespace-only values are
    // skipped, so they never erase a stored value. For example, stored {name: A, phone: 1} and own
    // {name: B, phone: " "} give {name: B, phone: 1}.
    for (auto it = own.begin(); it != own.end(); ++it) {
        if (!it.value().trimmed().isEmpty()) {
            profile_.insert(it.key(), it.value());
        }
    }
    redraw();
    co_await checkUpdates();
}

QCoro::Task<> VelkAppsPage::checkUpdates() {
    QPointer<VelkAppsPage> self(this);
    // Does nothing unless the page is the one shown; this is why the constructor defers load until
    // the page is on the navigator.
    if (!Navigator::shows(this)) {
        co_return;
    }
    // checking_ is set before the await, so the spinner shows and the foreground handler does not
    // start a second check.
    checking_ = true;
    redrawUpdates();
    auto offer = velkSelfUpdate(true);
    std::optional<VelkUpdate> mine = co_await offer;
    const QList<VelkUpdate> others = velkOtherUpdates();
    const QSet<QString> installed = installedVelkApps();
    if (!self || !Navigator::shows(self)) {
        co_return;
    }
    // The badge counts one for this app's update plus one for each other update whose install flag
    // is clear. For example, a self update and three others, one of them flagged install, give 3.
    int count = mine ? 1 : 0;
    for (const VelkUpdate& update : others) {
        count += update.install ? 0 : 1;
    }
    // Setting the shared counter also refreshes every VelkAppsButton through VelkCounter::changed.
    velkUpdateCount().set(count);
    selfUpdate_ = std::move(mine);
    otherUpdates_ = others;
    installed_ = installed;
    checking_ = false;
    redraw();
}

QCoro::Task<> VelkAppsPage::connectApps() {
    QPointer<VelkAppsPage> self(this);
    connecting_ = true;
    redrawConnect();
    // shareVelkProfile returns a number, and a result below 1 is reported as there being no other
    // app to connect.
    const int others = shareVelkProfile(profile_);
    if (!self || !Navigator::shows(self)) {
        co_return;
    }
    connecting_ = false;
    redrawConnect();
    snack(this,
          others < 1
              ? rt(QStringLiteral("No other SOLVAR app to connect yet."))
              : rt(QStringLiteral("Connected — your other SOLVAR apps now have these details.")));
}

QCoro::Task<> VelkAppsPage::update(VelkUpdate update) {
    QPointer<VelkAppsPage> self(this);
    // Only an update of this app itself is run here; any other update returns at once without
    // showing anything.
    if (!update.isSelf()) {
        co_return;
    }
    // A layer over the window that nothing dismisses, with the download's progress.
    QWidget* window = this->window();
    auto* layer = new QWidget(window);
    layer->setObjectName(QStringLiteral("velkDownloadLayer"));
    layer->setGeometry(window->rect());
    layer->setAttribute(Qt::WA_StyledBackground);
    layer->setProperty("velkScrim", true);
    auto* outer = new QVBoxLayout(layer);
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("dialog"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setFixedWidth(metrics::kDialogWidth);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(metrics::kSpaceXl, metrics::kSpaceXl, metrics::kSpaceXl,
                               metrics::kSpaceXl);
    auto* title = new QLabel(update.app.emoji + QLatin1Char(' ') + update.app.name);
    title->setProperty("role", "titleMedium");
    column->addWidget(title);
    auto* text = new QLabel(rt(QStringLiteral("Downloading…")));
    text->setObjectName(QStringLiteral("velkDownloadText"));
    column->addWidget(text);
    column->addSpacing(metrics::kSpaceM);
    auto* bar = new QProgressBar;
    // A 0..0 range shows a busy bar until the first progress report switches it to 0..1000.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    column->addWidget(bar);
    outer->addWidget(panel, 0, Qt::AlignCenter);
    layer->show();
    layer->raise();
    layer->setFocus();
    QPointer<QWidget> guard(layer);
    // text and bar are children of the layer, so guarding the layer covers them too. A fraction of
    // 0.25 sets the bar to 250 and the text to 25%.
    auto progress = [guard, text, bar](double fraction) {
        if (!guard) {
            return;
        }
        bar->setRange(0, 1000);
        bar->setValue(int(fraction * 1000));
        text->setText(rt(QStringLiteral("Downloading…")) + QStringLiteral("  ") +
                      QString::number(qRound(fraction * 100)) + QLatin1Char('%'));
    };
    auto run = runVelkUpdate(update, progress, velkHooksFor(this));
    const bool started = co_await run;
    // The layer is removed once the run finishes, whatever result it returned.
    if (guard) {
        guard->hide();
        guard->deleteLater();
    }
    Q_UNUSED(started);
    Q_UNUSED(self);
}

void VelkAppsPage::redraw() {
    // The spinner page shows until load has stored the installed set; after that the content page
    // shows.
    stack_->setCurrentIndex(installed_ ? 1 : 0);
    redrawConnect();
    redrawUpdates();
    catalogue_->reload();
    // The list is sized to the sum of its row heights plus 2 pixels, so it never scrolls on its
    // own. For example, two headers and five tiles give 2×64 + 5×76 + 2 = 510.
    int height = 0;
    for (int row = 0; row < catalogue_->rowCount(); ++row) {
        height += catalogue_->data(catalogue_->index(row), VelkCatalogueModel::headerRole).toBool()
                      ? kHeaderRow
                      : kTileRow;
    }
    list_->setFixedHeight(height + 2);
}

// Rebuilt from scratch on every call from profile_ and connecting_. Non-empty details become pills
// in a two-column grid filled row by row, so the third detail lands at row 1, column 0. The
// Connect button is enabled only when there is at least one detail and no share is in progress.
void VelkAppsPage::redrawConnect() {
    clearLayout(connectBody_);
    connectBody_->addLayout(heading(VelkIcon::hub, rt(QStringLiteral("Connect my SOLVAR apps"))));
    auto* line = new QLabel(rt(QStringLiteral(
        "Shares these details with every SOLVAR app on this device, so you enter them once.")));
    line->setWordWrap(true);
    line->setProperty("role", "muted");
    connectBody_->addWidget(line);
    auto* chips = new QGridLayout;
    chips->setHorizontalSpacing(metrics::kSpaceS);
    chips->setVerticalSpacing(metrics::kSpaceXs);
    int shown = 0;
    for (const auto& key : velkProfileKeys) {
        const QString value = profile_.value(QLatin1String(key.key)).trimmed();
        if (value.isEmpty()) {
            continue;
        }
        auto* chip = new QLabel(rt(QString::fromUtf8(key.label)) + QStringLiteral(": ") + value);
        chip->setObjectName(QStringLiteral("velkDetail:") + QLatin1String(key.key));
        chip->setProperty("velkPill", true);
        // Plain text, so that profile values are never interpreted as rich text.
        chip->setTextFormat(Qt::PlainText);
        chips->addWidget(chip, shown / 2, shown % 2, Qt::AlignLeft);
        ++shown;
    }
    if (shown == 0) {
        auto* none = new QLabel(
            rt(QStringLiteral("Nothing to share yet — fill in your details in this app first.")));
        none->setObjectName(QStringLiteral("velkNothingToShare"));
        none->setWordWrap(true);
        connectBody_->addWidget(none);
        // The unused grid was never added to a layout, so nothing else owns it and it is deleted
        // here.
        delete chips;
    } else {
        connectBody_->addLayout(chips);
    }
    auto* connectButton = new QPushButton(rt(QStringLiteral("Connect")));
    connectButton->setObjectName(QStringLiteral("velkConnect"));
    connectButton->setProperty("kind", "filled");
    connectButton->setIcon(velkIcon(VelkIcon::link, &HudTheme::onAccent));
    connectButton->setEnabled(!connecting_ && shown > 0);
    connect(connectButton, &QPushButton::clicked, this, [this] { connectApps(); });
    connectBody_->addWidget(connectButton, 0, Qt::AlignLeft);
}

// The object name identifies the row: this app's row is velkUpdateSelf, and other rows are
// velkUpdate: followed by the app id. A row with an update shows its build date and an Update
// button that captures a copy of the update; a row without one reads Up to date and shows a check
// mark.
QWidget* VelkAppsPage::updateRow(const std::optional<VelkApp>& app, const QString& title,
                                 const std::optional<VelkUpdate>& update) {
    auto* row = new QWidget;
    row->setObjectName(app && app->id == QLatin1String(velkSelfId)
                           ? QStringLiteral("velkUpdateSelf")
                           : QStringLiteral("velkUpdate:") + (app ? app->id : QString()));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* emoji = new QLabel(app ? app->emoji : QString());
    QFont big = emoji->font();
    big.setPixelSize(metrics::kCardIcon);
    emoji->setFont(big);
    line->addWidget(emoji);
    auto* texts = new QVBoxLayout;
    auto* name = new QLabel(title);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    texts->addWidget(name);
    auto* sub = new QLabel(update ? rt(QStringLiteral("Released")) + QLatin1Char(' ') +
                                        velkBuildDate(update->build)
                                  : rt(QStringLiteral("Up to date")));
    sub->setObjectName(QStringLiteral("velkUpdateState"));
    sub->setProperty("role", "muted");
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    if (update) {
        auto* button = new QPushButton(rt(QStringLiteral("Update")));
        button->setObjectName(QStringLiteral("velkUpdateButton"));
        button->setProperty("kind", "filled");
        // this-> is required because the parameter named update hides the member coroutine of the
        // same name inside this function.
        connect(button, &QPushButton::clicked, this, [this, u = *update] { this->update(u); });
        line->addWidget(button);
    } else {
        line->addWidget(new IconLabel(velkIcon(VelkIcon::checkCircle, &HudTheme::upToDate),
                                      metrics::kIconSize));
    }
    return row;
}

// This app's row always comes first, with selfUpdate_ deciding its state. Other apps get rows only
// for updates whose install flag is clear, which matches the count in checkUpdates. The
// all-up-to-date line shows only when no check is running and there is no update of either kind.
void VelkAppsPage::redrawUpdates() {
    checkingSpinner_->setVisible(checking_);
    recheck_->setVisible(!checking_);
    clearLayout(updatesBody_);
    updatesBody_->addWidget(updateRow(velkAppById(QLatin1String(velkSelfId)),
                                      rt(QStringLiteral("This app")), selfUpdate_));
    int others = 0;
    for (const VelkUpdate& update : otherUpdates_) {
        if (!update.install) {
            updatesBody_->addWidget(updateRow(update.app, update.app.name, update));
            ++others;
        }
    }
    if (!checking_ && !selfUpdate_ && others == 0) {
        auto* all = new QLabel(rt(QStringLiteral("All your SOLVAR apps are up to date.")));
        all->setObjectName(QStringLiteral("velkAllUpToDate"));
        all->setProperty("role", "muted");
        updatesBody_->addWidget(all);
    }
}

}  // namespace tovio
