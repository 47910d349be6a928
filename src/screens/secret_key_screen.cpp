/*
 * Draws the screen for verifying a secret chat. It works out the safety number groups from the
 * chat's two keys, then shows the chat's avatar in a gradient ring, the title, a KeyPicture grid
 * and the groups in three monospace rows of four. KeyPicture turns the digits of the groups into
 * an 8 × 8 grid using fixed arithmetic, so two clients given the same groups paint the same cells.
 * When the number cannot be worked out, only a spinner is shown below the title bar.
 */
#include "screens/secret_key_screen.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "crypto/secret_keys.h"
#include "i18n/i18n.h"
#include "ui/metrics.h"
#include "ui/theme.h"
#include "widgets/avatar.h"
#include "widgets/common.h"
#include "widgets/title_bar.h"

namespace tovio {

using namespace Qt::StringLiterals;

namespace {

class AvatarPicture : public QWidget {
  public:
    AvatarPicture(QString title, bool group) : title_(std::move(title)), group_(group) {
        setFixedSize(kSize, kSize);
    }

  protected:
    // The ring is a conical gradient from brand through secondary back to brand, so it has no
    // seam. It is inset by 2 pixels so the 2.5-pixel pen is not clipped, and the avatar sits 6
    // pixels inside the edge.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const HudTheme& theme = currentTheme();
        QConicalGradient sweep(rect().center(), 90);
        sweep.setColorAt(0, theme.brand);
        sweep.setColorAt(0.5, theme.secondary);
        sweep.setColorAt(1, theme.brand);
        p.setPen(QPen(QBrush(sweep), 2.5));
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        paintAvatar(p, QRectF(6, 6, kSize - 12, kSize - 12), initialsOf(title_), title_, group_,
                    false);
    }

  private:
    static constexpr int kSize = metrics::kKeyAvatar;
    QString title_;
    bool group_;
};

}  // namespace

// Every non-digit character is skipped, so separators inside a group do not matter; the digits
// keep the order of the groups.
QList<int> KeyPicture::digitsOf(const QStringList& groups) {
    QList<int> digits;
    for (const QString& group : groups) {
        for (const QChar c : group) {
            if (c.isDigit()) {
                digits.append(c.digitValue());
            }
        }
    }
    return digits;
}

int KeyPicture::colourOf(const QList<int>& d, int cell) {
    // With fewer than 60 digits, every cell gets palette index 0 and the weak alpha (strongOf
    // gives false), so the picture has no pattern.
    if (d.size() < 60) {
        return 0;
    }
    // Cells 60 to 63 reuse digits 0 to 3, and the row number is added, so a digit in a lower row
    // shifts colour. For example, cell 61 is in row 7 and takes (d[1] + 7) % 4.
    const int row = cell / 8;
    return (d[cell % 60] + row) % 4;
}

bool KeyPicture::strongOf(const QList<int>& d, int cell) {
    if (d.size() < 60) {
        return false;
    }
    // Strength reads the digits in another order than colour. For example, cell 10 reads d[(70 +
    // 3) % 60] = d[13] and is full strength when that digit is 5 or more.
    return d[(cell * 7 + 3) % 60] >= 5;
}

KeyPicture::KeyPicture(const QStringList& groups, QWidget* parent)
    : QWidget(parent), digits_(digitsOf(groups)) {
    setObjectName(u"keyPicture"_s);
    setFixedSize(metrics::kKeyPicture, metrics::kKeyPicture);
}

void KeyPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const HudTheme& theme = currentTheme();
    p.setBrush(theme.keyBackground);
    p.drawRoundedRect(rect(), metrics::kRadiusKeyPicture, metrics::kRadiusKeyPicture);
    constexpr qreal kGap = 2;
    constexpr qreal kPadding = metrics::kKeyPicturePadding;
    const qreal inner = metrics::kKeyPicture - 2 * kPadding;
    // Eight cells and the seven gaps between them fill the inner width exactly, so the grid lines
    // up with the padding on every side.
    const qreal cell = (inner - 7 * kGap) / 8;
    for (int i = 0; i < 64; ++i) {
        // The order of the palette is part of what both sides compare.
        QColor colour = theme.keyPalette[colourOf(digits_, i)];
        // A weak cell is drawn at 35% alpha over the key background, so the two strengths can be
        // told apart in every palette colour.
        colour.setAlphaF(strongOf(digits_, i) ? 1.0 : 0.35);
        p.setBrush(colour);
        const qreal x = kPadding + (i % 8) * (cell + kGap);
        const qreal y = kPadding + (i / 8) * (cell + kGap);
        p.drawRoundedRect(QRectF(x, y, cell, cell), 3, 3);
    }
}

SecretKeyScreen::SecretKeyScreen(const Chat& chat, QWidget* parent) : QWidget(parent) {
    setObjectName(u"secretKeyScreen"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new TitleBar;
    bar->setTitle(t(u"Encryption key"_s));
    bar->setBackVisible(true);
    column->addWidget(bar);
    if (chat.secret) {
        try {
            // A fingerprint that throws counts as missing, and so does a chat without secret data;
            // both fall through to the spinner below.
            groups_ = SecretKeys::fingerprint(chat.secret->myKey, chat.secret->peerKey);
        } catch (const std::exception&) {
            groups_.clear();
        }
    }
    // Any count other than 12 groups is treated as not ready. The list is cleared, so groups()
    // stays empty and the three rows of four are never built from a partial list.
    if (groups_.size() != 12) {
        groups_.clear();
        column->addWidget(new HudBackground(centredSpinner()), 1);
        return;
    }
    auto* content = new QWidget;
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(metrics::kSpaceXl, metrics::kSpaceXl, metrics::kSpaceXl,
                             metrics::kSpaceXl);
    body->setSpacing(metrics::kSpaceL);
    body->addWidget(new AvatarPicture(chat.title, false), 0, Qt::AlignHCenter);
    auto* title = new QLabel(chat.title);
    title->setAlignment(Qt::AlignCenter);
    title->setProperty("role", "pageTitle");
    body->addWidget(title);
    body->addWidget(new KeyPicture(groups_), 0, Qt::AlignHCenter);
    auto* panel = new QFrame;
    panel->setObjectName(u"safetyNumber"_s);
    panel->setProperty("kind", "outlinedPanel");
    auto* rows = new QVBoxLayout(panel);
    QFont digits(u"monospace"_s);
    digits.setStyleHint(QFont::Monospace);
    digits.setPixelSize(22);
    digits.setWeight(QFont::ExtraBold);
    digits.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    for (int r = 0; r < 3; ++r) {
        // Row r shows groups 4r to 4r + 3, so row 1 holds groups 4 to 7, joined by three spaces.
        auto* line = new QLabel(groups_.mid(r * 4, 4).join(u"   "_s));
        line->setObjectName(u"groups"_s + QString::number(r));
        line->setFont(digits);
        line->setAlignment(Qt::AlignCenter);
        rows->addWidget(line);
    }
    body->addWidget(panel, 0, Qt::AlignHCenter);
    auto* hint = new QLabel(
        t(u"Compare this picture and these numbers with the ones {name} sees — in person or on "
          "a call. If they match, only the two of you can read this chat."_s)
            .replace(u"{name}"_s, chat.title));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setProperty("role", "muted");
    body->addWidget(hint);
    body->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    column->addWidget(new HudBackground(scroll), 1);
}

}  // namespace tovio
