target_sources(kvcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AttendanceReportRun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AttendanceReportRun.h
)
