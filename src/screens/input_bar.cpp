/*
 * Composes and sends messages. `MessageField` is a spell-checked plain-text field that grows with
 * its wrapped lines up to a limit, caps its length, and turns Ctrl+Enter, Up and pasted images or
 * files into signals. `InputBar` stacks three pages (gate, notice and writing) and sizes itself to
 * the shown page only. The writing page holds a reply or edit banner, the attach and emoji
 * buttons, the field or a recording row, and one main button. That button records, sends text or
 * sends a recording depending on the text and the recording state, and its icon and tip follow
 * that choice, the theme and the language.
 */
#include "screens/input_bar.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QTextBlock>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtMath>

#include "i18n/i18n.h"
#include "ui/metrics.h"
#include "ui/theme.h"
#include "utils/chat_format.h"
#include "widgets/chat_icons.h"
#include "widgets/emoji_picker.h"

namespace tovio {

using namespace Qt::StringLiterals;

MessageField::MessageField(QWidget* parent) : SpellCheckedEdit(parent) {
    setObjectName(u"messageField"_s);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Text over `kMaxChars` is cut to its first `kMaxChars` characters, with signals blocked so
    // this handler is not re-entered. The cursor is placed at the end of the kept text.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (toPlainText().size() > kMaxChars) {
            QTextCursor cursor = textCursor();
            const QString cut = toPlainText().left(kMaxChars);
            const QSignalBlocker block(this);
            setPlainText(cut);
            cursor.setPosition(int(cut.size()));
            setTextCursor(cursor);
        }
        fit();
    });
    // Gives the empty field its one-line height before anything is typed.
    fit();
}

// The cursor goes to the end so typing continues after the given text.
void MessageField::setText(const QString& text) {
    setPlainText(text);
    moveCursor(QTextCursor::End);
}

void MessageField::setPlaceholder(const QString& text) {
    setPlaceholderText(text);
    // The empty field takes its placeholder's line height, so a new placeholder may change it.
    fit();
}

void MessageField::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    // A new style or font brings other padding and line heights.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        fit();
    }
}

void MessageField::fit() {
    // The height of the lines shown, as laid out (a line of a taller script is taller than the
    // font's own line spacing, never shorter), and the padding the theme gives the field above
    // and below them. An empty field is as tall as its placeholder's line.
    const int spacing = fontMetrics().lineSpacing();
    qreal text = 0;
    int lines = 0;
    QAbstractTextDocumentLayout* laying = document()->documentLayout();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        laying->blockBoundingRect(block);  // lays the block out when it is not yet
        const QTextLayout* layout = block.layout();
        for (int i = 0; layout && i < layout->lineCount(); ++i) {
            // Every line is counted but only the first `kMaxLines` add height. With a limit of 5
            // and 7 lines, the field stays five lines tall and a scroll bar appears.
            if (++lines <= kMaxLines) {
                text += std::max<qreal>(layout->lineAt(i).height(), spacing);
            }
        }
    }
    if (document()->isEmpty() || lines == 0) {
        // Without a placeholder a single "x" stands in, to get one line's height in this font.
        QTextLayout placeholder(placeholderText().isEmpty() ? u"x"_s : placeholderText(), font());
        placeholder.beginLayout();
        const QTextLine line = placeholder.createLine();
        placeholder.endLayout();
        text = std::max<qreal>(spacing, line.isValid() ? line.height() : 0);
        lines = 1;
    }
    setVerticalScrollBarPolicy(lines > kMaxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const QMargins chrome = contentsMargins();
    // Height is the rounded-up line total plus the document margin above and below, plus the
    // widget's top and bottom contents margins.
    setFixedHeight(qCeil(text) + 2 * int(document()->documentMargin()) + chrome.top() +
                   chrome.bottom());
}

