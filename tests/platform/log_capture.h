#pragma once

#include <QString>
#include <QStringList>

namespace tovio::test {

// Every message the process logged through Qt since it started (the handler is installed
// before main, and passes each message on to the previous handler).
const QStringList& loggedMessages();

// How many logged messages contain `text`.
qsizetype countLogged(const QString& text);

}  // namespace tovio::test
