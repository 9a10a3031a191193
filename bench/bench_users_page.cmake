add_executable(bench_users_page ${CMAKE_CURRENT_LIST_DIR}/bench_users_page.cpp)
target_link_libraries(bench_users_page PRIVATE kvui Qt6::Sql)
