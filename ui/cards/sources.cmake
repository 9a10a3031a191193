target_sources(kvui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AutoAddConsumerForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AutoAddConsumerForm.h
  ${CMAKE_CURRENT_LIST_DIR}/AutoAddConsumerForm.ui
  ${CMAKE_CURRENT_LIST_DIR}/CardLostForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardLostForm.h
  ${CMAKE_CURRENT_LIST_DIR}/CardLostForm.ui
  ${CMAKE_CURRENT_LIST_DIR}/CardsArea.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardsArea.h
)
