/*
 * Runs the help page: a question card, an offline notice, a search field, a list of topic cards
 * and buttons to contact support or open the full help centre. Topics flow from saved help, then
 * from a refresh, through velkHelpShown into VelkTopicModel, and TopicDelegate measures and paints
 * each card from the pieces piecesOf builds. FullList sizes itself to the delegate's row heights
 * so the outer scroll area does the scrolling. Each coroutine keeps a QPointer to the page and,
 * after every await, carries on only if the page still exists and Navigator::shows it.
 */
#include "screens/velk_help_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "i18n/i18n.h"
#include "link/velk_link.h"
#include "link/velk_link_text.h"
#include "screens/chat_overlays.h"
#include "ui/launcher.h"
#include "ui/metrics.h"
#include "ui/nav.h"
#include "ui/navigator.h"
#include "ui/sheet.h"
#include "ui/theme.h"
#include "widgets/common.h"
#include "widgets/icons.h"
#include "widgets/title_bar.h"

namespace tovio {

namespace {

// sizeHint and paint both use these, so a change applies to the measured and the drawn card alike.
constexpr int kTopicPad = 14;        // inside a topic's card
constexpr int kTopicIconWidth = 34;  // the column of its icon
constexpr int kTopicGap = 6;         // between its cards

// The lines of a topic as the card shows them: (text, bold, muted) pieces.
struct Piece {
    QString text;
    bool bold = false;
    bool muted = false;
    bool clipTwo = false;  // the closed summary: at most two lines
};

// A closed topic gives only title and summary, with the summary clipped. An open one adds the
// purpose and then each non-empty list under a bold heading. Example: open, two steps, no flow,
// one tip gives title, summary, purpose, "Steps", "1. a", "2. b", "Tips", "• c". Empty title or
// summary pieces are still added, and the delegate skips them.
QList<Piece> piecesOf(const VelkTopic& topic, bool open) {
    QList<Piece> pieces;
    pieces.append({topic.value(QStringLiteral("title")).toString(), true, false, false});
    pieces.append({topic.value(QStringLiteral("summary")).toString(), false, true, !open});
    if (!open) {
        return pieces;
    }
    const QString purpose = topic.value(QStringLiteral("purpose")).toString();
    if (!purpose.isEmpty()) {
        pieces.append({purpose, false, false, false});
    }
    // An empty list adds nothing, not even its heading; steps are numbered from 1, the other lists
    // get bullets.
    const auto list = [&](const char* key, const char* heading, bool numbered) {
        const QStringList items = velkTopicList(topic, QLatin1String(key));
        if (items.isEmpty()) {
            return;
        }
        pieces.append({rt(QLatin1String(heading)), true, false, false});
        for (int i = 0; i < items.size(); ++i) {
            pieces.append(
                {(numbered ? QString::number(i + 1) + QStringLiteral(". ") : QStringLiteral("• ")) +
                     items[i],
                 false, false, false});
        }
    };
    list("steps", "Steps", true);
    list("flow", "How it works", false);
    list("tips", "Tips", false);
    return pieces;
}

// sizeHint and paint walk the same pieces at the same text width, so the painted lines fill the
// height that was measured.
class TopicDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Row width less the padding on both sides and the icon column, never below 40. Example: 400
    // gives 400 - 28 - 34 = 338.
    static int textWidth(int rowWidth) {
        return std::max(40, rowWidth - 2 * kTopicPad - kTopicIconWidth);
    }

    // Measured with word wrap in a box 100000 high, so height is in effect unbounded. For a
    // clipped summary the height is capped at two line spacings of the piece's own font.
    static QRect pieceRect(const Piece& piece, const QFont& base, int width) {
        QFont font = base;
        font.setBold(piece.bold);
        const QFontMetrics fm(font);
        QRect r = fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, piece.text);
        if (piece.clipTwo) {
            r.setHeight(std::min(r.height(), 2 * fm.lineSpacing()));
        }
        return r;
    }

