#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "ui/nav.h"
#include "ui/navigator.h"
#include "ui/theme.h"

namespace tovio {
namespace {

// The notice is as tall as its text needs with the theme's padding, from the first one a window
// shows on.
TEST(Snack, FirstNoticeOfAWindowIsNotClipped) {
    applyTheme(ThemeMode::dark);
    for (const QString& text : {QStringLiteral("Incoming call"),
                                QStringLiteral("A much longer notice that needs more than one "
                                               "line in a narrow window, so it wraps")}) {
        Navigator nav;
        auto* page = new QWidget;
        nav.setHome(page);
        nav.resize(300, 500);
        nav.show();
        snack(page, text);
        auto* notice = nav.findChild<QLabel*>(QStringLiteral("snack"));
        ASSERT_NE(notice, nullptr);
        ASSERT_TRUE(notice->isVisible());
        // At least one line of text inside the padding and border.
        const QMargins padding = notice->contentsMargins();
        EXPECT_GE(notice->height(),
                  notice->fontMetrics().height() + padding.top() + padding.bottom())
            << text.toStdString();
        EXPECT_EQ(notice->height(), notice->heightForWidth(notice->width()));
    }
}

}  // namespace
}  // namespace tovio
