#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "ui/completer.h"

class QVBoxLayout;

namespace tovio {

// One choice of a sheet, dialog or pop-up menu: the code it returns and the shown text. A
// destructive choice shows in the danger colour and is never the one Enter or the first focus
// picks.
struct Choice {
    QString code;
    QString text;
    bool danger = false;
};

// A modal layer over the window: a bottom sheet or a centred dialog with one button per choice.
// It returns the code of the chosen button, or none when dismissed (Escape, a click beside it).
// The first safe choice has the focus and is the default.
class Overlay : public QWidget {
    Q_OBJECT

  public:
    enum class Place { bottom, centre };
    Overlay(QWidget* window, Place place, const QString& title, const QString& text,
            const QList<Choice>& choices);
    ~Overlay() override;

    void choose(const QString& code);
    void dismiss();
    Completer<std::optional<QString>>& result() { return result_; }
    QWidget* panel() const { return panel_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void finish(std::optional<QString> code);
    void layOut();

    Place where_;
    QWidget* panel_;
    Completer<std::optional<QString>> result_;
};

// A bottom sheet of choices; the code of the chosen one, none when dismissed.
QCoro::Task<std::optional<QString>> showSheet(QWidget* context, const QList<Choice>& choices,
                                              const QString& title = {});
// A dialog with a title, a text and one button per choice.
QCoro::Task<std::optional<QString>> showDialog(QWidget* context, const QString& title,
                                               const QString& text, const QList<Choice>& choices);
// A pop-up menu under `anchor`.
QCoro::Task<std::optional<QString>> showMenu(QWidget* anchor, const QList<Choice>& choices);

}  // namespace tovio
