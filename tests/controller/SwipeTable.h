#pragma once
#include <QString>
#include <memory>

#include "db/KVSQL.h"

// A new embedded database at file, and the gateway over it.
std::unique_ptr<TKVSQL> NewTestDatabase(const QString& file);
std::unique_ptr<TKVSQL> OpenTestDatabase(const QString& file);
