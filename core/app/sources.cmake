target_sources(kvcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ApplicationCore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommonStr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResIni.cpp
)
