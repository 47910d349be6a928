/*
 * Prompts are written as UTF-8 to standard error and flushed, and answers come one line at a time
 * from standard input. The hidden variant turns off echo only when standard input is a terminal
 * whose settings could be read, then restores those saved settings after the read.
 */
#include "cli_terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace tovio::cli {

namespace {

QString readLine() {
    std::string line;
    if (!std::getline(std::cin, line)) {
        return {};
    }
    // Drops a trailing carriage return so that input with CRLF line ends gives the same text.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return QString::fromStdString(line);
}

void prompt(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

QString ask(const QString& text) {
    prompt(text);
    return readLine();
}

QString askHidden(const QString& text) {
    prompt(text);
    termios saved{};
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const QString answer = readLine();
    if (terminal) {
        // The newline is echoed by hand because the user's Enter key was not shown.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    }
    return answer;
}

}  // namespace tovio::cli
