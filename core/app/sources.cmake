target_sources(kvcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ApplicationCore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommonStr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResIni.cpp
)

# The description texts live beside the programs.
foreach(res_file Res.ini ResEn.ini)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/texts/${res_file} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${res_file} COPYONLY)
endforeach()