void MessageField::keyPressEvent(QKeyEvent* event) {
    // Enter breaks the line like in any text field; Ctrl+Enter sends from the keyboard.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier)) {
        emit sendRequested();
        return;
    }
    // Up in the empty field edits one's last message.
    if (event->key() == Qt::Key_Up &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && document()->isEmpty()) {
        emit editLastRequested();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool MessageField::canInsertFromMimeData(const QMimeData* source) const {
    // Images and URLs are accepted even when the clipboard carries no text, so pasting them
    // reaches `insertFromMimeData`.
    return source->hasImage() || source->hasUrls() || QPlainTextEdit::canInsertFromMimeData(source);
}

void MessageField::insertFromMimeData(const QMimeData* source) {
    // An image takes precedence over files. A null image falls through to the URL check, and only
    // local files are passed on; anything else is inserted as text by the base class.
    if (source->hasImage()) {
        const QImage image = qvariant_cast<QImage>(source->imageData());
        if (!image.isNull()) {
            emit imagePasted(image);
            return;
        }
    }
    if (source->hasUrls()) {
        QStringList paths;
        for (const QUrl& url : source->urls()) {
            if (url.isLocalFile()) {
                paths << url.toLocalFile();
            }
        }
        if (!paths.isEmpty()) {
            emit filesPasted(paths);
            return;
        }
    }
    QPlainTextEdit::insertFromMimeData(source);
}

// The child widgets without a parent here are reparented when added to layouts. The stacked pages
// are added in the order gate, notice, writing.
InputBar::InputBar(QWidget* parent)
    : QWidget(parent),
      modes_(new QStackedLayout(this)),
      gateSlot_(new QWidget),
      notice_(new QPushButton),
      writing_(new QWidget),
      banner_(new QWidget),
      bannerTitle_(new QLabel),
      bannerLine_(new QLabel),
      bannerClose_(new QToolButton),
      attach_(new QToolButton),
      emoji_(new QToolButton(this)),
      field_(new MessageField),
      main_(new QToolButton),
      recordingRow_(new QWidget),
      cancelRecording_(new QToolButton),
      recordingDot_(new QLabel),
      recordingLabel_(new QLabel) {
    setObjectName(u"inputBar"_s);
    setAttribute(Qt::WA_StyledBackground);
    // The stacked layout would keep the bar at the size of its tallest page.
    modes_->setSizeConstraint(QLayout::SetNoConstraint);
    auto* gateBox = new QVBoxLayout(gateSlot_);
    gateBox->setContentsMargins(0, 0, 0, 0);
    modes_->addWidget(gateSlot_);

    notice_->setObjectName(u"inputNotice"_s);
    notice_->setProperty("kind", "text");
    notice_->setMinimumHeight(metrics::kComposerNoticeHeight);
    connect(notice_, &QPushButton::clicked, this, &InputBar::noticeTapped);
    modes_->addWidget(notice_);

    auto* column = new QVBoxLayout(writing_);
    column->setContentsMargins(metrics::kComposerMargin, metrics::kComposerTopMargin,
                               metrics::kComposerMargin, metrics::kComposerMargin);
    column->setSpacing(metrics::kComposerRowGap);
    banner_->setObjectName(u"inputBanner"_s);
    auto* bannerRow = new QHBoxLayout(banner_);
    bannerRow->setContentsMargins(metrics::kComposerBannerInset, metrics::kComposerBannerPad,
                                  metrics::kComposerBannerPad, metrics::kComposerBannerPad);
    auto* bannerText = new QVBoxLayout;
    bannerText->setSpacing(0);
    bannerTitle_->setObjectName(u"bannerTitle"_s);
    bannerLine_->setObjectName(u"bannerLine"_s);
    bannerLine_->setProperty("role", "muted");
    // A name and a message show as they were written, never read as markup.
    bannerTitle_->setTextFormat(Qt::PlainText);
    bannerLine_->setTextFormat(Qt::PlainText);
    bannerText->addWidget(bannerTitle_);
    bannerText->addWidget(bannerLine_);
    bannerRow->addLayout(bannerText, 1);
    bannerClose_->setObjectName(u"bannerClose"_s);
    bannerClose_->setProperty("kind", "icon");
    connect(bannerClose_, &QToolButton::clicked, this, &InputBar::bannerClosed);
    bannerRow->addWidget(bannerClose_);
    banner_->setAttribute(Qt::WA_StyledBackground);
    banner_->hide();
    column->addWidget(banner_);

    auto* row = new QHBoxLayout;
    row->setSpacing(metrics::kComposerGap);
    attach_->setObjectName(u"attach"_s);
    attach_->setProperty("kind", "icon");
    attach_->setIconSize(QSize(metrics::kIconSize, metrics::kIconSize));
    connect(attach_, &QToolButton::clicked, this, &InputBar::attachPressed);
    row->addWidget(attach_, 0, Qt::AlignBottom);
    emoji_->setObjectName(u"emojiButton"_s);
    emoji_->setProperty("kind", "icon");
    emoji_->setText(u"🙂"_s);
    QFont emojiFont = emoji_->font();
    emojiFont.setPixelSize(metrics::kIconSize);
    emoji_->setFont(emojiFont);
    connect(emoji_, &QToolButton::clicked, this, &InputBar::openEmojiPicker);
    row->addWidget(emoji_, 0, Qt::AlignBottom);
    // The emoji button appears only where the picker is available; `setRecording` keeps that rule.
    emoji_->setVisible(EmojiPicker::available());
    row->addWidget(field_, 1, Qt::AlignBottom);
    auto* recordingBox = new QHBoxLayout(recordingRow_);
    recordingBox->setContentsMargins(0, 0, 0, 0);
    recordingBox->setSpacing(metrics::kComposerGap);
    cancelRecording_->setObjectName(u"cancelRecording"_s);
    cancelRecording_->setProperty("kind", "icon");
    cancelRecording_->setIconSize(QSize(metrics::kIconSize, metrics::kIconSize));
    connect(cancelRecording_, &QToolButton::clicked, this, &InputBar::recordingCancelPressed);
    recordingBox->addWidget(cancelRecording_);
    recordingBox->addWidget(recordingDot_);
    recordingLabel_->setObjectName(u"recordingTime"_s);
    recordingBox->addWidget(recordingLabel_, 1);
    // The recording row takes at least the main button's height, so the bar does not shrink while
    // the field is hidden.
    recordingRow_->setMinimumHeight(metrics::kComposerSendButton);
    recordingRow_->hide();
    row->addWidget(recordingRow_, 1, Qt::AlignVCenter);
    main_->setObjectName(u"mainButton"_s);
    main_->setFixedSize(metrics::kComposerSendButton, metrics::kComposerSendButton);
    main_->setIconSize(QSize(metrics::kIconSize, metrics::kIconSize));
    // While recording, the button sends the recording. Otherwise, text that is empty after
    // trimming (whitespace only included) starts recording, and any other text is sent.
    connect(main_, &QToolButton::clicked, this, [this] {
        if (recording_) {
            emit recordingSendPressed();
        } else if (field_->text().trimmed().isEmpty()) {
            emit recordPressed();
        } else {
            emit sendPressed();
        }
    });
    row->addWidget(main_, 0, Qt::AlignBottom);
    column->addLayout(row);
    modes_->addWidget(writing_);
    showPage(writing_);

    connect(field_, &MessageField::textChanged, this, &InputBar::updateMainButton);
    // Ctrl+Enter on blank text does nothing, whereas the button would start a recording.
    connect(field_, &MessageField::sendRequested, this, [this] {
        if (!field_->text().trimmed().isEmpty()) {
            emit sendPressed();
        }
    });
    connect(&themeChanges(), &Notifier::changed, this, &InputBar::restyle);
    retranslate();
    restyle();
}

void InputBar::restyle() {
    const HudTheme& theme = currentTheme();
    bannerClose_->setIcon(makeChatIcon(ChatIcon::close, theme.muted, metrics::kComposerCloseIcon));
    attach_->setIcon(makeChatIcon(ChatIcon::attach, theme.muted));
    cancelRecording_->setIcon(makeChatIcon(ChatIcon::bin, theme.danger));
    // Drawn at twice the size with device pixel ratio 2, so the dot shows at `kComposerRecordDot`
    // logical pixels and stays sharp on dense screens.
    QPixmap dot(metrics::kComposerRecordDot * 2, metrics::kComposerRecordDot * 2);
    dot.setDevicePixelRatio(2);
    dot.fill(Qt::transparent);
    {
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.danger);
        painter.drawEllipse(QRectF(0, 0, metrics::kComposerRecordDot, metrics::kComposerRecordDot));
    }
    recordingDot_->setPixmap(dot);
    // The main button's icon follows the text and the theme.
    main_->setIcon(QIcon());
    updateMainButton();
}

