#pragma once
#include <QString>

// Opens (creating when missing) an SQLite file with the swipe record table
// under the given connection name.
void OpenSwipeDatabase(const QString& connection, const QString& file);
int CountRows(const QString& connection, const QString& sql);
