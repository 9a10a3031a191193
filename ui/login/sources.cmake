target_sources(kvui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LoginDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoginDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/LoginDialog.ui
)
