/*
 * Builds the terms-acceptance page: a scrolling column of rule cards, links to the legal pages, an
 * agreement tick box, an accept button with a spinner, and a sign-out button. The constructor
 * creates the scroll area inside a HudBackground once. It then calls build, which fills the scroll
 * area's content widget and runs again on every language change. agreed_ and busy_ live on the
 * screen rather than in the widgets, so a rebuild does not lose them, and refresh derives the
 * accept button's state from both. accept sends the terms version through the chat service and
 * then either calls the caller's callback or shows the failure as a snack.
 */
#include "screens/terms_screen.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "api/api.h"
#include "api/chat_service.h"
#include "i18n/i18n.h"
#include "store/session.h"
#include "ui/icon_label.h"
#include "ui/launcher.h"
#include "ui/metrics.h"
#include "ui/nav.h"
#include "ui/navigator.h"
#include "ui/services.h"
#include "ui/theme.h"
#include "widgets/common.h"
#include "widgets/icons.h"

namespace tovio {

namespace {

// One card of the rules list. The title and body are untranslated English keys that go through t()
// when the card is built, and the icon is tinted with the theme accent.
struct Rule {
    Icon icon;
    const char* title;
    const char* body;
};

// The last body ends with the court sentence.
const Rule kRules[] = {
    {Icon::lock, "Private by design",
     "Your chats are visible only to the people in them. Messages, photos and files are "
     "encrypted on our servers, and nobody else — not other members, not the public — can open "
     "them."},
    {Icon::shield, "How protection works",
     "Tovio uses encryption at rest and a secure (HTTPS) connection. Normal chats are not "
     "end-to-end encrypted: the platform can access a message only when it is reported to us or "
     "when the law requires it. Secret chats are end-to-end encrypted: only the two devices in "
     "them can read the messages, not the platform."},
    {Icon::gavel, "Be respectful and lawful",
     "Do not send anything illegal, abusive, obscene, hateful, fraudulent or that you have no "
     "right to share, and do not spam. Breaking these rules can get your Tovio access "
     "suspended."},
    {Icon::flag, "Report and block",
     "You can block anyone and report a message. The platform owner sees only the message you "
     "report (in a secret chat, only the text your device sends with the report), and may act on "
     "it or share it with authorities when the law requires."},
    {Icon::share, "Sharing outside",
     "You may copy or share your own messages to other apps. Please respect others' privacy "
     "before sharing what they sent you."},
    {Icon::sweep, "Your data, your choice",
     "You can download your data or delete your Tovio account at any time from Settings. "
     "Messages you already sent stay with the people who received them."},
    {Icon::balance, "Platform terms apply",
     "The platform is only a medium and is not liable for any loss arising from its use."},
};

// Appended by ruleCard to the body of the last rule only. It is a separate translation key, so the
// sentence is translated on its own and then joined to the body with a space.
constexpr char kCourts[] =
    "Disputes are decided by the courts named in the platform's Terms of use.";

// A legal link. The label is a translation key, and the path is appended to the API origin when
// the button is clicked.
struct Legal {
    const char* label;
    const char* path;
};
// Each path starts with the seven characters "/legal/", which build strips off to name the button;
// for example "/legal/privacy" gives the object name "privacy".
constexpr Legal kLegal[] = {{"Terms of use", "/legal/terms"},
                            {"Privacy policy", "/legal/privacy"},
                            {"Disclaimer", "/legal/disclaimer"}};

// Creates a word-wrapped label. A non-null role becomes the dynamic "role" property that the style
// sheet matches on; a null role sets no property. The label has no parent until it is added to a
// layout.
QLabel* wrapped(const QString& text, const char* role = nullptr) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    if (role) {
        label->setProperty("role", role);
    }
    return label;
}

// Puts the icon at the top left and, beside it, a bold title over a muted body; the text column
// takes the remaining width (stretch 1). When last is true the courts sentence is appended to the
// body.
QWidget* ruleCard(const Rule& rule, bool last) {
    auto* card = new QFrame;
    card->setProperty("kind", "card");
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(metrics::kCardPaddingX, metrics::kCardPaddingY, metrics::kCardPaddingX,
                            metrics::kCardPaddingY);
    row->setSpacing(metrics::kCardSpacing);
    auto* icon = new IconLabel(makeIcon(rule.icon, &HudTheme::accent), metrics::kCardIcon);
    icon->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(metrics::kSpaceXs);
    auto* title = wrapped(t(QLatin1String(rule.title)));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    text->addWidget(title);
    // Bodies are decoded as UTF-8 because some hold non-ASCII characters such as the long dash,
    // while every title is plain ASCII and can go through QLatin1String.
    QString body = t(QString::fromUtf8(rule.body));
    if (last) {
        body += QLatin1Char(' ') + t(QString::fromUtf8(kCourts));
    }
    text->addWidget(wrapped(body, "muted"));
    row->addLayout(text, 1);
    return card;
}

}  // namespace

