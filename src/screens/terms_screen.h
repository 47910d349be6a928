#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tovio {

class Spinner;

// The service rules and the acceptance of the current terms version; the gate reloads the user's
// profile once they are accepted.
class TermsScreen : public QWidget {
    Q_OBJECT

  public:
    TermsScreen(QString version, std::function<void()> onAccepted, QWidget* parent = nullptr);

    bool agreed() const { return agreed_; }
    bool busy() const { return busy_; }
    QCoro::Task<> accept();

  private:
    void build();
    void refresh();

    QString version_;
    std::function<void()> onAccepted_;
    bool agreed_ = false;
    bool busy_ = false;
    QWidget* content_ = nullptr;
    QCheckBox* box_ = nullptr;
    QPushButton* acceptButton_ = nullptr;
    Spinner* spinner_ = nullptr;
};

}  // namespace tovio
