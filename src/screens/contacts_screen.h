#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "api/models.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedLayout;

namespace tovio {

class EmptyState;
class InfoTile;
class PersonListModel;
class TitleBar;

// The page for finding people on the platform and starting something with them.
//
// New conversation mode: a tap on a person opens the one-to-one chat; "New group" switches to
// ticking people and naming the group; "New secret chat" starts a secret chat on this device.
// On success the page closes and the new chat opens in the home shell.
//
// Pick mode: the page ticks people for an existing group and closes with the ticked user names
// (a QStringList, in ticking order) as its navigator result, without calling the server.
class ContactsScreen : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kDebounceMs = 350;
    // Replaces the server's people search, for tests that decide when answers arrive.
    using SearchFn = std::function<QCoro::Task<QList<Person>>(QString query)>;
    static void setSearchForTests(SearchFn search);

    explicit ContactsScreen(bool pickOnly = false, QSet<QString> exclude = {},
                            QWidget* parent = nullptr);
    ~ContactsScreen() override;

    bool pickOnly() const { return pickOnly_; }
    bool many() const { return many_; }
    bool secret() const { return secret_; }
    const QStringList& picked() const { return picked_; }
    const std::optional<QList<Person>>& people() const { return people_; }
    QLineEdit* queryField() const { return query_; }
    QListView* list() const { return list_; }
    PersonListModel* model() const { return model_; }
    TitleBar* titleBar() const { return bar_; }
    QPushButton* forwardButton() const { return fab_; }
    // The number of searches sent so far.
    int searches() const { return searches_; }

    // What a tap on the row of `username` does.
    void tapPerson(const QString& username);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QCoro::Task<> load();
    QCoro::Task<> tap(Person person);
    QCoro::Task<> done();
    QCoro::Task<> startSecret(Person person);
    QCoro::Task<> openDirect(Person person);
    // Closes the page and opens the chat in the home shell.
    void finishWith(qint64 chatId);
    void toggle(const QString& username);
    void chooseGroup();
    void chooseSecret();
    void showRows();
    void showChips();
    void updateTitle();
    void retranslate();
    const Person* personOf(const QString& username) const;

    bool pickOnly_;
    QSet<QString> exclude_;
    std::optional<QList<Person>> people_;
    QStringList picked_;
    bool many_;
    bool secret_ = false;
    QTimer debounce_;
    int searches_ = 0;
    qint64 requested_ = 0;  // the newest search sent
    qint64 shown_ = 0;      // the search whose answer the list shows
    bool busy_ = false;     // a chat is being started

    TitleBar* bar_ = nullptr;
    QLineEdit* query_ = nullptr;
    QWidget* chips_ = nullptr;
    QHBoxLayout* chipRow_ = nullptr;
    InfoTile* groupTile_ = nullptr;
    InfoTile* secretTile_ = nullptr;
    QWidget* secretLine_ = nullptr;
    QLabel* secretText_ = nullptr;
    QStackedLayout* body_ = nullptr;
    QListView* list_ = nullptr;
    PersonListModel* model_ = nullptr;
    EmptyState* empty_ = nullptr;
    QPushButton* fab_ = nullptr;
};

}  // namespace tovio
