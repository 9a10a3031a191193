target_sources(kvui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/WidgetPrompt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WidgetPrompt.h
  ${CMAKE_CURRENT_LIST_DIR}/SingleInstance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SingleInstance.h
  ${CMAKE_CURRENT_LIST_DIR}/InputWarning.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InputWarning.h
  ${CMAKE_CURRENT_LIST_DIR}/PathTree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PathTree.h
  ${CMAKE_CURRENT_LIST_DIR}/TextTableModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextTableModel.h
)
