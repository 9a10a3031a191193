target_sources(kvcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LedDefine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedDefine.h
  ${CMAKE_CURRENT_LIST_DIR}/LedPacket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedPacket.h
  ${CMAKE_CURRENT_LIST_DIR}/LedShowThread2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedShowThread2.h
)
