#pragma once
#include <QString>

// Creates a new embedded database file with every table, index and first
// row. Refuses to replace an existing file. adminPasswordHash is the stored
// form of operator 1's password.
bool CreateEmbeddedDatabase(const QString& file, const QString& adminPasswordHash, QString* error = nullptr);
