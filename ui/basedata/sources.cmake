target_sources(kvui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AddTaskForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AddTaskForm.h
  ${CMAKE_CURRENT_LIST_DIR}/ControllerSet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControllerSet.h
  ${CMAKE_CURRENT_LIST_DIR}/ControllersPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControllersPage.h
  ${CMAKE_CURRENT_LIST_DIR}/ControllerTaskManagerForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControllerTaskManagerForm.h
  ${CMAKE_CURRENT_LIST_DIR}/SearchControllerForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SearchControllerForm.h
  ${CMAKE_CURRENT_LIST_DIR}/TaskInputs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TaskInputs.h
  ${CMAKE_CURRENT_LIST_DIR}/ZoneForms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZoneForms.h
)
