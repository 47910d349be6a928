#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>

#include "widgets/spell_checked_edit.h"

class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace tovio {

class EmojiPicker;

// The text field of the input bar: Enter breaks the line, Ctrl+Enter sends; it grows from one
// to five lines and holds at most 4000 characters. Pasted pictures and files become files to
// send instead of text. Misspelt words are underlined, and its menu offers their corrections;
// Up in the empty field asks to edit one's last message.
class MessageField : public SpellCheckedEdit {
    Q_OBJECT

  public:
    static constexpr int kMaxChars = 4000;
    static constexpr int kMaxLines = 5;

    explicit MessageField(QWidget* parent = nullptr);
    QString text() const { return toPlainText(); }
    void setText(const QString& text);
    // The empty field's text; the field takes the height of its line.
    void setPlaceholder(const QString& text);

  signals:
    void sendRequested();
    void editLastRequested();
    void imagePasted(const QImage& image);
    void filesPasted(const QStringList& paths);

  protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

  private:
    void fit();
};

// The bottom of the open chat: the secret-chat gate, a notice in place of the bar, or the bar
// itself with the reply/edit banner, the attach button, the field and the main button.
class InputBar : public QWidget {
    Q_OBJECT

  public:
    enum class Mode { gate, notice, writing };

    explicit InputBar(QWidget* parent = nullptr);

    MessageField* field() const { return field_; }
    QPushButton* notice() const { return notice_; }
    QToolButton* mainButton() const { return main_; }
    QToolButton* attachButton() const { return attach_; }
    // Opens the emoji picker; hidden when the app has no emoji catalogue.
    QToolButton* emojiButton() const { return emoji_; }
    // The picker once it was opened (null before).
    EmojiPicker* emojiPicker() const { return picker_; }
    void openEmojiPicker();
    QWidget* banner() const { return banner_; }
    Mode mode() const { return mode_; }
    QToolButton* cancelRecordingButton() const { return cancelRecording_; }
    QLabel* recordingLabel() const { return recordingLabel_; }
    bool recording() const { return recording_; }

    // Shows `gate` in place of the bar (the bar keeps its owner).
    void showGate(QWidget* gate);
    void showNotice(const QString& text, bool tappable);
    void showWriting();
    // The banner above the field; an empty title hides it.
    void setBanner(const QString& title, const QString& line);
    // Follows the text: send when there is something to send, otherwise the microphone.
    void updateMainButton();
    // While a voice note is recorded: "Cancel", the red dot and the time in place of the
    // attach button and the field; the main button sends the recording.
    void setRecording(bool on, qint64 seconds = 0);
    void retranslate();

    // Only the shown page counts: the bar is as tall as what it shows.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    void sendPressed();
    void recordPressed();
    void attachPressed();
    void bannerClosed();
    void noticeTapped();
    void recordingSendPressed();
    void recordingCancelPressed();

  protected:
    // Escape from the field closes the banner (an edit or a reply) before it leaves the chat.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Icons take the theme's colours; called again after every theme change.
    void restyle();
    void showPage(QWidget* page);

    Mode mode_ = Mode::writing;
    QStackedLayout* modes_;
    QWidget* gateSlot_;
    QPushButton* notice_;
    QWidget* writing_;
    QWidget* banner_;
    QLabel* bannerTitle_;
    QLabel* bannerLine_;
    QToolButton* bannerClose_;
    QToolButton* attach_;
    QToolButton* emoji_;
    EmojiPicker* picker_ = nullptr;
    MessageField* field_;
    QToolButton* main_;
    QWidget* recordingRow_;
    QToolButton* cancelRecording_;
    QLabel* recordingDot_;
    QLabel* recordingLabel_;
    bool recording_ = false;
    qint64 recordingSeconds_ = 0;
    bool sendLook_ = false;
};

}  // namespace tovio
