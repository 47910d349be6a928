/*
 * The input bar of one conversation: typed text, replies and edits, voice notes, attachments,
 * pasted images, dropped files, typing signals and the host's drafts. The bar shows a reply or an
 * edit in its banner; starting an edit clears the reply, and an edit still under way wins the
 * banner over a later reply. filling_ marks text changes made by the code, so they do not count as
 * typing. Sending goes through the store from the shared context. After a failure, the text or the
 * edit comes back unless the user has started something new. The context is read again after each
 * await, because the screen may have changed or closed.
 */
#include "screens/composer.h"

#include <QBuffer>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include "api/chat_service.h"
#include "i18n/i18n.h"
#include "platform/audio_recorder.h"
#include "screens/chat_context.h"
#include "screens/drafts.h"
#include "screens/input_bar.h"
#include "screens/secret_gate.h"
#include "store/chat_store.h"
#include "ui/nav.h"
#include "ui/sheet.h"
#include "utils/chat_format.h"
#include "widgets/pickers.h"

namespace tovio {

using namespace Qt::StringLiterals;

namespace {

// Started without being awaited; the call site does not wait for it.
QCoro::Task<> fireTyping(ChatService* service, qint64 chatId) {
    try {
        co_await service->typing(chatId);
    } catch (...) {
        // A lost typing signal is of no consequence.
    }
}

}  // namespace

// lastTyping_ starts long ago, so the first keystroke sends a typing signal at once. restoreDraft
// runs before the textChanged connection below, so putting a draft back does not count as typing.
Composer::Composer(std::shared_ptr<ChatContext> context, QObject* parent)
    : QObject(parent),
      context_(std::move(context)),
      bar_(new InputBar),
      gate_(new SecretGate),
      lastTyping_(QDate(2000, 1, 1), QTime(0, 0)),
      recordTimer_(new QTimer(this)) {
    bar_->showGate(gate_);
    bar_->showWriting();
    connect(bar_, &InputBar::sendPressed, this, [this] { send(); });
    connect(bar_, &InputBar::recordPressed, this, &Composer::startRecording);
    connect(bar_, &InputBar::recordingSendPressed, this, [this] { stopRecording(true); });
    connect(bar_, &InputBar::recordingCancelPressed, this, [this] { stopRecording(false); });
    recordTimer_->setInterval(1000);
    // Whole seconds shown in the bar; the same count decides whether the note is long enough to
    // send.
    connect(recordTimer_, &QTimer::timeout, this, [this] {
        ++recordSecs_;
        bar_->setRecording(true, recordSecs_);
    });
    connect(bar_, &InputBar::attachPressed, this, [this] { attach(); });
    // Closing an edit empties the field, which held the message's old text. Closing a reply keeps
    // what was typed.
    connect(bar_, &InputBar::bannerClosed, this, [this] {
        if (editing_) {
            fill(QString());
        }
        replyTo_.reset();
        editing_.reset();
        updateBanner();
    });
    connect(bar_, &InputBar::noticeTapped, this, [this] { unblockFromNotice(); });
    restoreDraft();
    // Only the user's own changes are typing, clearing the field included.
    connect(bar_->field(), &QPlainTextEdit::textChanged, this, [this] {
        if (!filling_) {
            typing();
        }
    });
    connect(bar_->field(), &MessageField::imagePasted, this, &Composer::pasteImage);
    connect(bar_->field(), &MessageField::filesPasted, this, &Composer::dropFiles);
    connect(gate_, &SecretGate::acceptPressed, this, [this] { accept(); });
    connect(gate_, &SecretGate::endPressed, this, &Composer::endRequested);
}

Composer::~Composer() = default;

// A second press while recording does nothing. The recorder is stored only after it has started,
// so a failed start leaves recorder_ empty and the bar unchanged.
void Composer::startRecording() {
    if (recorder_) {
        return;
    }
    auto recorder = std::make_unique<AudioRecorder>();
    try {
        recorder->start(AudioRecorder::newVoicePath());
    } catch (const NoMicrophone&) {
        snack(context_->screen(), t(u"Allow microphone access to record voice notes."_s));
        return;
    } catch (const std::exception& error) {
        snack(context_->screen(),
              t(u"Could not start recording"_s) + u": "_s + QString::fromUtf8(error.what()));
        return;
    }
    // A recording that breaks off has already deleted its file.
    connect(recorder.get(), &AudioRecorder::failed, this, [this](const QString& text) {
        recordTimer_->stop();
        // Released and deleted later, so the recorder is not destroyed inside its own signal.
        recorder_.release()->deleteLater();
        bar_->setRecording(false);
        snack(context_->screen(), t(u"Could not send the voice note"_s) + u": "_s + text);
    });
    recorder_ = std::move(recorder);
    recordSecs_ = 0;
    recordExt_ = u"m4a"_s;
    bar_->setRecording(true, 0);
    recordTimer_->start();
}

QCoro::Task<> Composer::stopRecording(bool send) {
    // Taking the recorder out first means a second stop finds none and returns.
    std::unique_ptr<AudioRecorder> recorder = std::move(recorder_);
    recordTimer_->stop();
    const qint64 secs = recordSecs_;
    bar_->setRecording(false);
    if (!recorder) {
        co_return;
    }
    std::optional<QString> path;
    // A note shorter than kShortestVoiceSeconds is cancelled even when send was pressed; a stop
    // that yields no path sends nothing.
    if (send && secs >= kShortestVoiceSeconds) {
        path = recorder->stop();
    } else {
        recorder->cancel();
    }
    recorder.reset();
    if (!path) {
        co_return;
    }
    // A voice note is small: it goes from memory, and its file goes at once.
    QFile in(*path);
    std::optional<QByteArray> bytes;
    if (in.open(QIODevice::ReadOnly)) {
        bytes = in.readAll();
    }
    in.close();
    // The file is removed whether or not it could be read.
    QFile::remove(*path);
    if (!bytes) {
        snack(context_->screen(),
              t(u"Could not send the voice note"_s) + u": "_s + in.errorString());
        co_return;
    }
    // Sent as "voice-note.m4a", with the counted seconds as its duration.
    UploadFile upload{u"voice-note."_s + recordExt_, std::nullopt, std::move(bytes)};
    const QString kind = u"audio"_s;
    co_await sendFile(std::move(upload), kind, secs);
}

void Composer::retranslate() {
    bar_->retranslate();
}

// A host without drafts keeps none. During an edit an empty draft is kept, replacing any earlier
// one.
void Composer::saveDraft() const {
    if (auto* drafts = context_->host().drafts()) {
        // An edit under way is not a draft: the message keeps its sent text.
        drafts->keep(context_->chatId(),
                     editing_ ? Draft{} : Draft{bar_->field()->text(), replyTo_});
    }
}

void Composer::restoreDraft() {
    auto* drafts = context_->host().drafts();
    if (!drafts) {
        return;
    }
    Draft draft = drafts->draft(context_->chatId());
    replyTo_ = std::move(draft.replyTo);
    bar_->field()->setText(draft.text);
    updateBanner();
}

// Chooses the secret gate, a notice or the writing field. Later checks override earlier notices,
// so "Only admins" wins over "blocked". The tap-to-unblock flag still follows chat.blocked, even
// when the "can't reply" text is shown.
void Composer::show(const Chat& chat) {
    bar_->show();
    if (chat.secret && !chat.secret->active()) {
        gate_->show(chat);
        bar_->showGate(gate_);
        return;
    }
    QString notice;
    if (chat.blocked) {
        notice = t(u"You blocked this contact. Tap to unblock."_s);
    }
    if (chat.blockedMe) {
        notice = t(u"You can't reply to this conversation."_s);
    }
    if (chat.isGroup() && chat.adminsOnly && chat.myRole != "admin"_L1) {
        notice = t(u"Only admins can send messages."_s);
    }
    if (!notice.isEmpty()) {
        bar_->showNotice(notice, chat.blocked);
        return;
    }
    bar_->showWriting();
    updateBanner();
}

void Composer::updateBanner() {
    if (editing_) {
        bar_->setBanner(t(u"Edit message"_s),
                        previewText(editing_->kind, editing_->text, editing_->deleted));
    } else if (replyTo_) {
        bar_->setBanner(context_->name(replyTo_->sender),
                        previewText(replyTo_->kind, replyTo_->text, replyTo_->deleted));
    } else {
        bar_->setBanner(QString(), QString());
    }
}

// Restores the earlier flag instead of clearing it, so a fill nested in another fill keeps the
// outer one marked.
void Composer::fill(const QString& text) {
    const bool was = std::exchange(filling_, true);
    if (text.isEmpty()) {
        bar_->field()->clear();
    } else {
        bar_->field()->setText(text);
    }
    filling_ = was;
}

// Does not clear editing_, so an edit under way keeps the banner until it ends.
void Composer::startReply(const Message& message) {
    replyTo_ = message;
    updateBanner();
    bar_->field()->setFocus();
}

void Composer::startEdit(const Message& message) {
    editing_ = message;
    replyTo_.reset();
    fill(message.text);
    updateBanner();
    bar_->field()->setFocus();
}

// At most one signal per kTypingEveryMs. Keystrokes inside that window are skipped, and the clock
// moves only when a signal goes out.
void Composer::typing() {
    const QDateTime now = QDateTime::currentDateTime();
    if (lastTyping_.msecsTo(now) <= kTypingEveryMs || !context_->service()) {
        return;
    }
    lastTyping_ = now;
    fireTyping(context_->service(), context_->chatId());
}

// The edit, the reply and the field are taken out before the first await, so a second press finds
// an empty field and sends nothing twice.
QCoro::Task<> Composer::send() {
    const QString text = bar_->field()->text().trimmed();
    ChatStore* store = context_->store();
    if (text.isEmpty() || !store) {
        co_return;
    }
    QPointer self(this);
    const std::optional<Message> editing = std::exchange(editing_, std::nullopt);
    fill(QString());
    if (!editing) {
        const std::optional<Message> reply = std::exchange(replyTo_, std::nullopt);
        updateBanner();
        const auto failure = co_await store->sendText(context_->chatId(), text, reply);
        // A failure is an error text; none means the message went out.
        if (!self || !failure) {
            co_return;
        }
        if (context_->shown()) {
            snack(context_->screen(), t(*failure));
        }
        // Give the user their words back unless they started something new meanwhile.
        if (bar_->field()->text().isEmpty() && !replyTo_ && !editing_) {
            fill(text);
            replyTo_ = reply;
            updateBanner();
        }
        co_return;
    }
    updateBanner();
    // A failed saveEdit has its error shown on the screen and leaves saved false.
    const bool saved = co_await succeedsOrShowsError(context_->screen(), saveEdit(*editing, text));
    if (saved || !self) {
        co_return;
    }
    // A failed edit is not lost either: the edit comes back unless something new was started.
    if (bar_->field()->text().isEmpty() && !replyTo_ && !editing_) {
        editing_ = editing;
        fill(text);
        updateBanner();
    }
}

// Holds its own share of the context, so the context lives through the awaits. In a secret chat
// the text is sealed before sending, and the stored record gets the plain text and media name back
// through copyWith.
QCoro::Task<> Composer::saveEdit(Message editing, QString text) {
    std::shared_ptr<ChatContext> context = context_;
    ChatStore* store = context->store();
    if (!store || !context->service()) {
        co_return;
    }
    if (context->secret()) {
        const QString sealed = store->sealFor(context->chatId(), text);
        Message record = co_await context->service()->edit(editing.id, sealed);
        if (context->store()) {
            context->store()->replaceMessage(record.copyWith(text, editing.mediaName));
        }
    } else {
        Message record = co_await context->service()->edit(editing.id, text);
        if (context->store()) {
            context->store()->replaceMessage(std::move(record));
        }
    }
}

QCoro::Task<> Composer::sendFile(UploadFile file, QString kind, qint64 duration) {
    ChatStore* store = context_->store();
    if (!store) {
        co_return;
    }
    QPointer self(this);
    // The reply is used up by the file and, unlike text, not given back on failure.
    const std::optional<Message> reply = std::exchange(replyTo_, std::nullopt);
    updateBanner();
    const auto failure =
        co_await store->sendFile(context_->chatId(), std::move(file), kind, duration, reply);
    if (self && failure && context_->shown()) {
        snack(context_->screen(), t(*failure));
    }
}

// Files go one after another, each kind judged from its name; the loop stops if the composer is
// destroyed.
QCoro::Task<> Composer::sendFiles(QList<UploadFile> files) {
    QPointer self(this);
    for (UploadFile& file : files) {
        if (!self) {
            co_return;
        }
        const QString kind = sendKindOf(file.name);
        co_await sendFile(std::move(file), kind);
    }
}

QCoro::Task<> Composer::attach() {
    QPointer self(this);
    QList<Choice> tiles;
    tiles.append({u"gallery"_s, t(u"Photos & videos"_s)});
    tiles.append({u"doc"_s, t(u"Document"_s)});
    tiles.append({u"camera"_s, t(u"Camera"_s)});
    tiles.append({u"video"_s, t(u"Record video"_s)});
    QWidget* screen = context_->screen();
    const auto value = co_await showSheet(screen, tiles);
    if (!value || !self || !context_->shown()) {
        co_return;
    }
    // Read again because the screen may have changed while the sheet was open.
    screen = context_->screen();
    if (*value == "gallery"_L1) {
        QList<UploadFile> files = pickMedia(screen);
        for (UploadFile& file : files) {
            if (!self) {
                co_return;
            }
            const QString kind = isVideoName(file.name) ? u"video"_s : u"image"_s;
            co_await sendFile(std::move(file), kind);
        }
    } else if (*value == "doc"_L1) {
        if (auto file = pickDocument(screen)) {
            co_await sendFile(std::move(*file), u"document"_s);
        }
    } else if (*value == "camera"_L1) {
        if (auto file = fromCamera(screen)) {
            co_await sendFile(std::move(*file), u"image"_s);
        }
    } else if (*value == "video"_L1) {
        // Recording is awaited, so the composer and the screen are checked again before sending.
        auto file = co_await recordVideo(screen);
        if (file && self && context_->shown()) {
            co_await sendFile(std::move(*file), u"video"_s);
        }
    }
}

// Encoded to PNG in memory and sent as "image.png", without waiting for the upload.
void Composer::pasteImage(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    UploadFile file;
    file.name = u"image.png"_s;
    file.bytes = bytes;
    sendFile(std::move(file), u"image"_s);
}

void Composer::dropFiles(const QStringList& paths) {
    QList<UploadFile> files;
    // One file that cannot be opened stops the whole drop, and nothing is sent.
    for (const QString& path : paths) {
        try {
            files.append(uploadFromPath(path));
        } catch (const std::exception& e) {
            snack(context_->screen(),
                  t(u"Could not open the file"_s) + u": "_s + QString::fromUtf8(e.what()));
            return;
        }
    }
    sendFiles(std::move(files));
}

bool Composer::acceptsDrop(const QMimeData& mime) const {
    // Accepts only when the chat is known, the bar is in writing mode and at least one URL is a
    // local file.
    if (!context_->chat() || bar_->mode() != InputBar::Mode::writing || !mime.hasUrls()) {
        return false;
    }
    for (const QUrl& url : mime.urls()) {
        if (url.isLocalFile()) {
            return true;
        }
    }
    return false;
}

bool Composer::drop(const QMimeData& mime) {
    if (bar_->mode() != InputBar::Mode::writing) {
        return false;
    }
    QStringList paths;
    // URLs that are not local files are skipped.
    for (const QUrl& url : mime.urls()) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    dropFiles(paths);
    return true;
}

QCoro::Task<> Composer::accept() {
    ChatStore* store = context_->store();
    if (!store) {
        co_return;
    }
    co_await succeedsOrShowsError(context_->screen(), store->acceptSecret(context_->chatId()));
}

QCoro::Task<> Composer::unblockFromNotice() {
    const Chat* chat = context_->chat();
    ChatService* service = context_->service();
    // Only a chat the user blocked, with another party, is unblocked from the notice.
    if (!chat || !chat->blocked || !chat->other || !service) {
        co_return;
    }
    QPointer self(this);
    try {
        co_await service->block(*chat->other, false);
        if (self && context_->store()) {
            co_await context_->store()->syncNow();
        }
    } catch (...) {
        // Not shown: the notice stays until the next sync says otherwise.
    }
}

}  // namespace tovio
