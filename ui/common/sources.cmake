target_sources(kvui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/WidgetPrompt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WidgetPrompt.h
  ${CMAKE_CURRENT_LIST_DIR}/SingleInstance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SingleInstance.h
  ${CMAKE_CURRENT_LIST_DIR}/FormHelpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FormHelpers.h
  ${CMAKE_CURRENT_LIST_DIR}/PathTree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PathTree.h
  ${CMAKE_CURRENT_LIST_DIR}/BllPathSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BllPathSource.h
  ${CMAKE_CURRENT_LIST_DIR}/PathNameDialog.ui
  ${CMAKE_CURRENT_LIST_DIR}/PathTreeManager.ui
  ${CMAKE_CURRENT_LIST_DIR}/ComboItems.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ComboItems.h
  ${CMAKE_CURRENT_LIST_DIR}/TextTableModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextTableModel.h
  ${CMAKE_CURRENT_LIST_DIR}/XlsWorkbook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XlsWorkbook.h
  ${CMAKE_CURRENT_LIST_DIR}/ListExcel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListExcel.h
  ${CMAKE_CURRENT_LIST_DIR}/ListPrint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListPrint.h
  ${CMAKE_CURRENT_LIST_DIR}/WaitCursor.h
  ${CMAKE_CURRENT_LIST_DIR}/PickLists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PickLists.h
  ${CMAKE_CURRENT_LIST_DIR}/UserPicker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserPicker.h
  ${CMAKE_CURRENT_LIST_DIR}/EditionTexts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditionTexts.h
)
# Workbooks: libgsf writes the compound file, FreeXL reads .xls files.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KV_GSF REQUIRED IMPORTED_TARGET libgsf-1)
find_library(KV_FREEXL_LIB freexl REQUIRED)
target_link_libraries(kvui PRIVATE PkgConfig::KV_GSF ${KV_FREEXL_LIB})
