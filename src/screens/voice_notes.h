#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "api/models.h"
#include "widgets/voice_note.h"

namespace tovio {

class ChatStore;
class MediaPlayer;

// The players of the voice notes of one open chat. Nothing is fetched until a note is first
// played: the first press makes its player (streaming with the session's media headers, or,
// for a secret note, from the opened bytes through a private temporary copy), later presses
// pause and resume. A note that ended goes back to its start. Only notes that were played have
// a player; a note whose player failed keeps the error mark and ignores presses. Players and
// temporary copies go with this object.
class VoiceNotes : public QObject {
    Q_OBJECT

  public:
    using StoreFn = std::function<ChatStore*()>;

    explicit VoiceNotes(StoreFn store, QObject* parent = nullptr);
    ~VoiceNotes() override;

    // What the bubble of `message` shows.
    VoicePlay look(const Message& message) const;
    // The button: prepares and plays at the first press, then pauses or resumes.
    QCoro::Task<> toggle(Message message, bool secret);
    // A press on the slider at `at` (0 … 1000); nothing before the note has a player.
    void seek(qint64 id, int at);
    // How many notes have a player (or are getting one).
    int players() const { return int(notes_.size()); }
    MediaPlayer* player(qint64 id) const;

  signals:
    // Something the bubble of message `id` shows changed.
    void changed(qint64 id);

  private:
    struct Note;
    void attach(qint64 id, Note& note);
    void failed(qint64 id);

    StoreFn store_;
    std::unordered_map<qint64, std::unique_ptr<Note>> notes_;
};

// The extension a voice note's temporary copy takes: that of its file name, "m4a" without one.
QString voiceExtension(const Message& message);

}  // namespace tovio
