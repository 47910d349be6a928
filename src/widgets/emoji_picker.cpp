/*
 * Builds and drives the emoji picker: a search field, a row of category tabs headed by a recent
 * tab, a wrapping grid painted by EmojiCellDelegate, and a row of skin-tone buttons. Every change
 * of search text, category or tone ends in refill(), which asks the catalogue for the matching
 * emoji and replaces the whole EmojiGridModel content. choose() is the one place a pick happens,
 * reached from a click, Enter in the grid or Return in the search field; it moves the emoji to the
 * front of the recent list and saves it. The recent list and the tone are read from and written to
 * Prefs when services() provides one.
 */
#include "widgets/emoji_picker.h"

#include <QButtonGroup>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "i18n/i18n.h"
#include "platform/prefs.h"
#include "ui/metrics.h"
#include "ui/services.h"
#include "ui/theme.h"
#include "utils/emoji_catalog.h"

namespace tovio {

using namespace Qt::StringLiterals;

namespace {

// Prefs keys: the recent emoji are stored as one space-separated string, the tone as its decimal
// number.
constexpr auto kRecentKey = "tovio_recent_emoji";
constexpr auto kToneKey = "tovio_emoji_tone";
// The recent tab's id in the tab group (-1 there means "pick one").
constexpr int kRecentTabId = 1000;

// Maps the recent category to kRecentTabId and passes group indexes unchanged, e.g. tabId(-1)
// gives 1000 and tabId(3) gives 3.
int tabId(int category) {
    return category == EmojiPicker::kRecentCategory ? kRecentTabId : category;
}

// The emoji on each category's tab, by the category's English name.
QString tabEmoji(const QString& group) {
    // Keyed by the catalogue's English group names; a group missing from this table gets the
    // bullet fallback below.
    static const QHash<QString, QString> marks = {
        {u"Smileys & Emotion"_s, u"😀"_s},
        {u"People & Body"_s, u"👋"_s},
        {u"Animals & Nature"_s, u"🐻"_s},
        {u"Food & Drink"_s, u"🍔"_s},
        {u"Travel & Places"_s, u"🚗"_s},
        {u"Activities"_s, u"⚽"_s},
        {u"Objects"_s, u"💡"_s},
        {u"Symbols"_s, u"🔣"_s},
        {u"Flags"_s, u"🏁"_s},
    };
    return marks.value(group, u"•"_s);
}

// The hand on a tone button: tone 0 is the bare hand, tones 1 to kTones append consecutive Unicode
// skin-tone modifiers starting at U+1F3FB, so tone 3 appends U+1F3FD.
QString toneSample(int tone) {
    QString hand = u"✋"_s;
    if (tone > 0) {
        const char32_t modifier = 0x1F3FB + char32_t(tone - 1);
        hand += QString::fromUcs4(&modifier, 1);
    }
    return hand;
}

// One square, checkable, flat button used for both the category tabs and the tone buttons; the
// "kind" property lets the style sheet select them, and the exclusive button group around them
// keeps one checked.
QToolButton* tabButton(const QString& emoji, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(emoji);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setProperty("kind", "emojiTab");
    button->setFixedSize(metrics::kEmojiTab, metrics::kEmojiTab);
    QFont font = button->font();
    font.setPixelSize(metrics::kEmojiTabPx);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// Swaps both lists inside a model reset so the view drops all its indexes at once; names_ is read
// with value(), so a shorter names list only yields empty tooltips.
void EmojiGridModel::setEmoji(QStringList emoji, QStringList names) {
    beginResetModel();
    emoji_ = std::move(emoji);
    names_ = std::move(names);
    endResetModel();
}

// A flat list: a valid parent has no children.
int EmojiGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(emoji_.size());
}

// Rows past emoji_ and unknown roles give an invalid QVariant; the tooltip and the accessible text
// both come from the name.
QVariant EmojiGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= emoji_.size()) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return emoji_[index.row()];
        case Qt::ToolTipRole:
        case Qt::AccessibleTextRole:
            return names_.value(index.row());
        default:
            return {};
    }
}

// Paints a rounded chip, inset one pixel on each side so neighbouring chips don't touch, behind a
// hovered or focused cell, then the glyph centred in the full cell; save() and restore() keep the
// pen, brush and font from leaking into the next cell.
void EmojiCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const HudTheme& theme = currentTheme();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool lit = option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus);
    if (lit) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme.chip);
        const QRectF box = QRectF(option.rect).adjusted(1, 1, -1, -1);
        painter->drawRoundedRect(box, metrics::kEmojiCellRadius, metrics::kEmojiCellRadius);
    }
    QFont font = option.font;
    font.setPixelSize(metrics::kEmojiGlyphPx);
    painter->setFont(font);
    painter->setPen(theme.onSurface);
    painter->drawText(option.rect, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

// Fixed to the grid size set in the constructor, so every cell fills exactly one grid slot.
QSize EmojiCellDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {metrics::kEmojiCell, metrics::kEmojiCell};
}

