add_executable(bench_collect ${CMAKE_CURRENT_LIST_DIR}/bench_collect.cpp)
target_link_libraries(bench_collect PRIVATE kvui kvsimlib kvcore Qt6::Sql)
