#pragma once

#include "screens/chat_screen_host.h"
#include "screens/drafts.h"

namespace tovio {

// What the home shell gives an open conversation. It offers only what is built; the
// conversation hides the controls of everything else.
class ShellChatHost : public ChatScreenHost {
  public:
    bool offers(Feature feature) const override;
    // The chat's header, "View contact" and "Group info" open its info page.
    QWidget* chatInfoPage(qint64 chatId) override;
    // A call placed from the chat's header opens the call screen.
    void call(QWidget* context, const CallInfo& call) override;
    Drafts* drafts() override { return &drafts_; }

  private:
    Drafts drafts_;
};

}  // namespace tovio
