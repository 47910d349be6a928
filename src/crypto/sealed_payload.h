#pragma once

// The JSON payload inside a sealed text. Internal to src/crypto (and its tests and fuzzers).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

#include "crypto/secret_keys.h"

namespace tovio::sealed_payload {

// Compact JSON {"t": text} or {"t": text, "n": name}, members in that order.
QByteArray write(const QString& text, const std::optional<QString>& name);

// The text forms of "t" and "n" of any JSON object; none for anything that is not one.
// Payloads in the form `write` produces take a direct path; everything else goes through the
// general parser, with the same result.
std::optional<OpenedText> read(QByteArrayView payload);

// The general parser alone (for tests that compare the two paths).
std::optional<OpenedText> readGeneral(QByteArrayView payload);

}  // namespace tovio::sealed_payload
