/*
 * Starts the real server binary as a child process with a temporary data folder and a loopback
 * port chosen by the system, then reads its startup lines to learn the address and, in demo mode,
 * the demo password and authenticator secret. The constructor does all the starting, and ok()
 * reports success by whether an address was read. stop() and the destructor end the process.
 * addUser() runs the same binary as an admin tool against the same data folder. totp() turns a
 * Base32 secret into the six-digit code for a given time, so tests can sign in with a printed
 * secret.
 */
#include "server_process.h"

#include <signal.h>
#include <sys/prctl.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMessageAuthenticationCode>
#include <QProcessEnvironment>

namespace tovio::test {
namespace {

// Maps the letters A–Z to 0–25 and the digits 2–7 to 26–31, ignoring case; any other character,
// such as padding or spaces, is skipped rather than rejected. Each character adds 5 bits, a byte
// goes out whenever 8 are pending, and fewer than 8 left at the end are dropped, so 8 characters
// give 5 bytes.
QByteArray base32Decode(const QString& text) {
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (QChar qc : text) {
        char c = qc.toUpper().toLatin1();
        int v;
        if (c >= 'A' && c <= 'Z') {
            v = c - 'A';
        } else if (c >= '2' && c <= '7') {
            v = c - '2' + 26;
        } else {
            continue;
        }
        buffer = (buffer << 5) | static_cast<quint32>(v);
        bits += 5;
        if (bits >= 8) {
            out.append(static_cast<char>((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    return out;
}

}  // namespace

QString ServerProcess::binary() {
    // Tests run from CTest get TOVIO_BIN_DIR; run by hand they sit beside the server.
    QString dir = qEnvironmentVariable("TOVIO_BIN_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    return dir + QStringLiteral("/tovio-server");
}

ServerProcess::ServerProcess(const QStringList& extraArgs, bool demo) {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("cannot make a temporary folder");
        return;
    }
    QStringList args = {QStringLiteral("--data"), dir_.path(), QStringLiteral("--listen"),
                        QStringLiteral("127.0.0.1:0")};
    if (demo)
        args << QStringLiteral("--demo");
    args << extraArgs;
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server goes with the test process, however that ends.
    process_->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_->start(binary(), args);
    if (!process_->waitForStarted(10000)) {
        error_ = QStringLiteral("cannot start ") + binary() + QStringLiteral(": ") +
                 process_->errorString();
        return;
    }
    QDeadlineTimer deadline(30000);
    QString origin;
    // Loops until the address, and in demo mode both demo lines, have been read, or the process
    // has exited, or 30 s have passed. An address alone is enough for ok() even if a demo line
    // never came.
    while (!deadline.hasExpired()) {
        while (process_->canReadLine()) {
            QString line = QString::fromUtf8(process_->readLine()).trimmed();
            if (line.startsWith(QStringLiteral("listening on "))) {
                // 13, 15 and 28 are the lengths of the prefixes, so only the text after each
                // prefix is kept.
                origin = line.mid(13);
            } else if (line.startsWith(QStringLiteral("demo password: "))) {
                demoPassword_ = line.mid(15);
            } else if (line.startsWith(QStringLiteral("meera authenticator secret: "))) {
                meeraSecret_ = line.mid(28);
            }
        }
        bool complete =
            !origin.isEmpty() && (!demo || (!demoPassword_.isEmpty() && !meeraSecret_.isEmpty()));
        if (complete)
            break;
        if (process_->state() == QProcess::NotRunning)
            break;
        process_->waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
    if (origin.isEmpty()) {
        error_ = QStringLiteral("the server did not report its address");
        stop();
        return;
    }
    origin_ = origin;
    port_ = origin.section(QLatin1Char(':'), -1).toInt();
}

ServerProcess::~ServerProcess() {
    stop();
}

int ServerProcess::stop() {
    if (!process_)
        return -1;
    // A process that has already exited is not signalled; its exit status is still read below.
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    int code = process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
    // Dropping the process makes later stop() calls return -1 and running() false.
    process_.reset();
    return code;
}

bool ServerProcess::addUser(const QString& name, const QString& password) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(binary(), {QStringLiteral("user"), QStringLiteral("add"), name,
                          QStringLiteral("--data"), dir_.path()});
    if (!tool.waitForStarted(10000))
        return false;
    // The password goes in on standard input with a newline, and closing the channel ends the
    // tool's input; it never appears among the arguments.
    tool.write((password + QLatin1Char('\n')).toUtf8());
    tool.closeWriteChannel();
    if (!tool.waitForFinished(30000)) {
        tool.kill();
        tool.waitForFinished();
        return false;
    }
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QString totp(const QString& base32Secret, qint64 unixTime) {
    QByteArray key = base32Decode(base32Secret);
    // The counter is the number of whole 30-second steps, written as 8 big-endian bytes: time 59
    // gives step 1, bytes 00 … 00 01.
    quint64 step = static_cast<quint64>(unixTime / 30);
    QByteArray counter(8, '\0');
    for (int i = 7; i >= 0; --i) {
        counter[i] = static_cast<char>(step & 0xff);
        step >>= 8;
    }
    QByteArray mac = QMessageAuthenticationCode::hash(counter, key, QCryptographicHash::Sha1);
    // The low four bits of the last of the 20 SHA-1 bytes pick an offset from 0 to 15, so the four
    // bytes read end at index 18 at most.
    int offset = mac[19] & 0x0f;
    // The top bit is masked off, giving a 31-bit number.
    quint32 bin = (static_cast<quint32>(static_cast<uchar>(mac[offset]) & 0x7f) << 24) |
                  (static_cast<quint32>(static_cast<uchar>(mac[offset + 1])) << 16) |
                  (static_cast<quint32>(static_cast<uchar>(mac[offset + 2])) << 8) |
                  static_cast<quint32>(static_cast<uchar>(mac[offset + 3]));
    // Keeps the last six decimal digits, padded with zeros: 1234 becomes "001234".
    return QStringLiteral("%1").arg(bin % 1000000u, 6, 10, QLatin1Char('0'));
}

}  // namespace tovio::test
