/*
 * Installs an unhandled-exception filter that writes a plain-text crash report into a folder
 * chosen in advance. installCrashWriter copies the folder into a static buffer and registers
 * onCrash. On a crash, onCrash writes the exception code and address, then up to 62 stack frames,
 * each as a module path plus offset. It writes a "last-crash" note with the report's path last.
 * The filter formats into fixed-size buffers and always returns EXCEPTION_CONTINUE_SEARCH.
 */
#include "platform/win/crash_writer.h"

#include <windows.h>

#include <cwchar>

namespace tovio::win {

namespace {

// Ready before a crash; the filter only formats and writes.
wchar_t folderPath[MAX_PATH * 2];

// Fills digits from the end: for 0x1234 it writes 4, 3, 2, 1 and appends "0x1234". Twenty chars
// hold the 16 digits of a 64-bit value and the terminator. The caller's buffer must have room.
void appendHex(char* out, unsigned long long value) {
    char digits[20];
    int at = sizeof(digits) - 1;
    digits[at] = '\0';
    do {
        digits[--at] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0 && at > 0);
    lstrcatA(out, "0x");
    lstrcatA(out, digits + at);
}

void writeText(HANDLE file, const char* text) {
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(lstrlenA(text)), &written, nullptr);
}

void writeWide(HANDLE file, const wchar_t* text) {
    char utf8[MAX_PATH * 8];
    // When the UTF-8 text does not fit the buffer, the conversion returns 0 and nothing is
    // written.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof(utf8), nullptr, nullptr);
    if (n > 0) {
        writeText(file, utf8);
    }
}

// "C:\...\module.dll+0x1234" for an address, or the bare address.
void writeFrame(HANDLE file, const void* address) {
    // The module path is written straight to the file, so this line holds only the offset or
    // address and the line end.
    char line[64] = "";
    HMODULE module = nullptr;
    wchar_t name[MAX_PATH];
    // The module handle is the module's base address, so the check keeps the subtraction from
    // going negative. An address 0x1234 past the base prints "  <module path>+0x1234".
    if (GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module) &&
        reinterpret_cast<ULONG_PTR>(address) >= reinterpret_cast<ULONG_PTR>(module) &&
        GetModuleFileNameW(module, name, MAX_PATH) > 0) {
        writeText(file, "  ");
        writeWide(file, name);
        lstrcatA(line, "+");
        appendHex(line, reinterpret_cast<ULONG_PTR>(address) - reinterpret_cast<ULONG_PTR>(module));
    } else {
        lstrcatA(line, "  ");
        appendHex(line, reinterpret_cast<ULONG_PTR>(address));
    }
    lstrcatA(line, "\r\n");
    writeText(file, line);
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* info) {
    // The name joins the tick count and the process id, as in crash-123456-4321.txt; CREATE_ALWAYS
    // replaces a file of that name.
    wchar_t path[MAX_PATH * 2 + 64];
    swprintf(path, sizeof(path) / sizeof(path[0]), L"%ls\\crash-%llu-%lu.txt", folderPath,
             static_cast<unsigned long long>(GetTickCount64()), GetCurrentProcessId());
    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // When the report cannot be created, no note is written either, so the note never points
        // to a missing report.
        return EXCEPTION_CONTINUE_SEARCH;
    }
    char line[128] = "Tovio crashed: exception ";
    appendHex(line, info->ExceptionRecord->ExceptionCode);
    lstrcatA(line, " at\r\n");
    writeText(file, line);
    writeFrame(file, info->ExceptionRecord->ExceptionAddress);
    writeText(file, "\r\nStack:\r\n");
    void* frames[62];
    // Capture starts at this function, so the first frames are the filter and the system's
    // dispatch code.
    const USHORT count = CaptureStackBackTrace(0, 62, frames, nullptr);
    for (USHORT i = 0; i < count; ++i) {
        writeFrame(file, frames[i]);
    }
    CloseHandle(file);

    // The note for the next start, written last: it names a complete report.
    wchar_t notePath[MAX_PATH * 2 + 16];
    swprintf(notePath, sizeof(notePath) / sizeof(notePath[0]), L"%ls\\last-crash", folderPath);
    HANDLE note = CreateFileW(notePath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (note != INVALID_HANDLE_VALUE) {
        writeWide(note, path);
        CloseHandle(note);
    }
    // Any other handler, or the system's default handling, still runs after the report.
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void installCrashWriter(const char16_t* folder) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    const auto* wide = reinterpret_cast<const wchar_t*>(folder);
    // A folder whose length reaches the buffer's size installs nothing.
    if (std::wcslen(wide) >= sizeof(folderPath) / sizeof(folderPath[0])) {
        return;  // too long to be written safely: no reports rather than truncated paths
    }
    // The folder is copied before the filter is registered, so a crash never sees an unset folder.
    lstrcpyW(folderPath, wide);
    SetUnhandledExceptionFilter(onCrash);
}

}  // namespace tovio::win
