#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "api/models.h"

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace tovio {

class ChatListModel;
class ChatRowDelegate;
class ChatStore;
class EmptyState;

// The first tab: the user's chats in the store's order, a search over their names and messages,
// the archive folder and the options of a chat. Rebuilds whenever the store notifies.
class ChatsScreen : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kSearchDelayMs = 400;

    explicit ChatsScreen(ChatStore* store, QWidget* parent = nullptr);

    void setSelected(std::optional<qint64> chatId);
    bool showArchived() const { return showArchived_; }
    void setShowArchived(bool archived);
    const std::optional<QList<Message>>& results() const { return results_; }
    QListView* list() const { return list_; }
    ChatListModel* model() const { return model_; }

    // The options sheet of a chat and the action chosen in it.
    QCoro::Task<> options(qint64 chatId);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rebuild();
    void retranslate();
    void onQueryChanged(const QString& text);
    QCoro::Task<> search(QString query, int generation);
    void showResults();
    QCoro::Task<> act(Chat chat, QString code);

    ChatStore* store_;
    std::optional<qint64> selected_;
    bool showArchived_ = false;
    std::optional<QList<Message>> results_;
    QTimer debounce_;
    int searchGeneration_ = 0;

    QStackedLayout* states_;
    QWidget* loading_;
    EmptyState* failed_;
    QWidget* content_;
    QLineEdit* query_;
    QWidget* resultsBlock_;
    QVBoxLayout* resultsColumn_;
    QPushButton* archiveRow_;
    EmptyState* empty_;
    QListView* list_;
    ChatListModel* model_;
    ChatRowDelegate* delegate_;
};

}  // namespace tovio
