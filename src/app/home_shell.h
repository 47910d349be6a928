#pragma once

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

#include "ui/metrics.h"

class QLabel;
class QMenu;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace tovio {

class CacheFeeder;
class ChatScreenHost;
class ChatStore;
class ChatsScreen;
class ShellKeys;
class TitleBar;
struct VelkShare;

// What a signed-in user who accepted the terms sees: the title bar, the Chats, Status and
// Settings tabs, and on a wide window the open chat beside the list. Owns the user's ChatStore,
// polls while the app is in the foreground, rings for incoming calls, and decides how a chat
// opens.
class HomeShell : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kWideFrom = metrics::kWideFrom;
    static constexpr int kListWidth = metrics::kListWidth;

    explicit HomeShell(QString user, QWidget* parent = nullptr);
    ~HomeShell() override;

    const QString& user() const { return user_; }
    ChatStore* store() const { return store_.get(); }
    int tab() const { return tab_; }
    void setTab(int tab);
    std::optional<qint64> selectedChat() const { return selectedChat_; }
    bool wide() const { return wide_; }
    ChatsScreen* chatsScreen() const { return chats_; }

    // Opens a chat the home-shell way.
    void open(QWidget* context, qint64 chatId);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void onStoreChanged();
    // A share from another program: the sheet over the first page, once the shell shows.
    void shared(const VelkShare& share);
    // The share of the link the app was started with, once per run.
    void linkedShare();
    void ringIfCalled();
    // Over the top right of the Chats icon, wherever the button is.
    void placeBadge();
    void applyLayout();
    void retranslate();
    void showPane();
    QWidget* buildTabPage();
    QToolButton* navItem(int index);

    QString user_;
    std::unique_ptr<ChatStore> store_;
    std::unique_ptr<CacheFeeder> cacheFeeder_;  // keeps the store's picture for the next run
    std::shared_ptr<ChatScreenHost> chatHost_;  // what open conversations get from the shell
    int tab_ = 0;
    std::optional<qint64> selectedChat_;
    QSet<qint64> rung_;
    bool wide_ = false;
    bool started_ = false;

    QWidget* tabPage_ = nullptr;
    TitleBar* bar_ = nullptr;
    QToolButton* language_ = nullptr;
    QMenu* languageMenu_ = nullptr;
    QStackedLayout* tabs_ = nullptr;
    ChatsScreen* chats_ = nullptr;
    QWidget* status_ = nullptr;
    QWidget* settings_ = nullptr;
    QPushButton* fab_ = nullptr;
    QToolButton* navButtons_[3] = {};
    QLabel* badge_ = nullptr;
    QWidget* divider_ = nullptr;
    QWidget* pane_ = nullptr;
    ShellKeys* keys_ = nullptr;  // the keyboard shortcuts
};

}  // namespace tovio
