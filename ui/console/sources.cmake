target_sources(kvui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ConsoleBusy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConsoleBusy.h
  ${CMAKE_CURRENT_LIST_DIR}/ConsoleCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConsoleCommands.h
  ${CMAKE_CURRENT_LIST_DIR}/ConsoleCollect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConsoleLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConsoleLog.h
  ${CMAKE_CURRENT_LIST_DIR}/ConsolePage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConsolePage.h
  ${CMAKE_CURRENT_LIST_DIR}/PhotoShowForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PhotoShowForm.h
  ${CMAKE_CURRENT_LIST_DIR}/UploadSettingForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UploadSettingForm.h
  ${CMAKE_CURRENT_LIST_DIR}/UploadSettingForm.ui
  ${CMAKE_CURRENT_LIST_DIR}/WindowSystemInput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowSystemInput.h
)
