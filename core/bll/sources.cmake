target_sources(kvcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AttendenceConfig.h
  ${CMAKE_CURRENT_LIST_DIR}/KVBLL.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVBLL.h
  ${CMAKE_CURRENT_LIST_DIR}/KVBLLControllers.cpp
)
