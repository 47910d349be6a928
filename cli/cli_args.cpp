/*
 * Turns tovio-cli's argument list into a CliArgs in one pass. An argument that does not start with
 * "--", and every argument after a bare "--", is appended to words, which then hold the command
 * and its arguments in order. --json, --video and --help only set flags; every other option takes
 * a value, written after "=" or taken from the next argument. Values stay strings, and the
 * commands that use them check them. An unknown option, or a value option with nothing after it,
 * throws std::invalid_argument with a message meant for the user.
 */
#include "cli_args.h"

#include <stdexcept>

namespace tovio::cli {

CliArgs CliArgs::parse(const QStringList& arguments, const QString& defaultOrigin) {
    CliArgs args;
    args.origin = defaultOrigin;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // A single dash is not an option, so "-x" or "-" lands in words; options may sit before,
        // between or after the words.
        if (optionsEnded || !arg.startsWith(QLatin1String("--"))) {
            args.words.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (arg == QLatin1String("--json")) {
            args.json = true;
            continue;
        }
        if (arg == QLatin1String("--video")) {
            args.video = true;
            continue;
        }
        if (arg == QLatin1String("--help")) {
            args.help = true;
            continue;
        }
        QString name = arg;
        std::optional<QString> value;
        // The flags above only match the whole argument, so "--json=1" reaches this split, gets
        // the name "--json" and is rejected below as an unknown option.
        if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        }
        // Throws only when the option came last with no "="; "--origin=" yields an empty value and
        // is accepted.
        const auto need = [&]() -> QString {
            if (!value) {
                throw std::invalid_argument(
                    QStringLiteral("%1 needs a value").arg(name).toStdString());
            }
            return *value;
        };
        if (name == QLatin1String("--origin")) {
            args.origin = need();
            while (args.origin.endsWith(QLatin1Char('/'))) {
                args.origin.chop(1);
            }
        } else if (name == QLatin1String("--profile")) {
            args.profile = need();
        } else if (name == QLatin1String("--before")) {
            args.before = need();
        } else if (name == QLatin1String("--reply")) {
            args.reply = need();
        } else if (name == QLatin1String("--kind")) {
            args.kind = need();
        } else if (name == QLatin1String("--seconds")) {
            args.seconds = need();
        } else if (name == QLatin1String("--code")) {
            args.code = need();
        } else {
            throw std::invalid_argument(
                QStringLiteral("Unknown option %1").arg(name).toStdString());
        }
    }
    return args;
}

QString usage() {
    return QStringLiteral(
        "Usage: tovio-cli [--origin URL] [--profile DIR] [--json] COMMAND\n"
        "\n"
        "Commands:\n"
        "  login USER [--code CODE]      sign in (password from TOVIO_PASSWORD, else asked)\n"
        "  logout                        sign out\n"
        "  me                            the signed-in user\n"
        "  chats                         the chat list\n"
        "  messages CHAT [--before ID]   the newest messages of a chat, or those before ID\n"
        "  send CHAT TEXT [--reply ID]   send a text\n"
        "  send-file CHAT PATH [--kind image|video|audio|document]\n"
        "  save MEDIA_URL PATH           save the file of a message (its media_url) to PATH\n"
        "  direct USER                   open or create the one-to-one chat with USER\n"
        "  group TITLE USER...           create a group\n"
        "  secret start USER             invite USER to a secret chat on this device\n"
        "  secret accept CHAT            accept a secret chat on this device\n"
        "  secret end CHAT               end a secret chat for both sides\n"
        "  watch [--seconds N]           print new and changed messages as they arrive\n"
        "  call CHAT [--video] [--seconds N]\n"
        "                                call the other member of CHAT; hang up N seconds after\n"
        "                                connecting (default: when the other side does)\n"
        "  answer [--seconds N]          wait for the next incoming call and accept it\n"
        "\n"
        "--origin   the server (default: $TOVIO_ORIGIN, else http://127.0.0.1:8080)\n"
        "--profile  folder with this client's preferences and device keys; two profiles are\n"
        "           two devices\n"
        "--json     one JSON value per line (calls: also the sound and pictures received)\n"
        "\n"
        "Calls use the microphone and camera; TOVIO_CALL_SOURCES=test uses a test tone and\n"
        "picture instead, TOVIO_CALL_SOUND=none plays nothing, TOVIO_CALL_CAMERA=none sends no\n"
        "pictures.\n");
}

}  // namespace tovio::cli
