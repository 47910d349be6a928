#include "screens/drafts.h"

namespace tovio {

void Drafts::keep(qint64 chatId, Draft draft) {
    if (draft.empty()) {
        drafts_.remove(chatId);
        return;
    }
    drafts_.insert(chatId, std::move(draft));
}

}  // namespace tovio
