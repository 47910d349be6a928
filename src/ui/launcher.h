#pragma once

#include <QUrl>
#include <functional>

namespace tovio {

// Opens an address outside the app (the system's browser). Whether it could be started is not
// reported. Tests replace the opener to see what would be opened.
void openExternal(const QUrl& url);
void setExternalOpener(std::function<void(const QUrl&)> opener);

}  // namespace tovio