    // A row not yet laid out has width 0, so the width falls back to kInfoMaxWidth. Height is both
    // paddings plus the gap, plus each non-empty piece's height and 4. Example: pieces of 20 and
    // 40 give 28 + 6 + 24 + 44 = 102.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int width =
            textWidth(option.rect.width() > 0 ? option.rect.width() : metrics::kInfoMaxWidth);
        int height = 2 * kTopicPad + kTopicGap;
        for (const Piece& piece : piecesOf(index.data(VelkTopicModel::topicRole).toJsonObject(),
                                           index.data(VelkTopicModel::openRole).toBool())) {
            if (!piece.text.isEmpty()) {
                height += pieceRect(piece, option.font, width).height() + 4;
            }
        }
        return QSize(option.rect.width(), height);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto& theme = currentTheme();
        const VelkTopic topic = index.data(VelkTopicModel::topicRole).toJsonObject();
        // The bottom kTopicGap pixels are left unpainted, which is what separates one card from
        // the next.
        const QRect card = option.rect.adjusted(0, 0, 0, -kTopicGap);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(theme.outline, 1));
        p->setBrush(theme.surface);
        // The half-pixel inset puts the 1-pixel antialiased outline on whole pixels inside the
        // card.
        p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), metrics::kRadiusPanel,
                           metrics::kRadiusPanel);
        p->setPen(theme.onSurface);
        QFont mark = option.font;
        mark.setPixelSize(metrics::kIconSmall);
        p->setFont(mark);
        p->drawText(QRect(card.left() + kTopicPad, card.top() + kTopicPad, kTopicIconWidth, 24),
                    Qt::AlignLeft | Qt::AlignTop, velkTopicIcon(topic));
        const int width = textWidth(option.rect.width());
        int y = card.top() + kTopicPad;
        const int x = card.left() + kTopicPad + kTopicIconWidth;
        for (const Piece& piece : piecesOf(topic, index.data(VelkTopicModel::openRole).toBool())) {
            if (piece.text.isEmpty()) {
                continue;
            }
            QFont font = option.font;
            font.setBold(piece.bold);
            p->setFont(font);
            p->setPen(piece.muted ? theme.muted : theme.onSurface);
            const QRect r = pieceRect(piece, option.font, width);
            QString text = piece.text;
            // When the full wrapped summary is taller than its two-line rect, it is elided to
            // about two lines' worth of width, less four average characters, so the ellipsis fits
            // inside the clipped area.
            if (piece.clipTwo) {
                const QFontMetrics fm(font);
                if (fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height() >
                    r.height()) {
                    text =
                        fm.elidedText(text, Qt::ElideRight, 2 * width - 4 * fm.averageCharWidth());
                }
            }
            p->drawText(QRect(x, y, width, r.height()), Qt::AlignLeft | Qt::TextWordWrap, text);
            // Advances by the same height plus 4 that sizeHint added for this piece.
            y += r.height() + 4;
        }
        p->restore();
    }
};

// A list that is as tall as its rows: the page scrolls, not the list.
class FullList : public QListView {
  public:
    using QListView::QListView;
    // Sums the delegate's size hints at the current viewport width, so the list is exactly as tall
    // as its cards. The extra 2 pixels are added on top of that sum.
    void fit() {
        int height = 0;
        QStyleOptionViewItem option;
        option.initFrom(this);
        option.rect = QRect(0, 0, viewport()->width(), 0);
        for (int row = 0; row < model()->rowCount(); ++row) {
            height += itemDelegate()->sizeHint(option, model()->index(row, 0)).height();
        }
        setFixedHeight(height + 2);
    }

  protected:
    // A new width changes the word wrap and so every row height. Items are laid out again, and fit
    // is queued so it runs after this resize event returns.
    void resizeEvent(QResizeEvent* event) override {
        QListView::resizeEvent(event);
        scheduleDelayedItemsLayout();
        QMetaObject::invokeMethod(
            this, [this] { fit(); }, Qt::QueuedConnection);
    }
};

}  // namespace

// Open state is keyed by id plus "|open" when the topic is the page's openId_, otherwise "|".
// Example: id "x" with openId_ "x" gives "x|open", and with openId_ empty gives "x|". A toggle
// stored under one key is therefore not applied once openId_ changes.
QString VelkTopicModel::stateKey(const VelkTopic& topic) const {
    const QString id = topic.value(QStringLiteral("id")).toString();
    return id +
           (id == openId_ && !openId_.isEmpty() ? QStringLiteral("|open") : QStringLiteral("|"));
}

// Only topics and openId_ are replaced; the open_ toggles stay across resets.
void VelkTopicModel::setTopics(const QList<VelkTopic>& topics, const QString& openId) {
    beginResetModel();
    topics_ = topics;
    openId_ = openId;
    endResetModel();
}

int VelkTopicModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(topics_.size());
}

