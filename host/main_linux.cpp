/*
 * Starts the Linux program by passing the command line unchanged to runApp.
 */
#include "app/main.h"

int main(int argc, char** argv) {
    return tovio::runApp(argc, argv);
}
