target_sources(kvui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BuildAttentReportForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BuildAttentReportForm.h
  ${CMAKE_CURRENT_LIST_DIR}/BuildAttentReportForm.ui
)
