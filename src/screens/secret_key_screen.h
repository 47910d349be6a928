#pragma once

#include <QStringList>
#include <QWidget>

#include "api/models.h"

namespace tovio {

// The picture two people compare to verify a secret chat: an 8 × 8 grid whose cells take their
// colour and strength from the 60 digits of the safety number. The rules are fixed: every
// client draws the same picture for the same number.
class KeyPicture : public QWidget {
    Q_OBJECT

  public:
    explicit KeyPicture(const QStringList& groups, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(200, 200); }

    // Palette index (0..3) and full strength of cell `i` (0..63) for the digits.
    static int colourOf(const QList<int>& digits, int cell);
    static bool strongOf(const QList<int>& digits, int cell);
    static QList<int> digitsOf(const QStringList& groups);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QList<int> digits_;
};

// Verifying a secret chat: the chat's picture and title, the key picture and the 60-digit
// safety number in 12 groups.
class SecretKeyScreen : public QWidget {
    Q_OBJECT

  public:
    explicit SecretKeyScreen(const Chat& chat, QWidget* parent = nullptr);
    // The 12 groups shown; empty while the number could not be worked out.
    const QStringList& groups() const { return groups_; }

  private:
    QStringList groups_;
};

}  // namespace tovio
