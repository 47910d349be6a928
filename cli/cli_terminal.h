#pragma once

#include <QString>

namespace tovio::cli {

// Asks on the terminal: the prompt goes to standard error, the answer is one line of standard
// input without its line end (empty at end of input).
QString ask(const QString& prompt);
// The same without echoing what is typed (for passwords), when standard input is a terminal.
QString askHidden(const QString& prompt);

}  // namespace tovio::cli
