target_sources(kvcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Records.h
  ${CMAKE_CURRENT_LIST_DIR}/Schema.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Schema.h
  ${CMAKE_CURRENT_LIST_DIR}/SqlText.h
  ${CMAKE_CURRENT_LIST_DIR}/KVSQL.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVSQL.h
  ${CMAKE_CURRENT_LIST_DIR}/KVSQLColumns.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NewDatabase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NewDatabase.h
  ${CMAKE_CURRENT_LIST_DIR}/FileBackup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileBackup.h
  ${CMAKE_CURRENT_LIST_DIR}/SqlServerAdmin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SqlServerAdmin.h
)
# The embedded database's online backup.
find_package(SQLite3 REQUIRED)
target_link_libraries(kvcore PRIVATE SQLite::SQLite3)

# The ready-made empty database and the SQL Server schema scripts, beside the
# programs. The database is made in a staging folder and copied into bin only
# when bin has none, so a rebuild never replaces a database in use.
set(KV_ADMIN_PASSWORD "admin" CACHE STRING "Initial password of operator admin in a new database")
add_executable(kvdbgen ${CMAKE_CURRENT_LIST_DIR}/gen/kvdbgen.cpp)
target_link_libraries(kvdbgen PRIVATE kvcore)
set_target_properties(kvdbgen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools-bin)
set(KV_DB_STAGE ${CMAKE_BINARY_DIR}/dbfiles/Vendril5400.mdb)
add_custom_command(OUTPUT ${KV_DB_STAGE} ${CMAKE_BINARY_DIR}/bin/T1.Dat ${CMAKE_BINARY_DIR}/bin/T2.Dat
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin ${CMAKE_BINARY_DIR}/dbfiles
  COMMAND kvdbgen ${CMAKE_BINARY_DIR}/bin ${KV_DB_STAGE} ${KV_ADMIN_PASSWORD}
  DEPENDS kvdbgen
  COMMENT "Generating Vendril5400.mdb, T1.Dat and T2.Dat"
  VERBATIM)
add_custom_target(kvdbfiles ALL
  COMMAND ${CMAKE_COMMAND} -DSRC=${KV_DB_STAGE} -DDST=${CMAKE_BINARY_DIR}/bin/Vendril5400.mdb
          -P ${CMAKE_CURRENT_LIST_DIR}/gen/CopyIfMissing.cmake
  DEPENDS ${KV_DB_STAGE} ${CMAKE_BINARY_DIR}/bin/T1.Dat ${CMAKE_BINARY_DIR}/bin/T2.Dat
  VERBATIM)
