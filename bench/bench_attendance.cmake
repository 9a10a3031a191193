add_executable(bench_attendance ${CMAKE_CURRENT_LIST_DIR}/bench_attendance.cpp)
target_link_libraries(bench_attendance PRIVATE kvcore Qt6::Sql)