// The picker is built on first use and reused afterwards, reset on each opening; `retranslate`
// discards a hidden one.
void InputBar::openEmojiPicker() {
    if (!picker_) {
        picker_ = new EmojiPicker(this);
        picker_->setWindowFlags(Qt::Popup);
        connect(picker_, &EmojiPicker::picked, this, [this](const QString& emoji) {
            picker_->hide();
            field_->insertPlainText(emoji);
            field_->setFocus(Qt::PopupFocusReason);
        });
    }
    picker_->reset();
    // Above the button, within the screen.
    QPoint at = emoji_->mapToGlobal(QPoint(0, -picker_->height()));
    if (const QScreen* screen = emoji_->screen()) {
        const QRect room = screen->availableGeometry();
        // The x coordinate is clamped so the picker stays on screen. The `max` keeps the upper
        // limit at or above the lower one when the picker is wider than the screen, because
        // `std::clamp` needs the lower limit not to exceed the upper.
        at.setX(std::clamp(at.x(), room.left(),
                           std::max(room.left(), room.right() - picker_->width())));
        at.setY(std::max(at.y(), room.top()));
    }
    picker_->move(at);
    picker_->show();
    picker_->searchField()->setFocus(Qt::PopupFocusReason);
}

// A gate widget is added to the slot only the first time; showing it again just switches the page.
void InputBar::showGate(QWidget* gate) {
    mode_ = Mode::gate;
    if (gate->parentWidget() != gateSlot_) {
        gateSlot_->layout()->addWidget(gate);
    }
    showPage(gateSlot_);
}

