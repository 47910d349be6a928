/*
 * Shares gallery content with other apps. A secret file first needs the user's consent through a
 * dialog. The bytes are then written to a private temporary file, the path and text are handed to
 * the share service, and the outcome is reported in the message bar if the context is still shown.
 */
#include "screens/gallery_share.h"

#include "i18n/i18n.h"
#include "platform/share_service.h"
#include "ui/nav.h"
#include "ui/navigator.h"
#include "ui/sheet.h"

namespace tovio {

using namespace Qt::StringLiterals;

QCoro::Task<bool> confirmSecretHandOver(QPointer<QWidget> context) {
    const QList<Choice> choices{{u"cancel"_s, t(u"Cancel"_s)}, {u"continue"_s, t(u"Continue"_s)}};
    const QString title = t(u"Hand a secret file to another app?"_s);
    const QString text =
        t(u"An unencrypted copy will be written to this computer's temporary folder, readable "
          "only by you."_s);
    const auto choice = co_await showDialog(context, title, text, choices);
    // Agreement counts only if Continue was chosen and `Navigator::shows` still holds for the
    // context after the dialog closes.
    co_return choice == u"continue"_s && Navigator::shows(context);
}

QCoro::Task<> shareOut(QPointer<QWidget> context, QString text, QByteArray bytes, QString name,
                       bool secret) {
    // Text alone, or a file that isn't secret, is shared without asking.
    if (!bytes.isEmpty() && secret) {
        const bool agreed = co_await confirmSecretHandOver(context);
        if (!agreed) {
            co_return;
        }
    }
    QString said;
    try {
        // With no bytes no file is written and an empty path is passed. A throw from writing or
        // sharing becomes a generic message.
        const QString path = bytes.isEmpty() ? QString() : writePrivateTemp(bytes, name);
        said = shareService().share(text, path).message;
    } catch (...) {
        said = u"Could not share it."_s;
    }
    // The message is shown only while the context is still on screen, since the share may outlast
    // it.
    if (Navigator::shows(context)) {
        snack(context, t(said));
    }
}

}  // namespace tovio
