#include <malloc.h>

#include "cli.h"

int main(int argc, char** argv) {
    // Answers are built on the connection threads, and a large one (the chats page of a user
    // with 1,000 chats is half a megabyte of JSON) would otherwise grow and hand back a heap of
    // that thread's own each time: one shared heap keeps the pages mapped and the answer 3-4
    // times quicker. The database work is serialised anyway.
    mallopt(M_ARENA_MAX, 1);
    return tovio::server::runCli(argc, argv);
}
