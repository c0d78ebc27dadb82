// Z_Database.h - the database binding: for now only the three process-wide
// connection variables.
//
// PLACEHOLDER: the unit's objects (TDBZorbel, TDBZorbelList) come with the
// database binding, which replaces this file and keeps these three names
// and types. A model's base unit sets them in its initialization; the
// Explorer offers data windows only while Z_DBConnection is not empty.
//
// Constant-initialized (empty); GUI thread only.
#pragma once

#include <QString>

// The database connection of the loaded model (alias or connection string).
extern QString Z_DBConnection;
// The user name and password for the connection (never logged or shown).
extern QString Z_DBUsername;
extern QString Z_DBPassword;
