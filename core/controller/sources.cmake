target_sources(kvcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ControllerProtocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVBindSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControllerTexts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControllerTexts.h
  ${CMAKE_CURRENT_LIST_DIR}/KVBindComponent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVBind6100.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SwipeCollector.cpp
)
