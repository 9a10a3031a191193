target_sources(kvui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RecordsArea.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RecordsArea.h
  ${CMAKE_CURRENT_LIST_DIR}/SwipeRecordFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SwipeRecordFilter.h
  ${CMAKE_CURRENT_LIST_DIR}/SwipeRecordModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SwipeRecordModel.h
  ${CMAKE_CURRENT_LIST_DIR}/SwipeRecordPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SwipeRecordPage.h
  ${CMAKE_CURRENT_LIST_DIR}/SwipeRecordPage.ui
  ${CMAKE_CURRENT_LIST_DIR}/SwipeRecordOtherInqForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SwipeRecordOtherInqForm.h
  ${CMAKE_CURRENT_LIST_DIR}/SwipeRecordOtherInqForm.ui
)
