#include "cli.h"

int main(int argc, char** argv) {
    return tovio::server::runCli(argc, argv);
}
