# The helpers every test folder shares (tests/common), linked into every
# test program and support library.
add_subdirectory(${CMAKE_SOURCE_DIR}/tests/common ${CMAKE_BINARY_DIR}/tests/common)

# add_test_dir(LIBS <libs...>)
# Every *_test.cpp of the calling folder becomes one GoogleTest executable,
# linked with LIBS, with testcommon and with the folder's support/*.cpp
# (shared fixtures and builders). Tests find the built tools through
# TOOL_BIN_DIR and their data through TEST_SOURCE_DIR.
function(add_test_dir)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  get_filename_component(group ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  set(support_lib "")
  if(support)
    set(support_lib ${group}_testsupport)
    add_library(${support_lib} STATIC ${support})
    target_include_directories(${support_lib} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
    target_link_libraries(${support_lib} PUBLIC ${T_LIBS} testcommon GTest::gtest)
    target_compile_definitions(${support_lib} PUBLIC
      TOOL_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
      TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
      PROJECT_ROOT_DIR="${CMAKE_SOURCE_DIR}")
  endif()
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    set(exe ${group}_${name})
    add_executable(${exe} ${src})
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${exe} PRIVATE ${support_lib} ${T_LIBS} testcommon GTest::gtest_main GTest::gmock Threads::Threads)
    if(NOT support_lib)
      # With a support library the definitions come through it.
      target_compile_definitions(${exe} PRIVATE
        TOOL_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
        TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
        PROJECT_ROOT_DIR="${CMAKE_SOURCE_DIR}")
    endif()
    gtest_discover_tests(${exe} TEST_PREFIX "${group}." DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  endforeach()
endfunction()

# add_bench_dir(LIBS <libs...>)
# Every *_bench.cpp of the calling folder becomes one program in
# build/bench; they are built with the project but never run by the tests.
function(add_bench_dir)
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  get_filename_component(group ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp)
  foreach(src IN LISTS benches)
    get_filename_component(name ${src} NAME_WE)
    set(exe ${group}_${name})
    add_executable(${exe} ${src})
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    target_link_libraries(${exe} PRIVATE ${B_LIBS} Threads::Threads)
    if(TARGET benchmark::benchmark)
      target_link_libraries(${exe} PRIVATE benchmark::benchmark)
    endif()
    target_compile_definitions(${exe} PRIVATE TOOL_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  endforeach()
endfunction()
