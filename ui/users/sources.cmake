target_sources(kvui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BatchConsumerModify.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BatchConsumerModify.h
  ${CMAKE_CURRENT_LIST_DIR}/CardFuzzyForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardFuzzyForm.h
  ${CMAKE_CURRENT_LIST_DIR}/CardText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardText.h
  ${CMAKE_CURRENT_LIST_DIR}/ConsumerModifyForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConsumerModifyForm.h
  ${CMAKE_CURRENT_LIST_DIR}/DepartmentsPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DepartmentsPage.h
  ${CMAKE_CURRENT_LIST_DIR}/UserFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserFilter.h
  ${CMAKE_CURRENT_LIST_DIR}/UsersArea.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UsersArea.h
  ${CMAKE_CURRENT_LIST_DIR}/UsersPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UsersPage.h
)
