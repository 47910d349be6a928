#pragma once

#include <QAbstractButton>
#include <QString>
#include <variant>

#include "widgets/chat_icons.h"
#include "widgets/icons.h"

namespace tovio {

// One tile of a card on the info and settings pages: an optional icon, a title, an optional
// wrapped subtitle and, for a switch tile, a switch at its end. Drawn with the theme's colours
// when painted, so a theme switch restyles it at once.
//
// A switch tile never moves by itself: a click asks for the other state through `flipped`, and
// the switch shows what `setOn` last said (the server's value).
class InfoTile : public QAbstractButton {
    Q_OBJECT

  public:
    enum class Tone { plain, accent, danger, warning };

    explicit InfoTile(const QString& title = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return text(); }
    void setSubtitle(const QString& subtitle);
    QString subtitle() const { return subtitle_; }
    void setIcon(Icon icon);
    void setIcon(ChatIcon icon);
    void setTone(Tone tone);
    Tone tone() const { return tone_; }
    // Information only: no hover, no focus, clicks do nothing.
    void setInfoOnly(bool infoOnly);

    // Makes this a switch tile showing `on`.
    void setOn(bool on);
    bool isOn() const { return on_; }
    bool isSwitch() const { return switch_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  signals:
    // A switch tile was clicked: the state the user asks for.
    void flipped(bool wanted);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    int textWidth(int width) const;
    QColor toneColour() const;

    QString subtitle_;
    std::variant<std::monostate, Icon, ChatIcon> icon_;
    Tone tone_ = Tone::plain;
    bool switch_ = false;
    bool on_ = false;
    bool infoOnly_ = false;
};

}  // namespace tovio
