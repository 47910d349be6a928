#include "platform/crash_report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include "platform/win/crash_writer.h"
#else
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#endif

namespace tovio::crash {

namespace {

constexpr int kReportsKept = 10;

void pruneOld(const QString& folder) {
    const QFileInfoList reports =
        QDir(folder).entryInfoList({QStringLiteral("crash-*.txt")}, QDir::Files, QDir::Time);
    for (qsizetype i = kReportsKept; i < reports.size(); ++i) {
        QFile::remove(reports[i].absoluteFilePath());
    }
}

#ifndef _WIN32

// Everything the handler needs is ready before a crash: it only formats numbers and writes.
char reportFolderPath[4096];
char* alternateStack = nullptr;

// Appends a number's decimal digits to a text of `size` bytes.
void appendNumber(char* text, std::size_t size, unsigned long long value) {
    char digits[24];
    int at = sizeof(digits) - 1;
    digits[at] = '\0';
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && at > 0);
    if (std::strlen(text) + std::strlen(digits + at) < size) {
        std::strcat(text, digits + at);
    }
}

struct Writer {
    int fd;
    void text(const char* s) const {
        const std::size_t length = std::strlen(s);
        for (std::size_t done = 0; done < length;) {
            const ssize_t n = ::write(fd, s + done, length - done);
            if (n <= 0) {
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    void number(unsigned long long value) const {
        char digits[24] = "";
        appendNumber(digits, sizeof(digits), value);
        text(digits);
    }
};

const char* signalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV (invalid memory access)";
        case SIGBUS:
            return "SIGBUS (bus error)";
        case SIGFPE:
            return "SIGFPE (arithmetic error)";
        case SIGILL:
            return "SIGILL (illegal instruction)";
        case SIGABRT:
            return "SIGABRT (aborted)";
        default:
            return "a fatal signal";
    }
}

// Builds "<folder>/<name>" without allocating; empty when it does not fit.
void pathOf(char* out, std::size_t size, const char* name) {
    out[0] = '\0';
    if (std::strlen(reportFolderPath) + std::strlen(name) + 2 > size) {
        return;
    }
    std::strcat(out, reportFolderPath);
    std::strcat(out, "/");
    std::strcat(out, name);
}

void onCrash(int signal) {
    if (reportFolderPath[0] != '\0') {
        // "crash-<seconds>-<process>.txt"
        char name[96] = "crash-";
        appendNumber(name, sizeof(name), static_cast<unsigned long long>(std::time(nullptr)));
        std::strcat(name, "-");
        appendNumber(name, sizeof(name), static_cast<unsigned long long>(::getpid()));
        std::strcat(name, ".txt");
        char path[sizeof(reportFolderPath) + 128];
        pathOf(path, sizeof(path), name);
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const Writer out{fd};
            out.text("Tovio crashed: ");
            out.text(signalName(signal));
            out.text("\nProcess: ");
            out.number(static_cast<unsigned long long>(::getpid()));
            out.text("\nTime (seconds since 1970, UTC): ");
            out.number(static_cast<unsigned long long>(std::time(nullptr)));
            out.text("\nVersion: " TOVIO_VERSION "\n\nStack:\n");
            void* frames[64];
            const int count = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, count, fd);
            ::close(fd);
            // The note for the next start, written last: it names a complete report.
            char note[sizeof(reportFolderPath) + 32];
            pathOf(note, sizeof(note), kLastCrashNote);
            const int noteFd = ::open(note, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (noteFd >= 0) {
                Writer{noteFd}.text(path);
                ::close(noteFd);
            }
        }
    }
    // The handler was installed to run once: the signal now does what it would have done.
    ::raise(signal);
}

void installHandlers() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    // backtrace() loads its unwinder on first use, which allocates: do that now, not in a crash.
    void* warm[1];
    ::backtrace(warm, 1);
    // A stack of its own, so that a stack overflow is reported too.
    const std::size_t stackSize = std::max<std::size_t>(SIGSTKSZ, 64 * 1024);
    alternateStack = static_cast<char*>(std::malloc(stackSize));
    if (alternateStack) {
        stack_t stack{};
        stack.ss_sp = alternateStack;
        stack.ss_size = stackSize;
        ::sigaltstack(&stack, nullptr);
    }
    struct sigaction action {};
    action.sa_handler = onCrash;
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        ::sigaction(signal, &action, nullptr);
    }
}

#endif

}  // namespace

QString reportFolder(const QString& profileFolder) {
    return QDir(profileFolder).filePath(QStringLiteral("crash-reports"));
}

void install(const QString& folder) {
    QDir().mkpath(folder);
    pruneOld(folder);
    const QString absolute = QFileInfo(folder).absoluteFilePath();
#ifdef _WIN32
    win::installCrashWriter(reinterpret_cast<const char16_t*>(absolute.utf16()));
#else
    const QByteArray encoded = absolute.toUtf8();
    if (static_cast<std::size_t>(encoded.size()) >= sizeof(reportFolderPath)) {
        return;  // too long to be written safely: no reports rather than truncated paths
    }
    std::memcpy(reportFolderPath, encoded.constData(), static_cast<std::size_t>(encoded.size()));
    reportFolderPath[encoded.size()] = '\0';
    installHandlers();
#endif
}

QString takeLastReport(const QString& folder) {
    QFile note(QDir(folder).filePath(QString::fromLatin1(kLastCrashNote)));
    if (!note.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Written by the crash handler in UTF-8 (on Windows too).
    const QString path = QString::fromUtf8(note.read(8192).trimmed());
    note.close();
    note.remove();
    // Only a report of this folder counts; a note pointing elsewhere is ignored.
    const QFileInfo report(path);
    if (!report.isFile() || report.absoluteDir() != QDir(folder)) {
        return {};
    }
    return report.absoluteFilePath();
}

}  // namespace tovio::crash
