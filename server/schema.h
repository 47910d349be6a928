#pragma once

#include "db.h"

namespace tovio::server {

// Creates the tables and indexes of a new database; harmless on an existing one.
void createSchema(Db& db);

// The people search index (part of createSchema); fills it when it is new.
void createPeopleSearch(Db& db);

}  // namespace tovio::server
