/*
 * Builds the panel shown while a secret chat is not active. It has a lock picture, a wrapped
 * notice, and one or two buttons whose clicks are passed on as acceptPressed and endPressed.
 * show() picks between the invitation and the waiting state from the chat's secret data; restyle
 * redraws the icons in the theme's colours, both at construction and on each theme change.
 */
#include "screens/secret_gate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/i18n.h"
#include "ui/metrics.h"
#include "ui/theme.h"
#include "widgets/chat_icons.h"

namespace tovio {

using namespace Qt::StringLiterals;

SecretGate::SecretGate(QWidget* parent)
    : QWidget(parent),
      lock_(new QLabel),
      text_(new QLabel),
      accept_(new QPushButton),
      end_(new QPushButton) {
    setObjectName(u"secretGate"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(metrics::kGateMarginH, metrics::kGateMarginV, metrics::kGateMarginH,
                               metrics::kGateMarginV);
    column->setSpacing(metrics::kGateGap);
    lock_->setAlignment(Qt::AlignCenter);
    column->addWidget(lock_);
    text_->setObjectName(u"gateText"_s);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignCenter);
    column->addWidget(text_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    accept_->setObjectName(u"acceptSecret"_s);
    accept_->setProperty("kind", "filled");
    connect(accept_, &QPushButton::clicked, this, &SecretGate::acceptPressed);
    buttons->addWidget(accept_);
    end_->setObjectName(u"endSecret"_s);
    end_->setProperty("kind", "outlined");
    connect(end_, &QPushButton::clicked, this, &SecretGate::endPressed);
    buttons->addWidget(end_);
    buttons->addStretch();
    column->addLayout(buttons);
    // The lock and unlock pictures are pixmaps in theme colours, so they are drawn again whenever
    // the theme changes.
    connect(&themeChanges(), &Notifier::changed, this, &SecretGate::restyle);
    restyle();
}

void SecretGate::restyle() {
    const HudTheme& theme = currentTheme();
    lock_->setPixmap(chatIconPixmap(ChatIcon::lock, metrics::kGateLockIcon, theme.accent));
    accept_->setIcon(makeChatIcon(ChatIcon::unlock, theme.onAccent, metrics::kGateButtonIcon));
}

void SecretGate::show(const Chat& chat) {
    // waiting_ is true only when the chat has secret data with a non-empty myDevice. A chat with
    // no secret data gets the invitation.
    waiting_ = chat.secret && !chat.secret->myDevice.isEmpty();
    const QString text =
        waiting_ ? t(u"Waiting for {name} to accept. They need to open Tovio."_s)
                 : t(u"{name} invited you to a secret chat. It will live only on the device "
                     "where you accept it."_s);
    // The name is put in after translation, so each translated text must keep the literal {name}
    // placeholder.
    text_->setText(QString(text).replace(u"{name}"_s, chat.title));
    accept_->setText(t(u"Accept on this device"_s));
    // Only the invited person can accept, so in the waiting state just the end button remains, as
    // "Cancel invite".
    accept_->setVisible(!waiting_);
    end_->setText(t(waiting_ ? u"Cancel invite"_s : u"Decline"_s));
}

}  // namespace tovio
