#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace tovio {

// Asks before a secret file leaves the app as an unencrypted copy; true when the user agreed.
QCoro::Task<bool> confirmSecretHandOver(QPointer<QWidget> context);

// Hands a text and, when there are bytes, a file of them named `name` to the desktop's share
// service (a secret file only after the user agreed) and says in the message bar what happened.
QCoro::Task<> shareOut(QPointer<QWidget> context, QString text, QByteArray bytes, QString name,
                       bool secret);

}  // namespace tovio
