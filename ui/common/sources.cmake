target_sources(kvui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/WidgetPrompt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WidgetPrompt.h
  ${CMAKE_CURRENT_LIST_DIR}/SingleInstance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SingleInstance.h
)