// The scroll area and background are created here once and outlive rebuilds; build replaces only
// content_'s children and layout. The language connection is scoped to this screen, so it ends
// when the screen is destroyed.
TermsScreen::TermsScreen(QString version, std::function<void()> onAccepted, QWidget* parent)
    : QWidget(parent), version_(std::move(version)), onAccepted_(std::move(onAccepted)) {
    setObjectName(QStringLiteral("termsScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* background = new HudBackground;
    outer->addWidget(background);
    content_ = new QWidget;
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(content_);
    content_->setObjectName(QStringLiteral("scrollBody"));
    background->setChild(scroll);
    build();
    connect(&appLang(), &AppLang::changed, this, [this] { build(); });
}

void TermsScreen::build() {
    // Rebuilt whole when the language changes; the tick and the busy state are kept.
    qDeleteAll(content_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    // The old layout has to go first, because a widget that already has a layout does not accept a
    // new one, and content_ is about to get a new QHBoxLayout.
    delete content_->layout();
    auto* centre = new QHBoxLayout(content_);
    auto* column = new QVBoxLayout;
    column->setSpacing(metrics::kSpaceM);
    auto* list = new QWidget;
    // Caps the column at kSheetWidth so that a wide window does not stretch the lines of text
    // across it.
    list->setMaximumWidth(metrics::kSheetWidth);
    list->setLayout(column);
    centre->addWidget(list);

    column->addSpacing(metrics::kSpaceL);
    column->addWidget(new IconLabel(logoIcon(), metrics::kHeroIcon));
    auto* heading = wrapped(t(QStringLiteral("Welcome to Tovio")), "titleLarge");
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto* line = wrapped(t(QStringLiteral("Free messaging with everyone on the platform. Please "
                                          "read and accept before you start.")),
                         "muted");
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    column->addSpacing(metrics::kSpaceS);
    for (const auto& rule : kRules) {
        // A pointer comparison with the final array element picks out the last rule. Of the seven
        // rules, that is the "Platform terms apply" card, which gets the courts sentence.
        column->addWidget(ruleCard(rule, &rule == &kRules[std::size(kRules) - 1]));
    }

    auto* links = new QHBoxLayout;
    for (const auto& legal : kLegal) {
        auto* button = new QPushButton(t(QLatin1String(legal.label)));
        button->setObjectName(QLatin1String(legal.path).mid(7));  // "terms", "privacy", ...
        button->setProperty("kind", "text");
        button->setAccessibleName(button->text());
        // The lambda captures the path pointer, which points into the static kLegal table. It
        // reads the API origin at click time, so when services().api is null the URL is the bare
        // path.
        connect(button, &QPushButton::clicked, this, [path = legal.path] {
            const QString origin = services().api ? services().api->origin : QString();
            openExternal(QUrl(origin + QLatin1String(path)));
        });
        links->addWidget(button);
    }
    column->addLayout(links);

    box_ = new QCheckBox(t(QStringLiteral(
        "I have read and accept the Tovio rules, the Terms of use and the Privacy policy.")));
    box_->setObjectName(QStringLiteral("agree"));
    box_->setAccessibleName(box_->text());
    // setChecked runs before the toggled connection below is made, so restoring the tick after a
    // rebuild does not call refresh an extra time.
    box_->setChecked(agreed_);
    // Ticking only records agreed_ and refreshes the button; nothing is sent until the accept
    // button is pressed.
    connect(box_, &QCheckBox::toggled, this, [this](bool on) {
        agreed_ = on;
        refresh();
    });
    column->addWidget(box_);

    acceptButton_ = new QPushButton;
    acceptButton_->setObjectName(QStringLiteral("accept"));
    acceptButton_->setProperty("kind", "filled");
    acceptButton_->setMinimumHeight(48);
    // The spinner is a child of the button so that refresh can centre it in the button's own
    // coordinates.
    spinner_ = new Spinner(20, acceptButton_);
    connect(acceptButton_, &QPushButton::clicked, this, [this] { accept(); });
    column->addWidget(acceptButton_);

    auto* signOut = new QPushButton(t(QStringLiteral("Sign out")));
    signOut->setObjectName(QStringLiteral("signOut"));
    signOut->setProperty("kind", "text");
    signOut->setAccessibleName(signOut->text());
    // Sign-out goes through the session when one exists; with no session the button does nothing.
    connect(signOut, &QPushButton::clicked, this, [] {
        if (auto* session = services().session) {
            session->logout();
        }
    });
    column->addWidget(signOut, 0, Qt::AlignHCenter);
    column->addSpacing(metrics::kSpaceXl);
    refresh();
}

// The button is enabled only when agreed_ is true and busy_ is false. While busy its text is
// cleared so the spinner shows alone, but the accessible name keeps the label. The spinner is
// recentred from the button's current size each time; for example, a 200×48 button with a 20×20
// spinner puts it at (90, 14).
void TermsScreen::refresh() {
    const QString label = t(QStringLiteral("Accept and continue"));
    acceptButton_->setEnabled(agreed_ && !busy_);
    acceptButton_->setText(busy_ ? QString() : label);
    acceptButton_->setAccessibleName(label);
    spinner_->setVisible(busy_);
    spinner_->move((acceptButton_->width() - spinner_->width()) / 2,
                   (acceptButton_->height() - spinner_->height()) / 2);
}

// Returns at once unless the box is ticked, no request is in flight and a chat service exists, so
// pressing twice quickly sends only one request.
QCoro::Task<> TermsScreen::accept() {
    if (!agreed_ || busy_ || !services().service) {
        co_return;
    }
    busy_ = true;
    refresh();
    // The screen can be destroyed while the request is awaited, so after the co_await every use of
    // the screen goes through self.
    QPointer<TermsScreen> self(this);
    std::optional<QString> failure;
    bool expired = false;
    try {
        co_await services().service->acceptTerms(version_);
    } catch (const ApiException& e) {
        // A 401 status marks the session as expired. Any other ApiException shows its own message,
        // and any other exception shows the generic network text.
        expired = e.status == 401;
        failure = e.message;
    } catch (...) {
        failure = QString::fromUtf8(kNetworkErrorText);
    }
    if (!failure) {
        // On success only the callback runs. busy_ is cleared further down, and only while this
        // screen is still the one shown.
        if (self && onAccepted_) {
            onAccepted_();
        }
    } else {
        // Session expiry is reported whether or not the screen still exists.
        if (expired && services().session) {
            services().session->expired();
        }
        if (self && Navigator::shows(self)) {
            // The failure text goes through t(), so a server message that matches a translation
            // key is shown translated.
            snack(self, t(*failure));
        }
    }
    if (self && Navigator::shows(self)) {
        busy_ = false;
        refresh();
    }
}

}  // namespace tovio
