/*
 * Keeps every message logged through Qt in one process-wide list. A handler is installed while
 * static variables are initialized; it appends each message and then passes it on to whichever
 * handler was installed before.
 */
#include "log_capture.h"

#include <QtGlobal>

namespace tovio::test {

namespace {

// The list is a function-local static, so it exists before the handler first appends to it,
// whatever order static variables are initialized in.
QStringList& messages() {
    static QStringList all;
    return all;
}

QtMessageHandler previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    messages().append(message);
    if (previous) {
        previous(type, context, message);
    }
}

const bool installed = [] {
    previous = qInstallMessageHandler(capture);
    return true;
}();

}  // namespace

const QStringList& loggedMessages() {
    return messages();
}

// Counts messages that contain `text` anywhere, so a message that contains it twice still adds
// only 1.
qsizetype countLogged(const QString& text) {
    qsizetype n = 0;
    for (const QString& m : messages()) {
        n += m.contains(text) ? 1 : 0;
    }
    return n;
}

}  // namespace tovio::test
