/*
 * Builds the sign-in screen, a title bar over a scrollable, centred panel holding an icon, two
 * headings, the username, password and code fields, an error line, a submit button with a spinner
 * and a hint. submit() runs two steps: a password login that succeeds, fails with an error, or
 * returns an MFA token, after which the next submit verifies a code with that token. The step, the
 * obscured password, the busy flag and the error live in members, and refresh() redraws every
 * text, icon and visibility from them. For that reason every change of state, language or theme
 * ends in refresh().
 */
#include "screens/login_screen.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "i18n/i18n.h"
#include "store/session.h"
#include "ui/icon_label.h"
#include "ui/metrics.h"
#include "ui/navigator.h"
#include "ui/services.h"
#include "ui/theme.h"
#include "widgets/common.h"
#include "widgets/icons.h"
#include "widgets/title_bar.h"

namespace tovio {

namespace {

// The edit has no parent until a layout or widget takes it; the object name is the only thing that
// tells the three fields apart from outside.
QLineEdit* field(const char* name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setClearButtonEnabled(false);
    return edit;
}

}  // namespace

// spinner_ is parented to button_, which works only because button_ is declared before spinner_ in
// the class and so is built first; reordering those members would hand the spinner an unset
// pointer.
LoginScreen::LoginScreen(QWidget* parent)
    : QWidget(parent),
      username_(field("username")),
      password_(field("password")),
      code_(field("code")),
      bar_(new TitleBar),
      icon_(new IconLabel({}, metrics::kHeroIcon)),
      heading_(new QLabel),
      subheading_(new QLabel),
      errorLabel_(new QLabel),
      eye_(new QToolButton),
      button_(new QPushButton),
      spinner_(new Spinner(20, button_)),
      hint_(new QLabel) {
    setObjectName(QStringLiteral("loginScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(bar_);

    auto* panel = new HudPanel(0.8);
    // The panel is allowed the dialog width plus its glow margin on both sides, so the content
    // itself can still reach the full dialog width.
    panel->setMaximumWidth(metrics::kDialogWidth + 2 * HudPanel::kGlowMargin);
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(metrics::kSpaceM);
    // refresh() casts icon_'s graphics effect back to a drop shadow to recolour it, so icon_ must
    // keep this effect and no other.
    auto* glow = new QGraphicsDropShadowEffect(icon_);
    glow->setBlurRadius(18);
    glow->setOffset(0, 0);
    icon_->setGraphicsEffect(glow);
    column->addWidget(icon_);
    heading_->setProperty("role", "titleLarge");
    heading_->setAlignment(Qt::AlignCenter);
    heading_->setWordWrap(true);
    column->addWidget(heading_);
    subheading_->setProperty("role", "muted");
    subheading_->setAlignment(Qt::AlignCenter);
    subheading_->setWordWrap(true);
    column->addWidget(subheading_);
    column->addSpacing(metrics::kSpaceS);

    column->addWidget(username_);
    // The eye sits inside the password field, so both fields are as wide.
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(password_, 1);
    // The eye is a child of the field but in no layout; eventFilter places it on every resize of
    // the field, which is why the filter is installed just below.
    eye_->setParent(password_);
    eye_->setObjectName(QStringLiteral("eye"));
    eye_->setProperty("kind", "icon");
    eye_->setIconSize(QSize(metrics::kIconSize, metrics::kIconSize));
    eye_->setFocusPolicy(Qt::StrongFocus);
    eye_->setCursor(Qt::ArrowCursor);
    password_->installEventFilter(this);
    auto* passwordBox = new QWidget;
    passwordBox->setLayout(passwordRow);
    passwordRow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(passwordBox);
    code_->setInputMethodHints(Qt::ImhPreferNumbers | Qt::ImhNoPredictiveText);
    column->addWidget(code_);
    // Only the starting mode; refresh() sets the echo mode from obscure_ each time it runs.
    password_->setEchoMode(QLineEdit::Password);
    password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                   Qt::ImhNoPredictiveText);
    username_->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);

    errorLabel_->setObjectName(QStringLiteral("error"));
    errorLabel_->setProperty("role", "error");
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setWordWrap(true);
    QFont bold = errorLabel_->font();
    bold.setBold(true);
    errorLabel_->setFont(bold);
    column->addWidget(errorLabel_);

    button_->setObjectName(QStringLiteral("submit"));
    button_->setProperty("kind", "filled");
    button_->setMinimumHeight(48);
    column->addWidget(button_);
    hint_->setProperty("role", "muted");
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    column->addWidget(hint_);

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("scrollBody"));
    auto* centre = new QVBoxLayout(body);
    centre->addStretch();
    centre->addWidget(panel, 0, Qt::AlignHCenter);
    centre->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(new HudBackground(scroll), 1);

