#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "link/velk_link.h"

namespace tovio {

struct Handover;
class SingleInstance;

// Where shares from other programs wait for the home shell: while a shell is open it handles
// each at once; before that (nobody signed in yet, a share given at start) the last one waits.
class ShareInbox : public QObject {
    Q_OBJECT

  public:
    using Handler = std::function<void(const VelkShare&)>;

    static ShareInbox& instance();

    // Hands a share to the handler, or keeps it until one is set.
    void deliver(VelkShare share);
    // The handler of `owner` takes the shares from now on (and one that waits).
    void setHandler(QObject* owner, Handler handler);
    // Forgets the handler if `owner` set it.
    void stop(const QObject* owner);
    bool waiting() const { return pending_.has_value(); }

  private:
    QPointer<QObject> owner_;
    Handler handler_;
    std::optional<VelkShare> pending_;
};

// The share a start of the program asked for: its text and those of its files that are regular
// files, each with its name and media type.
VelkShare shareOf(const Handover& handover);

// Answers later starts: brings `window` forward and passes their shares to the inbox.
void receiveHandovers(SingleInstance& instance, QWidget& window);

}  // namespace tovio
