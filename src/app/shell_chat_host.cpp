#include "app/shell_chat_host.h"

#include "app/open_call.h"
#include "screens/chat_info_screen.h"

namespace tovio {

bool ShellChatHost::offers(Feature feature) const {
    switch (feature) {
        case Feature::chatInfo:
        case Feature::calls:
            return true;
        case Feature::forward:
        case Feature::gallery:
        case Feature::share:
            return false;
    }
    return false;
}

QWidget* ShellChatHost::chatInfoPage(qint64 chatId) {
    return new ChatInfoScreen(chatId);
}

void ShellChatHost::call(QWidget* context, const CallInfo& call) {
    openCall(context, call);
}

}  // namespace tovio
