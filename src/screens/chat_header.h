#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>

#include "api/models.h"

class QLabel;
class QToolButton;

namespace tovio {

class Avatar;
class ChatContext;

// The top of an open conversation: the back arrow (on a page of its own), the title area with
// the chat's picture, name, lock, timer and state line, the call buttons and the menu button.
class ChatHeader : public QWidget {
    Q_OBJECT

  public:
    ChatHeader(std::shared_ptr<ChatContext> context, bool embedded, QWidget* parent = nullptr);

    // Shows `chat`; `clear` empties the header while the chat is not in the store.
    void show(const Chat& chat);
    void clear();
    void retranslate();

    // The line under the name: who is typing, presence, or the group's members.
    QString stateLine(const Chat& chat) const;
    // Whether a call can be placed in `chat` (one other person, nobody blocked, not a secret
    // chat waiting for acceptance).
    static bool canCall(const Chat& chat);

    QToolButton* menuButton() const { return menu_; }
    QLabel* stateLabel() const { return subtitle_; }

  signals:
    void backPressed();
    void titleTapped();
    void menuPressed();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void restyle();
    // Cuts the chat's name to the header's width.
    void fitTitle();
    QCoro::Task<> call(bool video);

    std::shared_ptr<ChatContext> context_;
    QToolButton* back_;
    QWidget* titleArea_;
    Avatar* avatar_;
    QLabel* lock_;
    QLabel* title_;
    QString fullTitle_;
    QLabel* timer_;
    QLabel* subtitle_;
    QToolButton* videoCall_;
    QToolButton* voiceCall_;
    QToolButton* menu_;
};

}  // namespace tovio
