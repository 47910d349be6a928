#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "api/models.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace tovio {

class ChatScreen;

// Finding text in the open conversation: a bar over the top of the message list with the field,
// "n of m" and previous / next. The loaded messages that hold the text are found at once and
// marked in their bubbles; older ones come from the server's message search (kept to this chat;
// not for secret chats, whose texts the server cannot read). Matches count from the newest:
// next (Enter) goes back in time, previous (Shift+Enter) forward. Going to a match that is not
// loaded loads older pages until it is. Escape closes the bar and clears the marks.
class ChatFindBar : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kSearchDelayMs = 400;
    // How many older pages going to a match may load before it gives up.
    static constexpr int kMaxOlderPages = 40;
    // Replaces the server's message search, for tests that count or script its answers.
    using SearchFn = std::function<QCoro::Task<QList<Message>>(QString query)>;
    static void setSearchForTests(SearchFn search);

    // The bar of `screen`, made on first use, shown with the focus in its field.
    static ChatFindBar* open(ChatScreen* screen);
    // The bar of `screen`, or null when it was never opened.
    static ChatFindBar* of(const ChatScreen* screen);

    explicit ChatFindBar(ChatScreen* screen);

    QLineEdit* field() const { return field_; }
    QLabel* counter() const { return count_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    QToolButton* closeButton() const { return close_; }
    // The messages found, newest first, and the one shown (-1 for none).
    const QList<qint64>& matches() const { return matches_; }
    int current() const { return current_; }
    qint64 currentId() const { return current_ >= 0 ? matches_[current_] : 0; }
    // Searches sent to the server so far.
    int serverSearches() const { return searches_; }
    // True while older pages are loaded on the way to a match.
    bool loading() const { return loading_; }

    void next();
    void previous();
    void close();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void retranslate();
    void onTextChanged();
    // Finds the text in the loaded messages again (the store changed); keeps the match shown.
    void refresh();
    void setMatches(QList<qint64> ids, qint64 keep);
    void showCount();
    void mark();
    void place();
    QCoro::Task<> searchServer(QString query, int generation);
    QCoro::Task<> goTo(int index);
    // Whether the match shown is one the list does not hold yet.
    bool waiting() const;
    // Scrolls the list to a loaded message and flashes it; false when it is not loaded.
    bool reveal(qint64 id);

    QPointer<ChatScreen> screen_;
    QString query_;
    QList<qint64> matches_;
    QSet<qint64> older_;  // matches from the server that were not loaded when found
    int current_ = -1;
    QTimer debounce_;
    int generation_ = 0;
    int searches_ = 0;
    bool loading_ = false;

    QLineEdit* field_;
    QLabel* count_;
    QToolButton* previous_;
    QToolButton* next_;
    QToolButton* close_;
};

}  // namespace tovio
