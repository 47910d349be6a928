#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QWidget>
#include <optional>

#include "api/chat_service.h"
#include "api/models.h"

class QLabel;
class QListView;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace tovio {

class Avatar;
class InfoTile;
class PersonListModel;
class TitleBar;

// The page behind a chat's header: for a one-to-one or secret chat the other person's profile,
// presence, about text and the groups the two share; for a group its picture, name, about text
// and members. Mute, block, report and leave from here; group admins also rename the group,
// change its picture, allow only admins to write, add members, and promote, demote or remove
// members. Every change goes to the server and the page then reloads from it.
class ChatInfoScreen : public QWidget {
    Q_OBJECT

  public:
    explicit ChatInfoScreen(qint64 chatId, QWidget* parent = nullptr);

    qint64 chatId() const { return chatId_; }
    const std::optional<Chat>& chat() const { return chat_; }
    const QList<Person>& members() const { return members_; }
    const std::optional<Person>& person() const { return person_; }
    const QList<CommonGroup>& common() const { return common_; }
    bool admin() const;
    int loads() const { return loads_; }
    QListView* membersList() const { return membersList_; }
    PersonListModel* membersModel() const { return membersModel_; }

    // Shows what the server answered (the last step of a load).
    void apply(ChatDetail detail, std::optional<Person> person, QList<CommonGroup> common);

    // What a tap on the member row of `username` does.
    void tapMember(const QString& username);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QCoro::Task<> load();
    QCoro::Task<bool> run(QCoro::Task<QJsonObject> action);
    // "Cancel" or "Yes"; a `danger` yes is shown as destructive.
    QCoro::Task<bool> confirm(QString title, QString text, bool danger = false);
    QCoro::Task<> memberMenu(Person person);
    QCoro::Task<> addMembers();
    QCoro::Task<> rename();
    QCoro::Task<> pickPhoto();
    QCoro::Task<> setMuted(bool muted);
    QCoro::Task<> setAdminsOnly(bool on);
    QCoro::Task<> toggleBlock();
    QCoro::Task<> report();
    QCoro::Task<> exitGroup();
    void showChat();
    void showCommon();
    void retranslate();
    QString me() const;
    bool group() const;

    qint64 chatId_;
    std::optional<Chat> chat_;
    QList<Person> members_;
    std::optional<Person> person_;
    QList<CommonGroup> common_;
    int loads_ = 0;

    TitleBar* bar_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    Avatar* avatar_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* renameButton_ = nullptr;
    QLabel* line_ = nullptr;
    QLabel* presence_ = nullptr;
    QWidget* aboutCard_ = nullptr;
    QLabel* aboutTitle_ = nullptr;
    QLabel* about_ = nullptr;
    InfoTile* mute_ = nullptr;
    InfoTile* adminsOnly_ = nullptr;
    InfoTile* privacy_ = nullptr;
    QWidget* commonCard_ = nullptr;
    QLabel* commonTitle_ = nullptr;
    QVBoxLayout* commonRows_ = nullptr;
    QWidget* membersCard_ = nullptr;
    QLabel* membersTitle_ = nullptr;
    InfoTile* addMembers_ = nullptr;
    QListView* membersList_ = nullptr;
    PersonListModel* membersModel_ = nullptr;
    InfoTile* block_ = nullptr;
    InfoTile* report_ = nullptr;
    InfoTile* exit_ = nullptr;
};

}  // namespace tovio