// Only checks that the default catalogue file exists; it is not loaded or parsed here.
bool EmojiPicker::available() {
    return QFile::exists(EmojiCatalog::defaultFile());
}

// A null catalog falls back to EmojiCatalog::shared(); search_ and grid_ start without a parent
// and are reparented to the picker when added to the layout.
EmojiPicker::EmojiPicker(QWidget* parent, std::shared_ptr<const EmojiCatalog> catalog)
    : QWidget(parent),
      catalog_(catalog ? std::move(catalog) : EmojiCatalog::shared()),
      search_(new QLineEdit),
      tabs_(new QButtonGroup(this)),
      tones_(new QButtonGroup(this)),
      grid_(new QListView),
      model_(new EmojiGridModel(this)) {
    setObjectName(u"emojiPicker"_s);
    setAttribute(Qt::WA_StyledBackground);
    setFixedSize(metrics::kEmojiPickerWidth, metrics::kEmojiPickerHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(metrics::kEmojiPickerPad, metrics::kEmojiPickerPad,
                               metrics::kEmojiPickerPad, metrics::kEmojiPickerPad);
    column->setSpacing(metrics::kEmojiPickerPad / 2);

    search_->setObjectName(u"emojiSearch"_s);
    search_->setClearButtonEnabled(true);
    column->addWidget(search_);

    auto* tabRow = new QHBoxLayout;
    tabRow->setSpacing(0);
    auto* recentTab = tabButton(u"🕘"_s, this);
    recentTab->setObjectName(u"emojiTabRecent"_s);
    tabs_->addButton(recentTab, kRecentTabId);
    tabRow->addWidget(recentTab);
    // With a null catalogue only the recent tab exists. Group tabs get ids equal to their group
    // index, which setCategory and retranslate rely on.
    const QStringList groups = catalog_ ? catalog_->groups() : QStringList();
    for (int g = 0; g < groups.size(); ++g) {
        auto* tab = tabButton(tabEmoji(groups[g]), this);
        tab->setObjectName(u"emojiTab"_s + QString::number(g));
        tabs_->addButton(tab, g);
        tabRow->addWidget(tab);
    }
    tabRow->addStretch(1);
    column->addLayout(tabRow);

    grid_->setObjectName(u"emojiGrid"_s);
    grid_->setModel(model_);
    grid_->setItemDelegate(new EmojiCellDelegate(grid_));
    // Icon mode with left-to-right flow and wrapping lays cells out as a grid that re-wraps on
    // resize; static movement stops them being dragged.
    grid_->setViewMode(QListView::IconMode);
    grid_->setFlow(QListView::LeftToRight);
    grid_->setWrapping(true);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setMovement(QListView::Static);
    grid_->setUniformItemSizes(true);
    grid_->setGridSize(QSize(metrics::kEmojiCell, metrics::kEmojiCell));
    grid_->setFrameShape(QFrame::NoFrame);
    // Mouse tracking and WA_Hover on the viewport are what give the delegate State_MouseOver for
    // its hover chip.
    grid_->setMouseTracking(true);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->viewport()->setAttribute(Qt::WA_Hover);
    column->addWidget(grid_, 1);

    auto* toneRow = new QHBoxLayout;
    toneRow->setSpacing(0);
    toneRow->addStretch(1);
    // Tone 0 included, so there are kTones + 1 buttons with ids 0 to kTones, the same range tone_
    // is clamped to.
    for (int tone = 0; tone <= EmojiCatalog::kTones; ++tone) {
        auto* button = tabButton(toneSample(tone), this);
        button->setObjectName(u"emojiTone"_s + QString::number(tone));
        tones_->addButton(button, tone);
        toneRow->addWidget(button);
    }
    column->addLayout(toneRow);

    // Without Prefs the picker starts with no recent emoji and tone 0. A stored tone that isn't a
    // number reads as 0, and one above kTones is clamped down to kTones.
    if (Prefs* prefs = services().prefs) {
        recent_ = prefs->value(QString::fromLatin1(kRecentKey))
                      .value_or(QString())
                      .split(u' ', Qt::SkipEmptyParts);
        tone_ = std::clamp(prefs->value(QString::fromLatin1(kToneKey)).value_or(u"0"_s).toInt(), 0,
                           EmojiCatalog::kTones);
    }
    // Checked directly rather than through setTone, so construction neither writes the tone back
    // nor refills early.
    tones_->button(tone_)->setChecked(true);

    // Each change of text refills the grid; Return picks row 0, the first result shown.
    connect(search_, &QLineEdit::textChanged, this, &EmojiPicker::refill);
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        if (model_->rowCount() > 0) {
            choose(0);
        }
    });
    // The recent tab's id is mapped back to kRecentCategory before setCategory.
    connect(tabs_, &QButtonGroup::idClicked, this,
            [this](int id) { setCategory(id == kRecentTabId ? kRecentCategory : id); });
    connect(tones_, &QButtonGroup::idClicked, this, &EmojiPicker::setTone);
    connect(grid_, &QListView::clicked, this,
            [this](const QModelIndex& index) { choose(index.row()); });
    // Lets eventFilter see key presses on the grid before the grid handles them.
    grid_->installEventFilter(this);
    retranslate();
    // Picks the starting tab, which does the first fill of the grid.
    reset();
}

