#pragma once

#include <QWidget>

#include "api/models.h"

class QLabel;
class QPushButton;

namespace tovio {

// What stands in place of the input bar while a secret chat is not active: the invitation
// (accept on this device, or decline) for the invited person, a waiting notice with "Cancel
// invite" for the one who invited.
class SecretGate : public QWidget {
    Q_OBJECT

  public:
    explicit SecretGate(QWidget* parent = nullptr);

    // Shows the gate for `chat` (which has a secret state that is not active).
    void show(const Chat& chat);
    bool waiting() const { return waiting_; }
    QLabel* text() const { return text_; }
    QPushButton* acceptButton() const { return accept_; }
    QPushButton* endButton() const { return end_; }

  signals:
    void acceptPressed();
    void endPressed();

  private:
    void restyle();

    bool waiting_ = false;
    QLabel* lock_;
    QLabel* text_;
    QPushButton* accept_;
    QPushButton* end_;
};

}  // namespace tovio
