#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tovio::cli {

// The command line of tovio-cli, read once:
//   tovio-cli [--origin URL] [--profile DIR] [--json] COMMAND ARGS... [--before ID] [--reply ID]
//             [--kind KIND] [--seconds N] [--code CODE] [--video]
// Options may stand anywhere; "--" ends them (so a text may start with "--").
struct CliArgs {
    QString origin;
    QString profile;
    bool json = false;
    bool video = false;  // call: a video call
    QStringList words;   // the command and its arguments
    std::optional<QString> before;
    std::optional<QString> reply;
    std::optional<QString> kind;
    std::optional<QString> seconds;
    std::optional<QString> code;
    bool help = false;

    // Throws std::invalid_argument with a message for the user on a malformed command line.
    static CliArgs parse(const QStringList& arguments, const QString& defaultOrigin);
};

// The usage text printed by --help and after a malformed command line.
QString usage();

}  // namespace tovio::cli
