/*
 * Lays out the composer for text updates: a top bar with back and palette buttons, a plain-text
 * editor centred between two equal stretches, and a bottom row with a character counter and a send
 * button stacked over a spinner. paintEvent fills the page with the current entry of colours_,
 * which nextColour cycles through. Every edit goes through onTextChanged, which caps the text,
 * updates the counter and calls fitEditor. fitEditor also runs on document size changes and on
 * resizes, keeping the editor's height in step with its lines. post sends the trimmed text with
 * the colour, and setPosting swaps the send button for the spinner while the request waits.
 */
#include "screens/text_status_composer.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include "api/chat_service.h"
#include "i18n/i18n.h"
#include "ui/metrics.h"
#include "ui/nav.h"
#include "ui/navigator.h"
#include "ui/services.h"
#include "ui/theme.h"
#include "widgets/chat_icons.h"
#include "widgets/common.h"
#include "widgets/icons.h"
#include "widgets/status_look.h"

namespace tovio {

// An empty list is replaced by the single default colour. colours_ is therefore never empty, and
// the modulo in nextColour never divides by zero.
TextStatusComposer::TextStatusComposer(QStringList colours, QWidget* parent)
    : QWidget(parent), colours_(std::move(colours)) {
    if (colours_.isEmpty()) {
        colours_ = {QString::fromLatin1(kDefaultStatusColour)};
    }
    setObjectName(QStringLiteral("textStatusComposer"));
    setProperty("kind", "statusPage");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(metrics::kBarPadding, 0, metrics::kBarPadding, metrics::kSpaceL);
    column->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(metrics::kBarSpacing);
    back_ = new QToolButton;
    back_->setObjectName(QStringLiteral("back"));
    back_->setProperty("kind", "statusIcon");
    back_->setIcon(makeIcon(Icon::back, &HudTheme::onStatus));
    back_->setIconSize(QSize(metrics::kIconSize, metrics::kIconSize));
    connect(back_, &QToolButton::clicked, this, [this] {
        if (auto* nav = Navigator::of(this)) {
            nav->pop();
        }
    });
    palette_ = new QToolButton;
    palette_->setObjectName(QStringLiteral("palette"));
    palette_->setProperty("kind", "statusIcon");
    palette_->setIcon(makeStatusIcon(StatusIcon::palette, &HudTheme::onStatus));
    palette_->setIconSize(QSize(metrics::kIconSize, metrics::kIconSize));
    connect(palette_, &QToolButton::clicked, this, &TextStatusComposer::nextColour);
    auto* barHolder = new QWidget;
    barHolder->setFixedHeight(metrics::kBarHeight);
    barHolder->setLayout(bar);
    bar->addWidget(back_);
    bar->addStretch();
    bar->addWidget(palette_);
    column->addWidget(barHolder);

    editor_ = new QPlainTextEdit;
    editor_->setObjectName(QStringLiteral("statusText"));
    editor_->setProperty("kind", "statusEditor");
    editor_->setMaximumWidth(metrics::kStatusEditorWidth);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor_->setTabChangesFocus(true);
    // Centres every paragraph horizontally, giving the status text its centred look.
    editor_->document()->setDefaultTextOption(QTextOption(Qt::AlignCenter));
    connect(editor_, &QPlainTextEdit::textChanged, this, &TextStatusComposer::onTextChanged);
    // Wrapping can change the document's height without the text changing, for example when the
    // editor's width changes, so the height is also refitted on every document size change.
    connect(editor_->document()->documentLayout(),
            &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &TextStatusComposer::fitEditor);
    auto* middle = new QHBoxLayout;
    middle->addStretch();
    middle->addWidget(editor_, 1);
    middle->addStretch();
    // The field grows with its lines and stays in the middle of the page.
    column->addStretch(1);
    column->addLayout(middle);
    column->addStretch(1);

    auto* bottom = new QHBoxLayout;
    counter_ = new QLabel;
    counter_->setObjectName(QStringLiteral("statusCounter"));
    bottom->addWidget(counter_, 0, Qt::AlignBottom);
    bottom->addStretch();
    auto* sendHolder = new QWidget;
    sendHolder->setFixedSize(metrics::kStatusSendButton, metrics::kStatusSendButton);
    // Index 0 holds the send button and index 1 the spinner. setPosting switches between them by
    // index, so the order in which they are added matters.
    sendStack_ = new QStackedLayout(sendHolder);
    send_ = new QPushButton;
    send_->setObjectName(QStringLiteral("statusSend"));
    send_->setProperty("kind", "statusSend");
    send_->setFixedSize(metrics::kStatusSendButton, metrics::kStatusSendButton);
    send_->setIcon(makeChatIcon(ChatIcon::send, &HudTheme::onAccent));
    send_->setIconSize(QSize(metrics::kIconSize, metrics::kIconSize));
    connect(send_, &QPushButton::clicked, this, [this] { post(); });
    sendStack_->addWidget(send_);
    sendStack_->addWidget(new Spinner(metrics::kIconSize + metrics::kSpaceS));
    bottom->addWidget(sendHolder);
    column->addLayout(bottom);

    connect(&appLang(), &AppLang::changed, this, &TextStatusComposer::retranslate);
    retranslate();
    // Runs once at the start so that the counter reads 0/700 and the editor gets its first height
    // before any typing.
    onTextChanged();
    editor_->setFocus();
}

void TextStatusComposer::retranslate() {
    palette_->setToolTip(t(QStringLiteral("Colour")));
    palette_->setAccessibleName(palette_->toolTip());
    back_->setToolTip(t(QStringLiteral("Back")));
    back_->setAccessibleName(back_->toolTip());
    editor_->setPlaceholderText(t(QStringLiteral("Type a status")));
    editor_->setAccessibleName(editor_->placeholderText());
    send_->setToolTip(t(QStringLiteral("Send")));
    send_->setAccessibleName(send_->toolTip());
}

void TextStatusComposer::paintEvent(QPaintEvent*) {
    // QStringList::value returns an empty string for an index out of range instead of failing.
    QPainter(this).fillRect(rect(), hexColour(colours_.value(colour_)));
}

void TextStatusComposer::nextColour() {
    // Wraps to the first colour after the last one; with three colours the index goes 0, 1, 2, 0.
    // update() then repaints the page in the new colour.
    colour_ = (colour_ + 1) % static_cast<int>(colours_.size());
    update();
}

void TextStatusComposer::onTextChanged() {
    QString text = editor_->toPlainText();
    // The limit counts UTF-16 code units, as QString::size does, so a character outside the Basic
    // Multilingual Plane counts as two.
    if (text.size() > kMaxLength) {
        // Typing or pasting past the limit keeps the first kMaxLength characters.
        QSignalBlocker quiet(editor_);
        text.truncate(kMaxLength);
        editor_->setPlainText(text);
        // setPlainText leaves the cursor at the start, so it is moved back to the end, where
        // typing continues.
        editor_->moveCursor(QTextCursor::End);
    }
    counter_->setText(QString::number(text.size()) + QLatin1Char('/') +
                      QString::number(kMaxLength));
    fitEditor();
}

void TextStatusComposer::fitEditor() {
    // For a QPlainTextEdit the document layout reports its height in lines, not pixels, so this is
    // the line count, taken as 1 for an empty field.
    const int lines = std::max(1, static_cast<int>(editor_->document()->size().height()));
    const int frame =
        2 * (editor_->frameWidth() + static_cast<int>(editor_->document()->documentMargin()));
    // A little more than the lines need, so that no scroll bar shows until the page is full.
    const int wanted = (lines + 1) * editor_->fontMetrics().lineSpacing() + frame;
    // The room is the page height minus two bar heights and the send button, but never less than
    // one line plus the frame, so even a tiny window shows one line. When wanted exceeds room, the
    // height is capped and a scroll bar may appear.
    const int room = std::max(editor_->fontMetrics().lineSpacing() + frame,
                              height() - 2 * metrics::kBarHeight - metrics::kStatusSendButton);
    editor_->setVerticalScrollBarPolicy(wanted > room ? Qt::ScrollBarAsNeeded
                                                      : Qt::ScrollBarAlwaysOff);
    editor_->setFixedHeight(std::min(wanted, room));
}

void TextStatusComposer::resizeEvent(QResizeEvent* event) {
    // The room in fitEditor depends on the page height, so every resize refits the editor.
    QWidget::resizeEvent(event);
    fitEditor();
}

// Disabling the button backs up the posting_ guard in post, and switching the stack shows the
// spinner in the same fixed square.
void TextStatusComposer::setPosting(bool posting) {
    posting_ = posting;
    send_->setEnabled(!posting);
    sendStack_->setCurrentIndex(posting ? 1 : 0);
}

// The text is read before the await, so edits made while posting do not change what is sent. Text
// that is empty after trimming, or a post already in progress, ends the call at once.
QCoro::Task<> TextStatusComposer::post() {
    QPointer<TextStatusComposer> self(this);
    const QString text = editor_->toPlainText().trimmed();
    if (text.isEmpty() || posting_) {
        co_return;
    }
    setPosting(true);
    std::exception_ptr failure;
    try {
        co_await services().service->postTextStatus(text, colourText());
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing more is done unless the page still exists and is the one shown; if it is, the
    // spinner is swapped back before anything else.
    if (!self || !Navigator::shows(self)) {
        co_return;
    }
    setPosting(false);
    if (failure) {
        // An error leaves the page open with its text, so the user can send again; showApiError
        // receives the exception captured above.
        co_await showApiError(QPointer<QWidget>(self.data()), failure);
        co_return;
    }
    if (auto* nav = Navigator::of(this)) {
        // pop(true) hands true back as the navigator result, which marks a successful post.
        nav->pop(true);
    }
}

}  // namespace tovio
