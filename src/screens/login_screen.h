#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tovio {

class IconLabel;

class Spinner;
class TitleBar;

// Sign-in with the platform account: user name and password, then, when the server asks for it,
// an authenticator or backup code. On success the session changes and the gate moves on.
class LoginScreen : public QWidget {
    Q_OBJECT

  public:
    explicit LoginScreen(QWidget* parent = nullptr);

    bool busy() const { return busy_; }
    bool secondStep() const { return mfaToken_.has_value(); }
    std::optional<QString> error() const { return error_; }

    // Sends the current step (nothing while a request is in flight).
    QCoro::Task<> submit();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void retranslate();
    void refresh();

    QLineEdit* username_;
    QLineEdit* password_;
    QLineEdit* code_;
    std::optional<QString> mfaToken_;
    std::optional<QString> error_;
    bool busy_ = false;
    bool obscure_ = true;

    TitleBar* bar_;
    IconLabel* icon_;
    QLabel* heading_;
    QLabel* subheading_;
    QLabel* errorLabel_;
    QToolButton* eye_;
    QPushButton* button_;
    Spinner* spinner_;
    QLabel* hint_;
};

}  // namespace tovio
