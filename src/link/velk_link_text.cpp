/*
 * Looks up sibling-app page texts in a fixed table keyed by English text, falling back to the
 * general translation. On first use the table is indexed into a hash from English text to row and
 * a list keeping row order; a language selects a column by its position in velkRtLanguages.
 */
#include "link/velk_link_text.h"

#include <QHash>
#include <QStringList>

#include "i18n/i18n.h"
#include "link/velk_link_text_table.h"

namespace tovio {

namespace {

struct Table {
    QHash<QString, const VelkRtRow*> rows;
    QStringList order;
};

const Table& table() {
    static const Table t = [] {
        Table out;
        for (const VelkRtRow& row : velkRtRows()) {
            const QString en = QString::fromUtf8(row.en);
            out.rows.insert(en, &row);
            out.order.append(en);
        }
        return out;
    }();
    return t;
}

int column(const QString& lang) {
    for (size_t i = 0; i < velkRtLanguages.size(); ++i) {
        if (lang == QLatin1String(velkRtLanguages[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

QString velkRtEntry(const QString& text, const QString& lang) {
    const int col = column(lang);
    const VelkRtRow* row = table().rows.value(text);
    // An unknown language or text gives the empty text, which rt reads as a miss.
    if (col < 0 || !row) {
        return {};
    }
    return QString::fromUtf8(row->tr[static_cast<size_t>(col)]);
}

QString rt(const QString& text) {
    const QString entry = velkRtEntry(text, appLang().code());
    return entry.isEmpty() ? t(text) : entry;
}

QStringList velkRtTexts() {
    return table().order;
}

}  // namespace tovio
