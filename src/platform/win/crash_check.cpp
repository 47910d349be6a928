// Self-check of the crash writer under Wine: `crash FOLDER` installs it and crashes;
// `report FOLDER` then checks the report and the note it left. scripts/test-windows runs both.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win/crash_writer.h"

namespace {

// Reads the whole file in binary mode; a missing file gives an empty string, which the checks
// below count as a failure.
std::string readAll(const std::string& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) {
            text.append(buffer, n);
        }
        std::fclose(file);
    }
    return text;
}

// Kept out of line so the write through a null pointer faults inside a function of this program's
// own module.
[[gnu::noinline]] void crashHere(volatile int* nowhere) {
    *nowhere = 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tovio_crash_check crash|report FOLDER\n");
        return 2;
    }
    const std::string folder = argv[2];
    if (std::strcmp(argv[1], "crash") == 0) {
        // Each char is widened on its own, so the folder is taken as ASCII.
        std::wstring wide(folder.begin(), folder.end());
        tovio::win::installCrashWriter(std::u16string(wide.begin(), wide.end()).c_str());
        crashHere(nullptr);
        // Reached only if the write did not fault.
        return 0;
    }
    const std::string note = readAll(folder + "\\last-crash");
    const std::string report = note.empty() ? std::string() : readAll(note);
    // rfind from position 0 tests that the note's path starts with the folder and "\crash-".
    const bool named = note.rfind(folder + "\\crash-", 0) == 0;
    // Matches the lowercase hex form that appendHex writes for the exception code.
    const bool said = report.find("Tovio crashed: exception 0xc0000005") != std::string::npos;
    const bool located = report.find("tovio_crash_check.exe+0x") != std::string::npos;
    std::printf("%s the note names a report in the folder\n", named ? "ok  " : "FAIL");
    std::printf("%s the report says what happened\n", said ? "ok  " : "FAIL");
    std::printf("%s the report places the crash in the program\n", located ? "ok  " : "FAIL");
    // Exits with 0 only when all three checks pass.
    return named && said && located ? 0 : 1;
}
