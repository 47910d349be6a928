#pragma once

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "link/velk_link.h"

class QLabel;
class QListView;
class QPushButton;
class QStackedLayout;

namespace tovio {

class ChatStore;

// The media kind a shared file is sent as: "image", "video" or "document".
QString shareKindOf(const VelkSharedFile& file);
// The sheet's summary line: the one file's name or the number of files, then the text.
QString shareSummary(const VelkShare& share);

// The chats a share may go to (all but those blocked either way), in the store's order, with
// which are ticked. The ticked ids are kept in the order they were ticked.
class ShareChatModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role { idRole = Qt::UserRole + 1, tickedRole, groupRole, avatarRole };

    explicit ShareChatModel(ChatStore* store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void toggle(int row);
    const QList<qint64>& picked() const { return picked_; }

  signals:
    void pickedChanged();

  private:
    void reload();

    QPointer<ChatStore> store_;
    struct Row {
        qint64 id;
        QString title;
        QString avatar;
        bool group;
    };
    QList<Row> rows_;
    QList<qint64> picked_;
};

// The content of the share sheet: "Send to…" with the send button, the summary, the chats.
class ShareSheet : public QWidget {
    Q_OBJECT

  public:
    ShareSheet(ChatStore* store, const VelkShare& share, QWidget* parent = nullptr);

    ShareChatModel* model() const { return model_; }
    QListView* list() const { return list_; }
    QPushButton* sendButton() const { return send_; }
    QLabel* summary() const { return summary_; }
    // Ticks or unticks the chat with `id`; false when it is not offered.
    bool toggleChat(qint64 id);

  signals:
    void sendPressed(const QList<qint64>& chats);

  private:
    void refresh();

    QPointer<ChatStore> store_;
    ShareChatModel* model_;
    QPushButton* send_;
    QLabel* summary_;
    QListView* list_;
    QLabel* empty_;
    QWidget* spinner_;
    QStackedLayout* body_;
};

// Shows the sheet for `share` over the window of `context`, sends what the user chose through
// `store` and reports: the first error, the chat itself when it went to one chat, else
// "Sent · N".
QCoro::Task<> showShareInSheet(QPointer<QWidget> context, QPointer<ChatStore> store,
                               VelkShare share, std::function<void(qint64)> onOpen);

}  // namespace tovio
