target_sources(kvui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ProgramBlock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgramBlock.h
  ${CMAKE_CURRENT_LIST_DIR}/Features.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Features.h
)
