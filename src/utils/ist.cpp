/*
 * Converts instants to the fixed UTC+05:30 wall clock and supplies "now", which is the pinned
 * file-local time while one is set, else the UTC system clock.
 */
#include "utils/ist.h"

namespace tovio {

namespace {
QDateTime pinnedNow;
}  // namespace

QDateTime ist(const QDateTime& time) {
    if (!time.isValid()) {
        return {};
    }
    return time.toOffsetFromUtc(kIstOffsetSecs);
}

QString two(qint64 n) {
    return QString::number(n).rightJustified(2, u'0');
}

QDateTime currentTime() {
    return pinnedNow.isValid() ? pinnedNow : QDateTime::currentDateTimeUtc();
}

void pinCurrentTime(const QDateTime& now) {
    pinnedNow = now;
}

}  // namespace tovio
