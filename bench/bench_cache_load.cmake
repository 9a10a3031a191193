add_executable(bench_cache_load ${CMAKE_CURRENT_LIST_DIR}/bench_cache_load.cpp)
target_link_libraries(bench_cache_load PRIVATE kvcore Qt6::Sql)
