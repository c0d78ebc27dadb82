// Z_Database.cpp - the connection variables (placeholder of the database
// binding; see the header).
#include "Z_Database.h"

QString Z_DBConnection;
QString Z_DBUsername;
QString Z_DBPassword;
