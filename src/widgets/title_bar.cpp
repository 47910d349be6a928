/*
 * Builds a page's top bar as one horizontal row: a back button that starts hidden, then the title
 * label holding all the stretch, then any action widgets, in the order they were added.
 */
#include "widgets/title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "i18n/i18n.h"
#include "ui/metrics.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "widgets/icons.h"

namespace tovio {

TitleBar::TitleBar(QWidget* parent)
    : QWidget(parent), row_(new QHBoxLayout(this)), back_(new QToolButton), title_(new QLabel) {
    setObjectName(QStringLiteral("titleBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(metrics::kBarHeight);
    row_->setContentsMargins(metrics::kBarPadding, 0, metrics::kBarPadding, 0);
    row_->setSpacing(metrics::kBarSpacing);
    back_->setProperty("kind", "icon");
    back_->setIcon(makeIcon(Icon::back, &HudTheme::onSurface));
    back_->setIconSize(QSize(metrics::kIconSize, metrics::kIconSize));
    back_->setAccessibleName(t(QStringLiteral("Back")));
    back_->setToolTip(t(QStringLiteral("Back")));
    back_->setFocusPolicy(Qt::StrongFocus);
    back_->hide();
    // The click asks the navigator found for this bar to pop its top page; with no navigator, the
    // click does nothing.
    connect(back_, &QToolButton::clicked, this, [this] {
        if (auto* nav = Navigator::of(this)) {
            nav->pop();
        }
    });
    row_->addWidget(back_);
    title_->setProperty("role", "appTitle");
    row_->addWidget(title_, 1);
}

void TitleBar::setTitle(const QString& text) {
    title_->setText(text);
    title_->setAccessibleName(text);
}

void TitleBar::setTitleWidget(QWidget* widget) {
    // replaceWidget returns the layout item that held the title. Deleting it frees only that item:
    // the label stays a child of the bar and is hidden instead.
    delete row_->replaceWidget(title_, widget);
    title_->hide();
    // The new widget takes over the title's stretch of 1.
    row_->setStretchFactor(widget, 1);
}

void TitleBar::setBackVisible(bool visible) {
    back_->setVisible(visible);
}

void TitleBar::addAction(QWidget* action) {
    // Actions are appended after the title, whose stretch pushes them to the end of the row.
    row_->addWidget(action);
}

}  // namespace tovio