QVariant VelkTopicModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= topics_.size()) {
        return {};
    }
    const VelkTopic& topic = topics_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return topic.value(QStringLiteral("title")).toString();
        case topicRole:
            return topic;
        case idRole:
            return topic.value(QStringLiteral("id")).toString();
        // A stored toggle wins. Without one, a topic opens only when it is the non-empty openId_.
        case openRole: {
            const QString id = topic.value(QStringLiteral("id")).toString();
            return open_.value(stateKey(topic), !openId_.isEmpty() && id == openId_);
        }
        default:
            return {};
    }
}

// Flips the row's current open value and stores it. The layout signals make the view ask for size
// hints again, and the layoutChanged connection in the page refits the list. Rows out of range are
// ignored.
void VelkTopicModel::toggle(int row) {
    if (row < 0 || row >= topics_.size()) {
        return;
    }
    const QModelIndex at = index(row);
    open_.insert(stateKey(topics_[row]), !data(at, openRole).toBool());
    emit layoutAboutToBeChanged();
    emit dataChanged(at, at);
    emit layoutChanged();
}

// The page is built top to bottom in one column. load is started last, so the saved topics are
// already in the model before any refresh is awaited.
VelkHelpPage::VelkHelpPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("velkHelpPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new TitleBar;
    bar->setBackVisible(true);
    bar->setTitle(QStringLiteral("🛟 ") + rt(QStringLiteral("Help & support")));
    column->addWidget(bar);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(metrics::kSpaceL, metrics::kSpaceL, metrics::kSpaceL,
                             metrics::kSpaceL);
    list->setSpacing(metrics::kSpaceM);

    auto* askCard = new QFrame;
    askCard->setProperty("kind", "card");
    askCard->setAttribute(Qt::WA_StyledBackground);
    auto* askColumn = new QVBoxLayout(askCard);
    askColumn->setContentsMargins(metrics::kCardPaddingX, metrics::kCardPaddingY,
                                  metrics::kCardPaddingX, metrics::kCardPaddingY);
    auto* askRow = new QHBoxLayout;
    question_ = new QLineEdit;
    question_->setObjectName(QStringLiteral("velkQuestion"));
    question_->setPlaceholderText(rt(QStringLiteral("Ask a question about this app")));
    question_->setAccessibleName(question_->placeholderText());
    askRow->addWidget(question_, 1);
    askSpinner_ = new Spinner(metrics::kVelkSpinner);
    askSpinner_->hide();
    askRow->addWidget(askSpinner_);
    ask_ = new QPushButton(rt(QStringLiteral("Ask")));
    ask_->setObjectName(QStringLiteral("velkAsk"));
    ask_->setProperty("kind", "filled");
    askRow->addWidget(ask_);
    askColumn->addLayout(askRow);
    askedColumn_ = new QVBoxLayout;
    askColumn->addLayout(askedColumn_);
    list->addWidget(askCard);
    // Both the button and Return go to sendQuestion, which itself ignores empty text and a
    // question already in flight.
    connect(ask_, &QPushButton::clicked, this, [this] { sendQuestion(); });
    connect(question_, &QLineEdit::returnPressed, this, [this] { sendQuestion(); });

    offlineLine_ =
        new QLabel(rt(QStringLiteral("No internet — showing the help saved on this device.")));
    offlineLine_->setObjectName(QStringLiteral("velkHelpOffline"));
    offlineLine_->setProperty("role", "small");
    offlineLine_->setProperty("tone", "danger");
    QPalette warn = offlineLine_->palette();
    warn.setColor(QPalette::WindowText, currentTheme().danger);
    offlineLine_->setPalette(warn);
    offlineLine_->setWordWrap(true);
    offlineLine_->hide();
    list->addWidget(offlineLine_);

    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("velkHelpSearch"));
    search_->setPlaceholderText(rt(QStringLiteral("Search help")));
    search_->setAccessibleName(search_->placeholderText());
    search_->setClearButtonEnabled(true);
    search_->addAction(makeIcon(Icon::search, &HudTheme::muted), QLineEdit::LeadingPosition);
    // Every keystroke stores the query and filters the topics again.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text;
        redrawTopics();
    });
    list->addWidget(search_);

    // Created without a parent and then given the page, so the page owns the model.
    model_ = new VelkTopicModel;
    model_->setParent(this);
    auto* topics = new FullList;
    list_ = topics;
    list_->setObjectName(QStringLiteral("velkTopics"));
    list_->setModel(model_);
    list_->setItemDelegate(new TopicDelegate(list_));
    list_->setFrameShape(QFrame::NoFrame);
    // With both scroll bars off, only the outer scroll area scrolls; fit gives the list its full
    // height.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setAutoFillBackground(false);
    list_->setResizeMode(QListView::Adjust);
    connect(list_, &QListView::clicked, this,
            [this](const QModelIndex& index) { model_->toggle(index.row()); });
    // New topics and toggled rows both change the list's height, so both refit it.
    connect(model_, &QAbstractItemModel::modelReset, topics, [topics] { topics->fit(); });
    connect(model_, &QAbstractItemModel::layoutChanged, topics, [topics] { topics->fit(); });
    list->addWidget(list_);

    auto* buttons = new QHBoxLayout;
    auto* support = new QPushButton(QStringLiteral("🎫 ") + rt(QStringLiteral("Contact support")));
    support->setObjectName(QStringLiteral("velkContact"));
    support->setProperty("kind", "outlined");
    connect(support, &QPushButton::clicked, this, [this] { contact(); });
    buttons->addWidget(support);
    auto* full =
        new QPushButton(QStringLiteral("📚 ") + rt(QStringLiteral("Open the full Help Center")));
    full->setObjectName(QStringLiteral("velkHelpCenter"));
    full->setProperty("kind", "outlined");
    connect(full, &QPushButton::clicked, this,
            [] { openExternal(QUrl(velkUrl(QStringLiteral("/help/")))); });
    buttons->addWidget(full);
    list->addLayout(buttons);
    list->addStretch();
    scroll->setWidget(content);
    column->addWidget(new HudBackground(scroll), 1);
    load();
}

