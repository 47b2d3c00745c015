# add_tool_program(CORE <core> [LIBS <libs...>])
# The program of the calling folder, named like the folder: every .cpp of
# the folder but main.cpp goes into the static library CORE (linked with
# LIBS), so that tests and benchmarks can call each step; the program is
# main.cpp on top of it.
function(add_tool_program)
  cmake_parse_arguments(P "" "CORE" "LIBS" ${ARGN})
  get_filename_component(tool ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  add_library(${P_CORE} STATIC ${sources})
  target_include_directories(${P_CORE} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${P_CORE} PUBLIC ${P_LIBS})
  add_executable(${tool} ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  target_link_libraries(${tool} PRIVATE ${P_CORE})
endfunction()
