#include "app/shell_chat_host.h"

#include "screens/chat_info_screen.h"

namespace tovio {

bool ShellChatHost::offers(Feature feature) const {
    switch (feature) {
        case Feature::chatInfo:
            return true;
        case Feature::forward:
        case Feature::gallery:
        case Feature::share:
        case Feature::calls:
            return false;
    }
    return false;
}

QWidget* ShellChatHost::chatInfoPage(qint64 chatId) {
    return new ChatInfoScreen(chatId);
}

}  // namespace tovio