// The search is cleared with signals blocked, so textChanged does not redraw a second time; the
// one redrawTopics below shows the chosen topic open.
void VelkHelpPage::openTopic(const QString& id) {
    openId_ = id;
    query_.clear();
    search_->blockSignals(true);
    search_->clear();
    search_->blockSignals(false);
    redrawTopics();
}

// velkHelpShown picks what to show from all topics, the query and the open id. The offline notice
// follows the last refresh result.
void VelkHelpPage::redrawTopics() {
    model_->setTopics(velkHelpShown(topics_, query_, openId_), openId_);
    offlineLine_->setVisible(offline_);
}

// Saved help is shown at once, then the refresh is awaited. A result that arrives after the page
// is gone or hidden is dropped. A failed refresh (no value) keeps the current topics and turns on
// the offline notice.
QCoro::Task<> VelkHelpPage::load() {
    QPointer<VelkHelpPage> self(this);
    topics_ = velkHelpSaved();
    redrawTopics();
    auto refresh = velkHelpRefresh();
    const std::optional<QList<VelkTopic>> fresh = co_await refresh;
    if (!self || !Navigator::shows(self)) {
        co_return;
    }
    if (fresh) {
        topics_ = *fresh;
    }
    offline_ = !fresh;
    redrawTopics();
}

// Rebuilds every asked block from asked_ on each call. Old widgets are hidden at once and deleted
// later, outside the current event.
void VelkHelpPage::redrawAsked() {
    while (QLayoutItem* item = askedColumn_->takeAt(0)) {
        if (auto* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const auto& asked : asked_) {
        auto* block = new QWidget;
        block->setObjectName(QStringLiteral("velkAsked"));
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, metrics::kSpaceS, 0, 0);
        auto* question = new QLabel(QStringLiteral("❓ ") + asked->question);
        question->setTextFormat(Qt::PlainText);
        question->setWordWrap(true);
        QFont semi = question->font();
        semi.setWeight(QFont::DemiBold);
        question->setFont(semi);
        column->addWidget(question);
        // Until an answer arrives only the question is shown, with the spinner beside the input.
        if (asked->answer) {
            auto* answer = new QLabel(*asked->answer);
            answer->setObjectName(QStringLiteral("velkAnswer"));
            answer->setTextFormat(Qt::PlainText);
            answer->setWordWrap(true);
            answer->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column->addWidget(answer);
        }
        if (!asked->sources.isEmpty()) {
            auto* chips = new QHBoxLayout;
            for (const VelkTopic& source : asked->sources) {
                auto* chip = new QPushButton(QStringLiteral("📖 ") +
                                             source.value(QStringLiteral("title")).toString());
                chip->setObjectName(QStringLiteral("velkSource"));
                chip->setProperty("kind", "outlined");
                const QString id = source.value(QStringLiteral("id")).toString();
                // Each chip opens its source topic in the list below, by id.
                connect(chip, &QPushButton::clicked, this, [this, id] { openTopic(id); });
                chips->addWidget(chip);
            }
            chips->addStretch();
            column->addLayout(chips);
        }
        askedColumn_->addWidget(block);
    }
}

