#pragma once

namespace tovio::server {

// The program's command line:
//   tovio-server --data DIR --listen HOST:PORT [options]   serve
//   tovio-server user add NAME --data DIR [--mfa]           add a user (password on stdin)
int runCli(int argc, char** argv);

}  // namespace tovio::server
