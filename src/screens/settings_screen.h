#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QWidget>
#include <optional>

#include "api/models.h"
#include "platform/notify_settings.h"

class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace tovio {

class Avatar;
class InfoTile;

// The Settings tab: the signed-in user's profile (picture, name, about), the privacy switches,
// blocked contacts, starred messages, connected services, the data export and the deletion of
// the account, the theme switch, the legal links and sign-out. Every value comes from the server;
// every change goes to the server first and is then shown by reloading.
class SettingsScreen : public QWidget {
    Q_OBJECT

  public:
    static constexpr const char* kExportName = "tovio-my-data.json";
    // What the user types to confirm the deletion of the account.
    static constexpr const char* kConfirmWord = "DELETE";

    explicit SettingsScreen(QWidget* parent = nullptr);

    // Fetches the profile and the outside services again.
    QCoro::Task<> reload();
    // Shows what the server answered (the last step of a reload).
    void apply(MeInfo me, QList<Bridge> bridges);
    const std::optional<MeInfo>& me() const { return me_; }
    const QList<Bridge>& bridges() const { return bridges_; }
    int reloads() const { return reloads_; }

    // The JSON text of an export: indented by one space per level, UTF-8.
    static QByteArray exportBytes(const QJsonObject& data);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QCoro::Task<bool> run(QCoro::Task<QJsonObject> action);
    QCoro::Task<> editText(QString title, QString key, QString value, int maxLength);
    QCoro::Task<> setSwitch(QString key, bool value);
    QCoro::Task<> pickPhoto();
    QCoro::Task<> exportData();
    QCoro::Task<> starred();
    QCoro::Task<> blocked();
    QCoro::Task<> unblock(QString username);
    QCoro::Task<> deleteAccount();
    void link(const QString& path);
    void switchThemeMode();
    void showNotify();
    void setNotify(NotifySettings::Key key, bool on);
    void signOut();
    void showMe();
    void showBridges();
    void retranslate();
    QWidget* card(int section, QVBoxLayout** column);
    InfoTile* tile(QVBoxLayout* column, const QString& objectName);

    std::optional<MeInfo> me_;
    QList<Bridge> bridges_;
    int reloads_ = 0;

    QStackedLayout* stack_ = nullptr;
    Avatar* avatar_ = nullptr;
    QPushButton* name_ = nullptr;
    QLabel* username_ = nullptr;
    QLabel* about_ = nullptr;
    QList<QPair<QLabel*, int>> sectionTitles_;
    InfoTile* lastSeen_ = nullptr;
    InfoTile* receipts_ = nullptr;
    InfoTile* blockedTile_ = nullptr;
    InfoTile* protectedTile_ = nullptr;
    InfoTile* starredTile_ = nullptr;
    QVBoxLayout* bridgeColumn_ = nullptr;
    InfoTile* exportTile_ = nullptr;
    InfoTile* deleteTile_ = nullptr;
    InfoTile* themeTile_ = nullptr;
    InfoTile* notifyTile_ = nullptr;
    InfoTile* previewsTile_ = nullptr;
    InfoTile* soundTile_ = nullptr;
    InfoTile* termsTile_ = nullptr;
    InfoTile* privacyTile_ = nullptr;
    InfoTile* signOutTile_ = nullptr;
};

}  // namespace tovio