// The notice stays enabled and emits `noticeTapped` on any click; `tappable` changes only its
// cursor and the `tappable` property.
void InputBar::showNotice(const QString& text, bool tappable) {
    mode_ = Mode::notice;
    notice_->setText(text);
    notice_->setAccessibleName(text);
    notice_->setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    notice_->setEnabled(true);
    notice_->setProperty("tappable", tappable);
    showPage(notice_);
}

void InputBar::showWriting() {
    mode_ = Mode::writing;
    showPage(writing_);
}

void InputBar::showPage(QWidget* page) {
    // Hidden pages are left out of the size, so the list above reaches the shown one.
    for (int i = 0; i < modes_->count(); ++i) {
        QWidget* each = modes_->widget(i);
        QSizePolicy policy = each->sizePolicy();
        policy.setVerticalPolicy(each == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        each->setSizePolicy(policy);
    }
    modes_->setCurrentWidget(page);
    // The parent layout is asked again, so it picks up the new page's height.
    updateGeometry();
}

// Both hints come from the current page alone, matching the size policies set in `showPage`.
QSize InputBar::sizeHint() const {
    QWidget* page = modes_->currentWidget();
    return page ? page->sizeHint() : QWidget::sizeHint();
}

QSize InputBar::minimumSizeHint() const {
    QWidget* page = modes_->currentWidget();
    return page ? page->minimumSizeHint() : QWidget::minimumSizeHint();
}

// An empty title hides the banner. The line is elided on the right to `kComposerBannerWidth`
// pixels.
void InputBar::setBanner(const QString& title, const QString& line) {
    banner_->setVisible(!title.isEmpty());
    bannerTitle_->setText(title);
    bannerLine_->setText(
        bannerLine_->fontMetrics().elidedText(line, Qt::ElideRight, metrics::kComposerBannerWidth));
}

// Escape with no modifiers closes a shown banner; any other key, or Escape with no banner, goes to
// the base class.
void InputBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        !banner_->isHidden()) {
        emit bannerClosed();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Recording swaps the attach button, the emoji button and the field for the recording row, and the
// label shows the elapsed time through `mmss`.
void InputBar::setRecording(bool on, qint64 seconds) {
    recording_ = on;
    recordingSeconds_ = seconds;
    attach_->setVisible(!on);
    emoji_->setVisible(!on && EmojiPicker::available());
    field_->setVisible(!on);
    recordingRow_->setVisible(on);
    recordingLabel_->setText(t(u"Recording"_s) + u' ' + mmss(seconds));
    updateMainButton();
}

void InputBar::updateMainButton() {
    const bool send = recording_ || !field_->text().trimmed().isEmpty();
    // The icon and tip are rebuilt only when the look changes, or when the icon was cleared by
    // `restyle` or `retranslate`.
    if (send == sendLook_ && !main_->icon().isNull()) {
        return;
    }
    sendLook_ = send;
    main_->setIcon(makeChatIcon(send ? ChatIcon::send : ChatIcon::mic, currentTheme().onAccent));
    const QString tip = t(send ? u"Send"_s : u"Record voice note"_s);
    // The send shortcut shows with the tip, in the keyboard's own words.
    const QString shortcut =
        QKeySequence(Qt::CTRL | Qt::Key_Enter).toString(QKeySequence::NativeText);
    // The tip names the shortcut only in the send look, because Ctrl+Enter never starts a
    // recording.
    main_->setToolTip(send ? tip + u" ("_s + shortcut + u')' : tip);
    main_->setAccessibleName(tip);
}

void InputBar::retranslate() {
    field_->setPlaceholder(t(u"Message"_s));
    field_->setAccessibleName(t(u"Message"_s));
    attach_->setToolTip(t(u"Attach"_s));
    attach_->setAccessibleName(t(u"Attach"_s));
    emoji_->setToolTip(t(u"Emoji"_s));
    emoji_->setAccessibleName(t(u"Emoji"_s));
    // The picker shows names in the interface language: the next one is made anew.
    if (picker_ && !picker_->isVisible()) {
        picker_->deleteLater();
        picker_ = nullptr;
    }
    bannerClose_->setAccessibleName(t(u"Close"_s));
    cancelRecording_->setToolTip(t(u"Cancel"_s));
    cancelRecording_->setAccessibleName(t(u"Cancel"_s));
    recordingLabel_->setText(t(u"Recording"_s) + u' ' + mmss(recordingSeconds_));
    // Flipping the cached look and clearing the icon together force `updateMainButton` to rebuild
    // the tip in the new language.
    sendLook_ = !sendLook_;
    main_->setIcon(QIcon());
    updateMainButton();
}

}  // namespace tovio
