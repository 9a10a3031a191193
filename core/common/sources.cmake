target_sources(kvcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AppPath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Gbk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Utf16Text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Utf16Text.h
  ${CMAKE_CURRENT_LIST_DIR}/IniFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LocalTimeZone.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgramKind.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Prompt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PubUtils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QtTranslation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Secrets.cpp
)