EmojiPicker::~EmojiPicker() = default;

// Opens on the recent tab when there are recent emoji, else on group 0; the recent tab stays
// hidden while the list is empty.
void EmojiPicker::reset() {
    search_->clear();
    tabs_->button(kRecentTabId)->setVisible(!recent_.isEmpty());
    setCategory(recent_.isEmpty() ? 0 : kRecentCategory);
}

// Any value is stored; an id with no tab just checks nothing. If the field held text, clearing it
// fires textChanged, which refills as well as the explicit call below.
void EmojiPicker::setCategory(int category) {
    category_ = category;
    if (QAbstractButton* tab = tabs_->button(tabId(category))) {
        tab->setChecked(true);
    }
    search_->clear();
    refill();
    grid_->scrollToTop();
}

// Out-of-range tones are clamped, e.g. -2 becomes 0, before the button is checked and the value
// saved; refill() then reapplies the tone to catalogue emoji, while recent emoji keep their own.
void EmojiPicker::setTone(int tone) {
    tone_ = std::clamp(tone, 0, EmojiCatalog::kTones);
    tones_->button(tone_)->setChecked(true);
    if (Prefs* prefs = services().prefs) {
        prefs->setValue(QString::fromLatin1(kToneKey), QString::number(tone_));
    }
    refill();
}

// No catalogue gives an empty grid; the recent category with an empty query lists recent_ as
// stored; otherwise a non-empty query searches the whole catalogue whatever the category, and an
// empty one lists the current group, each with tone_ applied.
void EmojiPicker::refill() {
    QStringList emoji;
    QStringList names;
    if (!catalog_) {
        model_->setEmoji({}, {});
        return;
    }
    const QString query = search_->text().trimmed();
    if (category_ == kRecentCategory && query.isEmpty()) {
        // The recent ones keep the tone they were chosen in.
        for (const QString& each : std::as_const(recent_)) {
            // A recent emoji the catalogue does not know is still shown, with an empty name.
            const int index = catalog_->indexOf(each);
            emoji << each;
            names << (index >= 0 ? catalog_->name(index) : QString());
        }
    } else {
        const QList<int> indexes =
            query.isEmpty() ? catalog_->inGroup(category_) : catalog_->search(query);
        for (int index : indexes) {
            emoji << catalog_->withTone(index, tone_);
            names << catalog_->name(index);
        }
    }
    model_->setEmoji(std::move(emoji), std::move(names));
}

// An out-of-range row yields an empty string and does nothing. The emoji moves to the front
// without duplicates, e.g. choosing B with recent A B C gives B A C, then the list is cut to
// kRecentMax. The grid is not refilled here, so an open recent tab shows the old order until the
// next refill.
void EmojiPicker::choose(int row) {
    const QString emoji = model_->emoji().value(row);
    if (emoji.isEmpty()) {
        return;
    }
    recent_.removeAll(emoji);
    recent_.prepend(emoji);
    while (recent_.size() > kRecentMax) {
        recent_.removeLast();
    }
    saveRecent();
    // Shown in case this is the first pick, when reset() had hidden it.
    tabs_->button(kRecentTabId)->setVisible(true);
    emit picked(emoji);
}

// Consumes only Enter with a valid current index; every other event goes on to the grid.
bool EmojiPicker::eventFilter(QObject* watched, QEvent* event) {
    // Enter on the grid chooses its current emoji.
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && grid_->currentIndex().isValid()) {
            choose(grid_->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Joined with spaces to match the split when loading; nothing is written without Prefs.
void EmojiPicker::saveRecent() const {
    if (Prefs* prefs = services().prefs) {
        prefs->setValue(QString::fromLatin1(kRecentKey), recent_.join(u' '));
    }
}

// Sets every translated text and tooltip; the tab emoji are left as they are.
void EmojiPicker::retranslate() {
    search_->setPlaceholderText(t(u"Search emoji"_s));
    search_->setAccessibleName(t(u"Search emoji"_s));
    if (QAbstractButton* recent = tabs_->button(kRecentTabId)) {
        recent->setToolTip(t(u"Recent"_s));
        recent->setAccessibleName(t(u"Recent"_s));
    }
    // Group tabs are labelled by translating the catalogue's English group names, looked up by
    // group index.
    const QStringList groups = catalog_ ? catalog_->groups() : QStringList();
    for (int g = 0; g < groups.size(); ++g) {
        if (QAbstractButton* tab = tabs_->button(g)) {
            tab->setToolTip(t(groups[g]));
            tab->setAccessibleName(t(groups[g]));
        }
    }
    for (QAbstractButton* tone : tones_->buttons()) {
        tone->setToolTip(t(u"Skin tone"_s));
        tone->setAccessibleName(t(u"Skin tone"_s));
    }
}

}  // namespace tovio
