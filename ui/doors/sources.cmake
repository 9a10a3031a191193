target_sources(kvui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AntiBackForms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AntiBackForms.h
  ${CMAKE_CURRENT_LIST_DIR}/CardUserForms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardUserForms.h
  ${CMAKE_CURRENT_LIST_DIR}/CheckRowsModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CheckRowsModel.h
  ${CMAKE_CURRENT_LIST_DIR}/DoorWidgets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DoorWidgets.h
  ${CMAKE_CURRENT_LIST_DIR}/DoorsArea.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DoorsArea.h
  ${CMAKE_CURRENT_LIST_DIR}/PasswordForms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PasswordForms.h
  ${CMAKE_CURRENT_LIST_DIR}/PeripheralControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PeripheralControl.h
  ${CMAKE_CURRENT_LIST_DIR}/WarnSetForms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WarnSetForms.h
)
