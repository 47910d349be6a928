// The Windows program: console and COM first, then the app with the command line as UTF-8.
#include <objbase.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/main.h"
#include "platform/win/command_line.h"
#include "platform/win/console_setup.h"
#include "win_window_host.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    auto& api = tovio::win::systemWinApi();
    tovio::win::setUpConsole(api);
    // The result is kept so that CoUninitialize runs only when this call succeeded.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    std::vector<std::string> arguments = tovio::win::appArguments(api);
    // Puts the program path first, so argv[0] is the program as in a usual argv.
    arguments.insert(arguments.begin(), tovio::win::programPath(api, "tovio_desktop.exe"));
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    // argv ends in a null pointer, and its strings stay owned by arguments, which outlives runApp.
    argv.push_back(nullptr);

    int code = 0;
    {
        tovio::WinWindowHost host(api);
        code = tovio::runApp(static_cast<int>(arguments.size()), argv.data(), &host);
    }
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return code;
}
