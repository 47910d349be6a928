#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

#include "api/models.h"

class QMimeData;
class QTimer;

namespace tovio {

class AudioRecorder;
class ChatContext;
class InputBar;
class SecretGate;

// The writing end of an open conversation. Owns what is being written: the message answered,
// the message edited, when the typing signal last went out. Drives the input bar (field,
// banner, attach, notices in place of the bar) and the secret-chat gate, and sends texts,
// edits, attached, pasted and dropped files.
class Composer : public QObject {
    Q_OBJECT

  public:
    static constexpr int kTypingEveryMs = 3000;

    Composer(std::shared_ptr<ChatContext> context, QObject* parent = nullptr);
    ~Composer() override;

    InputBar* bar() const { return bar_; }
    SecretGate* gate() const { return gate_; }
    const std::optional<Message>& replyTo() const { return replyTo_; }
    const std::optional<Message>& editing() const { return editing_; }

    // What the bar shows for `chat`: the gate, a notice, or the field.
    void show(const Chat& chat);
    void retranslate();

    // Keeps the unsent text and the reply with the host, and puts them back on opening.
    void saveDraft() const;
    void restoreDraft();

    // Answers `message` with the next text; a reply replaces an edit under way.
    void startReply(const Message& message);
    // Puts the text of `message` into the field to be changed.
    void startEdit(const Message& message);

    // Voice notes: the microphone records until the recording is sent or cancelled; one shorter
    // than a second is not sent. The recording's file is deleted once it is no longer needed.
    static constexpr int kShortestVoiceSeconds = 1;
    void startRecording();
    QCoro::Task<> stopRecording(bool send);
    bool recording() const { return recorder_ != nullptr; }
    qint64 recordSeconds() const { return recordSecs_; }

    QCoro::Task<> send();
    QCoro::Task<> sendFile(UploadFile file, QString kind, qint64 duration = 0);
    QCoro::Task<> sendFiles(QList<UploadFile> files);
    void typing();

    // Dropped local files are sent while the field is shown.
    bool acceptsDrop(const QMimeData& mime) const;
    bool drop(const QMimeData& mime);

  signals:
    // The gate's "Decline" / "Cancel invite".
    void endRequested();

  private:
    void updateBanner();
    // Puts `text` in the field without it counting as the user's typing.
    void fill(const QString& text);
    QCoro::Task<> saveEdit(Message editing, QString text);
    QCoro::Task<> attach();
    QCoro::Task<> accept();
    QCoro::Task<> unblockFromNotice();
    void pasteImage(const QImage& image);
    void dropFiles(const QStringList& paths);

    std::shared_ptr<ChatContext> context_;
    InputBar* bar_;
    SecretGate* gate_;
    std::optional<Message> replyTo_;
    std::optional<Message> editing_;
    QDateTime lastTyping_;
    bool filling_ = false;
    std::unique_ptr<AudioRecorder> recorder_;
    QTimer* recordTimer_;
    qint64 recordSecs_ = 0;
    QString recordExt_;
};

}  // namespace tovio