    // Enter in the username field only moves on to the password; Enter in the password or code
    // field submits, and the returned task is dropped because submit finishes on its own.
    connect(username_, &QLineEdit::returnPressed, password_, qOverload<>(&QWidget::setFocus));
    connect(password_, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(code_, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(button_, &QPushButton::clicked, this, [this] { submit(); });
    connect(eye_, &QToolButton::clicked, this, [this] {
        obscure_ = !obscure_;
        refresh();
    });
    connect(&appLang(), &AppLang::changed, this, &LoginScreen::retranslate);
    connect(&themeChanges(), &Notifier::changed, this, &LoginScreen::refresh);
    // retranslate() ends in refresh(), which fills in the icon, headings, field visibility and
    // button for the first step.
    retranslate();
}

void LoginScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The back arrow shows only when there is a screen below to return to and this screen is the
    // top one.
    bar_->setBackVisible(Navigator::of(this) && Navigator::of(this)->canPop() &&
                         Navigator::of(this)->top() == this);
    (secondStep() ? code_ : username_)->setFocus();
}

void LoginScreen::retranslate() {
    bar_->setTitle(t(QStringLiteral("Sign in")));
    username_->setPlaceholderText(t(QStringLiteral("Username")));
    username_->setAccessibleName(t(QStringLiteral("Username")));
    password_->setPlaceholderText(t(QStringLiteral("Password")));
    password_->setAccessibleName(t(QStringLiteral("Password")));
    code_->setPlaceholderText(t(QStringLiteral("Code")));
    code_->setAccessibleName(t(QStringLiteral("Code")));
    hint_->setText(t(QStringLiteral("Forgot your password? Reset it on the website.")));
    refresh();
}

void LoginScreen::refresh() {
    const bool second = secondStep();
    // The glow takes the brand colour at 55% opacity, so it is recomputed here for each theme
    // change.
    icon_->setIcon(makeIcon(second ? Icon::shieldCheck : Icon::chat, &HudTheme::brand));
    static_cast<QGraphicsDropShadowEffect*>(icon_->graphicsEffect())
        ->setColor(withOpacity(currentTheme().brand, 0.55));
    heading_->setText(second ? t(QStringLiteral("Two-step verification"))
                             : t(QStringLiteral("Sign in to Tovio")));
    subheading_->setText(
        second ? t(QStringLiteral(
                     "Enter the 6-digit code from your authenticator app, or a backup code."))
               : t(QStringLiteral("Use your SOLVAR account — the same username and password as "
                                  "the website.")));
    username_->setVisible(!second);
    // The password's parent is the box that also holds the eye, so hiding it hides both.
    password_->parentWidget()->setVisible(!second);
    code_->setVisible(second);

    password_->setEchoMode(obscure_ ? QLineEdit::Password : QLineEdit::Normal);
    const QString eyeText =
        obscure_ ? t(QStringLiteral("Show password")) : t(QStringLiteral("Hide password"));
    eye_->setIcon(makeIcon(obscure_ ? Icon::eye : Icon::eyeOff, &HudTheme::muted));
    eye_->setToolTip(eyeText);
    eye_->setAccessibleName(eyeText);

    errorLabel_->setVisible(error_.has_value());
    errorLabel_->setText(error_.value_or(QString()));

    const QString label = second ? t(QStringLiteral("Verify")) : t(QStringLiteral("Sign in"));
    // While busy the button is disabled and shows no text, leaving only the spinner; the
    // accessible name keeps the label so screen readers still hear it.
    button_->setEnabled(!busy_);
    button_->setText(busy_ ? QString() : label);
    button_->setAccessibleName(label);
    spinner_->setVisible(busy_);
    // The spinner is centred on the button's size at the time of this call; it is not moved again
    // if the button is resized later.
    spinner_->move((button_->width() - spinner_->width()) / 2,
                   (button_->height() - spinner_->height()) / 2);
}

QCoro::Task<> LoginScreen::submit() {
    // A second submit while a request is in flight does nothing, and so does one without a
    // session.
    if (busy_) {
        co_return;
    }
    auto* session = services().session;
    if (!session) {
        co_return;
    }
    busy_ = true;
    error_.reset();
    refresh();
    // The screen can be destroyed while the request is awaited; the guarded pointer lets the code
    // after the await tell.
    QPointer<LoginScreen> self(this);
    LoginResult result;
    // Holding an MFA token means the first step already passed, so the code is verified with that
    // token instead of logging in again.
    if (mfaToken_) {
        result = co_await session->verifyMfa(*mfaToken_, code_->text());
    } else {
        result = co_await session->login(username_->text(), password_->text());
    }
    // Nothing is updated when the screen is gone or no longer shown by the navigator.
    if (!self || !Navigator::shows(self)) {
        co_return;
    }
    busy_ = false;
    if (result.ok) {
        auto* nav = Navigator::of(this);
        // On success the screen removes itself only when it is the top of a stack that can pop;
        // otherwise it just clears busy and redraws.
        if (nav && nav->canPop() && nav->top() == this) {
            nav->pop(true);
            co_return;
        }
    } else if (result.mfaToken) {
        // The server asked for a second step: keeping the token makes secondStep() true, so
        // refresh() swaps the fields for the code field.
        mfaToken_ = result.mfaToken;
        refresh();
        code_->setFocus();
        co_return;
    } else {
        // A server error is passed through the translator as well; a failure without one gets a
        // default message.
        error_ = t(result.error.value_or(QStringLiteral("Sign-in failed.")));
    }
    refresh();
}

bool LoginScreen::eventFilter(QObject* watched, QEvent* event) {
    // Each resize of the password field sizes the eye to its hint capped at the field, pins it
    // kSpaceXs from the right edge and centres it vertically; with a 300×40 field and a 32×32 hint
    // it sits at x = 268 − kSpaceXs, y = 4. The right text margin reserves the eye's width plus
    // that gap so typed text never runs under it.
    if (watched == password_ && event->type() == QEvent::Resize) {
        const QSize size = eye_->sizeHint().boundedTo(password_->size());
        eye_->resize(size);
        eye_->move(password_->width() - size.width() - metrics::kSpaceXs,
                   (password_->height() - size.height()) / 2);
        password_->setTextMargins(0, 0, size.width() + metrics::kSpaceXs, 0);
    }
    // The event still goes on to the field, so it resizes as usual.
    return QWidget::eventFilter(watched, event);
}

}  // namespace tovio
