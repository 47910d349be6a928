// A windowed (GUI-subsystem) program that sets up its console the way tovio_desktop does and
// then writes through every standard stream object; scripts/test-windows reads what arrives.
#include <windows.h>

#include <cstdio>
#include <iostream>

#include "platform/win/console_setup.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const auto setup = tovio::win::setUpConsole(tovio::win::systemWinApi());
    const char* name = setup == tovio::win::ConsoleSetup::attached  ? "attached"
                       : setup == tovio::win::ConsoleSetup::created ? "created"
                                                                    : "none";
    std::printf("console: %s\n", name);
    std::printf("output through printf\n");
    std::fflush(stdout);
    std::cout << "output through std::cout" << std::endl;
    std::fprintf(stderr, "error through fprintf\n");
    std::cerr << "error through std::cerr" << std::endl;
    return 0;
}
