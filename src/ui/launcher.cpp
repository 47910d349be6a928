/*
 * One replaceable function handles every external open. By default it hands the URL to
 * QDesktopServices.
 */
#include "ui/launcher.h"

#include <QDesktopServices>

namespace tovio {

namespace {

std::function<void(const QUrl&)>& opener() {
    // A function-local static, built on first use.
    static std::function<void(const QUrl&)> current = [](const QUrl& url) {
        QDesktopServices::openUrl(url);
    };
    return current;
}

}  // namespace

void openExternal(const QUrl& url) {
    opener()(url);
}

void setExternalOpener(std::function<void(const QUrl&)> replacement) {
    opener() = std::move(replacement);
}

}  // namespace tovio
