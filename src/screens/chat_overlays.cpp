/*
 * Builds the small overlay dialogs used by the chat screens, and waits for their results.
 * askReportReason builds its Overlay by hand: it makes a centred overlay from the reason list,
 * stacks the option buttons one per line, re-fits the panel and then waits through waitOverlay.
 * refitOverlay places a panel at the bottom of its window or in the middle, and choices2 builds
 * the one- or two-entry lists the dialogs take.
 */
#include "screens/chat_overlays.h"

#include <QLayout>
#include <QPushButton>

#include "i18n/i18n.h"

namespace tovio {

using namespace Qt::StringLiterals;

namespace {

const char* const kReasons[] = {"Spam", "Abuse or harassment", "Fraud or scam",
                                "Inappropriate content", "Other"};

}  // namespace

QCoro::Task<std::optional<QString>> waitOverlay(QPointer<Overlay> overlay) {
    auto waiter = overlay->result().wait();
    co_return co_await waiter;
}

void refitOverlay(Overlay* overlay, bool bottom) {
    QWidget* window = overlay->parentWidget();
    QWidget* panel = overlay->panel();
    panel->layout()->activate();
    panel->adjustSize();
    // The panel never grows taller than its window. For a 600 px window and a 200 px hint, y is
    // 400 at the bottom or 200 centred.
    const int height = std::min(panel->sizeHint().height(), window->height());
    const int y = bottom ? window->height() - height : (window->height() - height) / 2;
    panel->setGeometry(panel->x(), y, panel->width(), height);
}

QList<Choice> choices2(const QString& code, const QString& text, const QString& code2,
                       const QString& text2) {
    QList<Choice> list;
    list.append(Choice{code, text});
    // An empty second code gives a single-choice dialog.
    if (!code2.isEmpty()) {
        list.append(Choice{code2, text2});
    }
    return list;
}

QCoro::Task<std::optional<QString>> askReportReason(QWidget* window) {
    QList<Choice> choices;
    for (const char* reason : kReasons) {
        // The code stays English and only the label is translated, so the result is the English
        // reason.
        choices.append({QString::fromUtf8(reason), t(QString::fromUtf8(reason))});
    }
    QPointer<Overlay> overlay = new Overlay(window, Overlay::Place::centre,
                                            t(u"Why are you reporting this?"_s), {}, choices);
    overlay->setObjectName(u"reportReason"_s);
    // One option per line.
    if (auto* box = overlay->panel()->layout()) {
        // Each button is appended to the panel's layout again, which stacks them one per line
        // before the panel is re-fitted.
        for (auto* button : overlay->panel()->findChildren<QPushButton*>()) {
            box->addWidget(button);
        }
        refitOverlay(overlay, false);
    }
    co_return co_await waitOverlay(overlay);
}

QString reportedText() {
    return t(u"Reported. Thank you — the platform owner will review it."_s);
}

}  // namespace tovio
