target_sources(kvcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BigScreenSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BigScreenSettings.h
  ${CMAKE_CURRENT_LIST_DIR}/KQDefine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedInOut.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PubData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RunValues.cpp
)
