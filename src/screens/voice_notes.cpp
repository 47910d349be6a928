/*
 * Keeps one player per voice note that was played, in a map keyed by message id. toggle creates
 * the entry and its player on the first press, either streaming or, for a secret note, from bytes
 * the store opened, played through a temporary copy. Later presses pause or resume. attach wires
 * each player's signals, so every change emits changed for that id, and look turns an entry into
 * what the bubble shows. failed marks an entry for good and drops its player and temporary copy.
 */
#include "screens/voice_notes.h"

#include "api/api.h"
#include "platform/media_player.h"
#include "store/chat_store.h"
#include "ui/services.h"

namespace tovio {

// One entry's state. loading stays true from creation until the player first reports playing, and
// failed is set only by VoiceNotes::failed. The destructor drops the player before running
// cleanup, so the file is released before its copy is removed.
struct VoiceNotes::Note {
    std::unique_ptr<MediaPlayer> player;
    std::function<void()> cleanup;
    bool loading = true;
    bool failed = false;

    ~Note() {
        player.reset();
        if (cleanup) {
            cleanup();
        }
    }
};

// Takes the text after the last dot, lowercased: "Note.OGG" gives "ogg", while "note" or "note."
// give "m4a".
QString voiceExtension(const Message& message) {
    const QString& name = message.mediaName;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    return ext.isEmpty() ? QStringLiteral("m4a") : ext;
}

VoiceNotes::VoiceNotes(StoreFn store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {}

VoiceNotes::~VoiceNotes() = default;

MediaPlayer* VoiceNotes::player(qint64 id) const {
    auto it = notes_.find(id);
    return it == notes_.end() ? nullptr : it->second->player.get();
}

// Without an entry, the bubble gets the message's own duration and VoicePlay's initial stage.
// Player times, which are in milliseconds, are turned into seconds.
VoicePlay VoiceNotes::look(const Message& message) const {
    VoicePlay play;
    play.total = message.duration;
    auto it = notes_.find(message.id);
    if (it == notes_.end()) {
        return play;
    }
    const Note& note = *it->second;
    if (note.failed) {
        play.stage = VoicePlay::Stage::failed;
        return play;
    }
    // An entry stays loading until its player reports playing for the first time.
    if (note.loading || !note.player) {
        play.stage = VoicePlay::Stage::loading;
        return play;
    }
    const MediaPlayer& p = *note.player;
    // A length below a microsecond is no length: the message's own stands.
    if (p.duration() > 0) {
        play.total = p.duration() / 1000;
    }
    play.position = p.position() / 1000;
    play.stage = p.isPlaying() ? VoicePlay::Stage::playing : VoicePlay::Stage::paused;
    return play;
}

QCoro::Task<> VoiceNotes::toggle(Message message, bool secret) {
    const qint64 id = message.id;
    // A later press is ignored while loading or after a failure; otherwise it flips between play
    // and pause.
    if (auto it = notes_.find(id); it != notes_.end()) {
        Note& note = *it->second;
        if (note.failed || note.loading || !note.player) {
            co_return;
        }
        if (note.player->isPlaying()) {
            note.player->pause();
        } else {
            note.player->play();
        }
        emit changed(id);
        co_return;
    }
    // The entry is made before anything is fetched, so the bubble can show loading at once, and a
    // second press in the meantime finds the entry and is ignored.
    Note& note = *notes_.emplace(id, std::make_unique<Note>()).first->second;
    emit changed(id);
    QPointer self(this);
    if (!secret) {
        Api* api = services().api;
        if (!api) {
            failed(id);
            co_return;
        }
        const QString url = api->abs(message.mediaUrl);
        note.player = makeMediaPlayer();
        note.player->openUrl(url, api->mediaHeaders(url));
    } else {
        // A secret note is fetched sealed and opened here; it is never streamed.
        ChatStore* store = store_ ? store_() : nullptr;
        if (!store) {
            failed(id);
            co_return;
        }
        QByteArray bytes;
        bool fetched = true;
        try {
            bytes = co_await store->secretFile(message);
        } catch (...) {
            fetched = false;
        }
        // After the wait, this object may be gone or the entry missing, so both are checked before
        // the entry is touched again.
        if (!self) {
            co_return;
        }
        auto it = notes_.find(id);
        if (it == notes_.end()) {
            co_return;
        }
        if (!fetched) {
            failed(id);
            co_return;
        }
        try {
            BytesPlayer made = playerForBytes(bytes, voiceExtension(message));
            it->second->player = std::move(made.player);
            it->second->cleanup = std::move(made.cleanup);
        } catch (const std::exception&) {
            failed(id);
            co_return;
        }
    }
    // Looked up again with at(): for a secret note the entry was found after the wait, and for a
    // streamed note it was made above.
    attach(id, *notes_.at(id));
}

// Only the first playing state clears loading. An ended state also rewinds to 0 and emits changed
// a second time, so the bubble sees both the end and the rewound position.
void VoiceNotes::attach(qint64 id, Note& note) {
    MediaPlayer* p = note.player.get();
    connect(p, &MediaPlayer::failed, this, [this, id] { failed(id); });
    connect(p, &MediaPlayer::stateChanged, this, [this, id, p](MediaPlayer::State state) {
        auto it = notes_.find(id);
        if (it == notes_.end()) {
            return;
        }
        if (state == MediaPlayer::State::playing) {
            it->second->loading = false;
        }
        emit changed(id);
        // A note that ended goes back to its start, ready to play again.
        if (state == MediaPlayer::State::ended) {
            p->seek(0);
            emit changed(id);
        }
    });
    connect(p, &MediaPlayer::positionChanged, this, [this, id](qint64) { emit changed(id); });
    connect(p, &MediaPlayer::durationChanged, this, [this, id](qint64) { emit changed(id); });
    // Playback starts here, so the first press both prepares and plays.
    p->play();
}

// Sets the failure mark, after which toggle and seek on this id do nothing. cleanup is swapped
// out, so it runs once here and not again in the Note destructor.
void VoiceNotes::failed(qint64 id) {
    auto it = notes_.find(id);
    if (it == notes_.end()) {
        return;
    }
    Note& note = *it->second;
    note.failed = true;
    note.loading = false;
    // The player goes at once; the note keeps its error mark.
    if (note.player) {
        // deleteLater postpones deletion to the event loop, so a failure reported from the
        // player's own signal does not delete it mid-emission.
        note.player.release()->deleteLater();
    }
    if (note.cleanup) {
        std::exchange(note.cleanup, nullptr)();
    }
    emit changed(id);
}

// at is a slider position. voiceSeekSeconds maps it against the length in seconds, and the result
// is turned back into milliseconds for the player.
void VoiceNotes::seek(qint64 id, int at) {
    auto it = notes_.find(id);
    if (it == notes_.end() || !it->second->player || it->second->loading || it->second->failed) {
        return;
    }
    MediaPlayer& p = *it->second->player;
    const qint64 total = p.duration() / 1000;
    p.seek(voiceSeekSeconds(at, total) * 1000);
    emit changed(id);
}

}  // namespace tovio
