#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace tovio {

// One notice on the desktop, about one chat.
struct DesktopNotice {
    qint64 chatId = 0;
    QString title;
    QString body;  // plain text; a notifier escapes it where the desktop reads markup
    // Ask for a reply field where the desktop offers one; `replyLabel` names it.
    bool reply = false;
    QString replyLabel;
    QString openLabel;  // the notice's own action, where the desktop shows it
    bool sound = true;
};

// The desktop's notification service as the app sees it. Each chat has at most one notice on
// screen: showing another one for the same chat replaces it.
class DesktopNotifier : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    // False once the desktop turned out to have no notification service; notices are then
    // dropped quietly.
    virtual bool available() const = 0;
    virtual void show(const DesktopNotice& notice) = 0;
    // Takes the chat's notice away, if it still shows.
    virtual void close(qint64 chatId) = 0;

  signals:
    // The user clicked the chat's notice.
    void activated(qint64 chatId);
    // The user answered in the notice's reply field.
    void replied(qint64 chatId, const QString& text);
    // The service went missing: nothing this notifier shows reaches the user.
    void unavailable();
};

}  // namespace tovio
