#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "api/models.h"

class QLabel;
class QLineEdit;
class QListView;

namespace tovio {

class ChatStore;
class Navigator;
class Overlay;
class QuickSwitchModel;

// The chats whose title, or other person's user name, holds `query` (ignoring case), in the
// store's order; every chat for an empty query.
QList<qint64> chatsMatching(const QList<Chat>& chats, const QString& query);

// Going to a chat or a person from the keyboard: a dialog over the window with a field and a
// painted list. The chats of the store that match come first, then the people of the server's
// people search (after a pause in typing) who have no chat yet. Up and Down move, Enter opens
// (a person: the direct chat is started or found, as the people page does), Escape closes.
class QuickSwitcher : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kSearchDelayMs = 350;
    // Replaces the server's people search, for tests that decide its answers.
    using SearchFn = std::function<QCoro::Task<QList<Person>>(QString query)>;
    static void setSearchForTests(SearchFn search);

    // Opens the switcher over the window of `context` for the chats of `store`.
    static QuickSwitcher* open(QWidget* context, ChatStore* store);

    QuickSwitcher(Overlay* overlay, ChatStore* store);

    struct Item {
        qint64 chatId = 0;  // 0 for a person
        QString username;   // the person's (empty for a chat)
    };
    const QList<Item>& items() const { return items_; }
    int current() const { return current_; }
    void setCurrent(int row);
    QLineEdit* field() const { return field_; }
    QListView* list() const { return list_; }
    Overlay* overlay() const { return overlay_; }
    // People searches sent so far, and the answers taken.
    int searches() const { return searches_; }
    int answers() const { return answers_; }

    // What Enter does on a row.
    void activate(int row);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void onTextChanged();
    void rebuild();
    QCoro::Task<> searchPeople(QString query, int generation);
    QCoro::Task<> openPerson(Person person);
    void finish(qint64 chatId);
    // The pages of the window the switcher is over.
    Navigator* pages() const;

    QPointer<Overlay> overlay_;
    QPointer<ChatStore> store_;
    QList<Person> people_;  // the last answer of the people search
    QList<Item> items_;
    int current_ = -1;
    QTimer debounce_;
    int generation_ = 0;
    int searches_ = 0;
    int answers_ = 0;
    bool busy_ = false;

    QLineEdit* field_;
    QListView* list_;
    QuickSwitchModel* model_;
    QLabel* empty_;
};

}  // namespace tovio
