include(GoogleTest)

# kelbo_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI | WINDOW])
# One GoogleTest program, its cases registered with CTest one by one. GUI tests bring
# their own main (tests/common/gui_main.cpp) that creates the application headless.
# WINDOW tests are GUI tests that run each case in real windows: a screen and window
# manager of their own (tests/common/xsession.sh), for what only a desktop shows.
function(kelbo_add_test name)
  cmake_parse_arguments(ARG "GUI;WINDOW" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_WINDOW)
    set(ARG_GUI ON)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest)
  if(ARG_GUI)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/gui_main.cpp)
    target_link_libraries(${name} PRIVATE Qt6::Widgets Qt6::Test)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(ARG_WINDOW)
    # Discovery runs the program through this too; the script lists cases without a screen.
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/common/xsession.sh)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

# kelbo_add_unprivileged_test(<name> <test program> <gtest filter> [GUI] [TIMEOUT <seconds>])
# Root writes and reads anything, so the cases that need a refusal skip when the tests run
# as root (as in CI): this runs them once more as an unprivileged user (setpriv), where
# they can fail. Without setpriv nothing is added.
function(kelbo_add_unprivileged_test name program filter)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "" ${ARGN})
  find_program(KELBO_SETPRIV setpriv)
  if(NOT KELBO_SETPRIV)
    return()
  endif()
  add_test(NAME ${name}
    COMMAND ${PROJECT_SOURCE_DIR}/tests/common/unprivileged.sh $<TARGET_FILE:${program}> --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  if(ARG_GUI)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  endif()
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()
