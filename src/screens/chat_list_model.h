#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QMap>
#include <QStaticText>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "api/models.h"

namespace tovio {

// Everything one row of the chats list draws, worked out once per store change so that
// painting and scrolling only read it.
struct ChatRow {
    enum class PreviewTone { plain, accent };
    qint64 id = 0;
    QString title;
    QString initials;
    QString avatar;  // picture URL; empty for none
    QString time;
    QString preview;
    QString sender;  // "name: " before the preview in groups
    std::optional<Tick> tick;
    PreviewTone tone = PreviewTone::plain;
    bool secret = false;
    bool group = false;
    bool online = false;
    bool muted = false;
    bool pinned = false;
    qint64 unread = 0;
    QString unreadText;
    bool typing = false;  // the preview says someone is typing
    // The chat's unsent text, shown after `draftMark` instead of the preview (not while someone
    // is typing); empty for none.
    QString draft;
    QString draftMark;

    // The row's texts laid out for the space they had when last painted: scrolling draws them
    // again as they are.
    struct Laid {
        int titleWidth = -1;
        int previewWidth = -1;
        QStaticText title;
        QStaticText preview;
        QStaticText time;
        QStaticText sender;
        QStaticText unread;
        QStaticText initials;
        QStaticText draftMark;
    };
    mutable std::shared_ptr<Laid> laid;  // made when the row is first painted

    // Whether the two rows show the same (the laid-out texts aside).
    bool sameAs(const ChatRow& other) const;
    // Whether the second line shows the draft.
    bool showsDraft() const { return !draft.isEmpty() && !typing; }
};

// The row of `chat`: its preview line by the first rule that applies (typing, pending secret
// invite, no message yet, system event, last message with ticks and sender).
ChatRow chatRow(const Chat& chat, const QStringList& typing, const QString& me);

// The chats of one folder (main list or archive) in the store's order.
class ChatListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role { RowRole = Qt::UserRole + 1, IdRole };

    using QAbstractListModel::QAbstractListModel;

    // Replaces the rows; unchanged row counts keep the view's scroll position, and then only the
    // rows that differ are replaced and repainted (the others keep their laid-out texts).
    void setRows(QList<ChatRow> rows);
    // Where the rows' drafts come from (the chat's unsent text, empty for none).
    void setDraftSource(std::function<QString(qint64 chatId)> draftOf);
    // Takes the drafts again, repainting the rows whose draft changed.
    void refreshDrafts();
    const ChatRow& row(int index) const { return rows_[index]; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    void takeDraft(ChatRow& row) const;

    QList<ChatRow> rows_;
    std::function<QString(qint64)> draftOf_;
};

}  // namespace tovio