// One question at a time: asking_ and the disabled button block a second one. The entry is
// prepended and drawn before the await, so the question appears at the top right away. The shared
// Asked is filled in after the await and drawn again.
QCoro::Task<> VelkHelpPage::sendQuestion() {
    QPointer<VelkHelpPage> self(this);
    const QString question = question_->text().trimmed();
    if (question.isEmpty() || asking_) {
        co_return;
    }
    auto asked = std::make_shared<Asked>();
    asked->question = question;
    asked_.prepend(asked);
    asking_ = true;
    ask_->setEnabled(false);
    askSpinner_->show();
    question_->clear();
    redrawAsked();
    auto task = velkHelpAsk(question, appLang().code());
    const VelkAnswer answer = co_await task;
    if (!self || !Navigator::shows(self)) {
        co_return;
    }
    asking_ = false;
    ask_->setEnabled(true);
    askSpinner_->hide();
    asked->answer = answer.answer;
    asked->sources = answer.sources;
    redrawAsked();
}

// Contact fields are placed into an overlay with Cancel and Send. Their text is mirrored into a
// shared list as the user types, and it is read only after Send. A non-empty problem from
// velkTicketProblem, which checks the contact and the message, is shown as a snack and nothing is
// sent. Otherwise the ticket is sent and its result is shown as a snack.
QCoro::Task<> VelkHelpPage::contact() {
    QPointer<VelkHelpPage> self(this);
    auto* dialog =
        new Overlay(window(), Overlay::Place::centre, rt(QStringLiteral("Contact support")), {},
                    {{QStringLiteral("cancel"), rt(QStringLiteral("Cancel"))},
                     {QStringLiteral("send"), rt(QStringLiteral("Send"))}});
    dialog->setObjectName(QStringLiteral("velkContactDialog"));
    auto* fields = new QWidget;
    auto* column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 0, 0);
    auto* name = new QLineEdit;
    name->setObjectName(QStringLiteral("velkTicketName"));
    name->setPlaceholderText(rt(QStringLiteral("Your name")));
    auto* reach = new QLineEdit;
    reach->setObjectName(QStringLiteral("velkTicketContact"));
    reach->setPlaceholderText(rt(QStringLiteral("Phone or email")));
    auto* message = new QPlainTextEdit;
    message->setObjectName(QStringLiteral("velkTicketMessage"));
    message->setPlaceholderText(rt(QStringLiteral("Your message")));
    const int line = message->fontMetrics().lineSpacing();
    message->setMinimumHeight(3 * line + 12);
    message->setMaximumHeight(6 * line + 12);
    column->addWidget(name);
    column->addWidget(reach);
    column->addWidget(message);
    // The fields go in at position 1 of the panel's layout, just after its first item, before
    // refitOverlay sizes the dialog to them.
    auto* panel = static_cast<QVBoxLayout*>(dialog->panel()->layout());
    panel->insertWidget(1, fields);
    refitOverlay(dialog, false);
    name->setFocus();
    // The slots are owned by the dialog, so they stop when it closes, while the shared list keeps
    // the last text for use after the await.
    auto values = std::make_shared<QStringList>(QStringList{{}, {}, {}});
    connect(name, &QLineEdit::textChanged, dialog,
            [values](const QString& v) { (*values)[0] = v; });
    connect(reach, &QLineEdit::textChanged, dialog,
            [values](const QString& v) { (*values)[1] = v; });
    connect(message, &QPlainTextEdit::textChanged, dialog,
            [values, message] { (*values)[2] = message->toPlainText(); });
    const std::optional<QString> choice = co_await waitOverlay(dialog);
    // Any choice other than "send", including no choice at all, ends the task without sending
    // anything.
    if (choice != QStringLiteral("send") || !self || !Navigator::shows(self)) {
        co_return;
    }
    const QString problem = velkTicketProblem((*values)[1], (*values)[2]);
    if (!problem.isEmpty()) {
        snack(this, problem);
        co_return;
    }
    auto task = velkHelpTicket((*values)[0], (*values)[1], (*values)[2]);
    const QString result = co_await task;
    if (self && Navigator::shows(self)) {
        snack(self, result);
    }
}

}  // namespace tovio
