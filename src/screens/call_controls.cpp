/*
 * Lays out the call page's round buttons and turns their clicks into the widget's own signals.
 * showFor reads the session to choose which buttons are visible, their icons and whether the row
 * is spread, then retranslate sets the labels and calls place to set the geometry. place serves
 * both the layout's height queries (apply false, measuring only) and real placement (apply true,
 * from resizes and retranslate), so the height asked for and the geometry used come from the same
 * arithmetic. Visibility is read back through isHidden, so place reflects a new phase only after
 * showFor has run.
 */
#include "screens/call_controls.h"

#include <algorithm>

#include "calls/call_session.h"
#include "i18n/i18n.h"
#include "ui/metrics.h"
#include "widgets/call_round_button.h"

namespace tovio {

namespace {

// Every button starts hidden; showFor alone decides which become visible.
CallRoundButton* roundButton(const QString& name, int diameter, QWidget* parent) {
    auto* button = new CallRoundButton(diameter, parent);
    button->setObjectName(name);
    button->hide();
    return button;
}

// The height of the tallest button: the area keeps it even with no button shown.
int rowHeight(const QList<CallRoundButton*>& buttons) {
    int height = 0;
    for (auto* b : buttons) {
        height = std::max(height, b->sizeHint().height());
    }
    return height;
}

}  // namespace

CallControls::CallControls(QWidget* parent)
    : QWidget(parent),
      decline_(roundButton(QStringLiteral("decline"), metrics::kCallButtonLarge, this)),
      accept_(roundButton(QStringLiteral("accept"), metrics::kCallButtonLarge, this)),
      mute_(roundButton(QStringLiteral("mute"), metrics::kCallButton, this)),
      camera_(roundButton(QStringLiteral("camera"), metrics::kCallButton, this)),
      end_(roundButton(QStringLiteral("end"), metrics::kCallButton, this)) {
    // Accept gets no icon here: showFor picks the phone or the video camera for each session.
    decline_->setIcon(CallIcon::hangUp);
    decline_->setFill(&HudTheme::callEnd);
    accept_->setFill(&HudTheme::callAccept);
    end_->setIcon(CallIcon::hangUp);
    end_->setFill(&HudTheme::callEnd);
    connect(decline_, &CallRoundButton::clicked, this, &CallControls::declineClicked);
    connect(accept_, &CallRoundButton::clicked, this, &CallControls::acceptClicked);
    connect(mute_, &CallRoundButton::clicked, this, &CallControls::muteClicked);
    connect(camera_, &CallRoundButton::clicked, this, &CallControls::cameraClicked);
    connect(end_, &CallRoundButton::clicked, this, &CallControls::endClicked);
    // A fixed height with height-for-width makes the layout ask heightForWidth, so wrapped rows
    // get their extra height.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // At this point every button is hidden, so the first placement only returns the reserved
    // height.
    retranslate();
}

void CallControls::retranslate() {
    decline_->setLabel(t(QStringLiteral("Decline")));
    accept_->setLabel(t(QStringLiteral("Accept")));
    // The mute label follows muted_, which only showFor updates from the session.
    mute_->setLabel(muted_ ? t(QStringLiteral("Unmute")) : t(QStringLiteral("Mute")));
    camera_->setLabel(t(QStringLiteral("Camera")));
    end_->setLabel(t(QStringLiteral("End")));
    // New labels can change the buttons' size hints, so the layout is told to ask for the height
    // again.
    updateGeometry();
    place(width(), true);
}

void CallControls::showFor(const CallSession& session) {
    const CallPhase phase = session.state();
    const bool ended = phase == CallPhase::ended;
    // Only an incoming call that still rings offers Decline and Accept; an outgoing call that
    // rings counts as in call and gets Mute and End.
    const bool answering = phase == CallPhase::ringing && !session.call().outgoing;
    spread_ = answering;
    muted_ = session.muted();

    accept_->setIcon(session.video() ? CallIcon::videoCamera : CallIcon::phone);
    mute_->setIcon(muted_ ? CallIcon::micOff : CallIcon::mic);
    mute_->setOn(muted_);
    camera_->setIcon(session.cameraOff() ? CallIcon::cameraOff : CallIcon::camera);
    camera_->setOn(session.cameraOff());

    decline_->setVisible(answering);
    accept_->setVisible(answering);
    const bool inCall = !ended && !answering;
    mute_->setVisible(inCall);
    camera_->setVisible(inCall && session.video());
    end_->setVisible(inCall);
    // Re-reads the mute label for the new state and places the buttons that just became visible.
    retranslate();
}

QList<CallRoundButton*> CallControls::shown() const {
    QList<CallRoundButton*> buttons;
    for (auto* b : {decline_, accept_, mute_, camera_, end_}) {
        // isHidden reflects the explicit setVisible even while this widget is not on screen yet,
        // unlike isVisible.
        if (!b->isHidden()) {
            buttons.append(b);
        }
    }
    return buttons;
}

int CallControls::place(int width, bool apply) const {
    const QList<CallRoundButton*> buttons = shown();
    // Counted over hidden buttons too, so the area keeps this height when nothing is shown, as
    // after the call ends.
    const int tallest = std::max(rowHeight({decline_, accept_}), rowHeight({mute_, end_}));
    if (buttons.isEmpty()) {
        return tallest;
    }
    if (spread_) {
        // Evenly across the width: the centres at 1/(n+1), 2/(n+1), ... of it.
        const int n = static_cast<int>(buttons.size());
        // With apply false the loop is skipped and only the height comes back. Example: width 300
        // and two buttons put the centres at 100 and 200.
        for (int i = 0; i < n && apply; ++i) {
            const QSize size = buttons[i]->sizeHint();
            const int centre = width * (i + 1) / (n + 1);
            buttons[i]->setGeometry(centre - size.width() / 2, 0, size.width(), size.height());
        }
        return tallest;
    }
    // Centred rows that wrap when the next button does not fit.
    QList<QList<CallRoundButton*>> rows{QList<CallRoundButton*>{}};
    int used = 0;
    for (auto* b : buttons) {
        const int w = b->sizeHint().width();
        // A row's first button is always taken even when it is wider than `width`, so no row stays
        // empty and each button lands somewhere.
        const int needed = rows.back().isEmpty() ? w : used + metrics::kCallButtonGap + w;
        if (!rows.back().isEmpty() && needed > width) {
            rows.append(QList<CallRoundButton*>{});
            used = w;
        } else {
            used = needed;
        }
        rows.back().append(b);
    }
    int y = 0;
    for (const auto& row : rows) {
        int rowWidth = 0;
        for (auto* b : row) {
            rowWidth += b->sizeHint().width();
        }
        // n buttons in a row have n-1 gaps between them.
        rowWidth += metrics::kCallButtonGap * (static_cast<int>(row.size()) - 1);
        // When a lone button is wider than `width`, x goes negative and the button overflows
        // equally on both sides.
        int x = (width - rowWidth) / 2;
        const int h = rowHeight(row);
        for (auto* b : row) {
            const QSize size = b->sizeHint();
            if (apply) {
                b->setGeometry(x, y, size.width(), size.height());
            }
            x += size.width() + metrics::kCallButtonGap;
        }
        y += h + metrics::kSpaceL;
    }
    // The spacing added after the last row is taken off: rows of heights 60 and 60 give 60 +
    // kSpaceL + 60.
    return std::max(tallest, y - metrics::kSpaceL);
}

int CallControls::heightForWidth(int width) const {
    return place(width, false);
}

QSize CallControls::sizeHint() const {
    // The preferred width fits four large buttons side by side.
    return {metrics::kCallButtonLarge * 4, place(metrics::kCallButtonLarge * 4, false)};
}

QSize CallControls::minimumSizeHint() const {
    // The width of one large button, where the rows wrap the most.
    return {metrics::kCallButtonLarge, place(metrics::kCallButtonLarge, false)};
}

void CallControls::resizeEvent(QResizeEvent*) {
    // Placement is redone on every resize, after the layout has picked a height through
    // heightForWidth.
    place(width(), true);
}

}  // namespace tovio
