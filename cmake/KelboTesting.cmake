include(GoogleTest)

# Tests and their builders keep line tables only (-g1): enough for the file and line of
# every frame in a failure's backtrace or a sanitizer's report, at a fraction of the
# compile and link time of full debug information. OFF gives them the build's own.
option(KELBO_TESTS_LINE_TABLES_ONLY "Build the tests with line tables only (-g1)" ON)

# kelbo_test_debug_info(<target>...)
function(kelbo_test_debug_info)
  if(KELBO_TESTS_LINE_TABLES_ONLY AND NOT MSVC)
    foreach(target IN LISTS ARGN)
      if(TARGET ${target})
        target_compile_options(${target} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
      endif()
    endforeach()
  endif()
endfunction()

# The tests' precompiled headers: GoogleTest alone for the kit's tests, with Qt's core for
# tests of modules without windows, with Qt Widgets for the GUI tests.
kelbo_precompiled_carrier(kelbo_pch_tests LIBS GTest::gtest HEADERS <gtest/gtest.h> ${KELBO_STD_HEADERS})
if(NOT KELBO_KIT_ONLY)
  kelbo_precompiled_carrier(kelbo_pch_tests_qt LIBS GTest::gtest Qt6::Core
    HEADERS <gtest/gtest.h> ${KELBO_STD_HEADERS} ${KELBO_QT_CORE_HEADERS})
  kelbo_precompiled_carrier(kelbo_pch_tests_widgets LIBS GTest::gtest Qt6::Widgets
    HEADERS <gtest/gtest.h> ${KELBO_STD_HEADERS} ${KELBO_QT_WIDGETS_HEADERS})
endif()
kelbo_test_debug_info(kelbo_pch_tests kelbo_pch_tests_qt kelbo_pch_tests_widgets)

# kelbo_links_qt(<variable> <target>...): whether the targets take Qt's compile flags,
# through what they link publicly.
function(kelbo_links_qt variable)
  set(pending ${ARGN})
  set(seen)
  while(pending)
    list(POP_FRONT pending library)
    if(library IN_LIST seen OR NOT TARGET ${library})
      continue()
    endif()
    list(APPEND seen ${library})
    if(library MATCHES "^Qt6::")
      set(${variable} ON PARENT_SCOPE)
      return()
    endif()
    get_target_property(imported ${library} IMPORTED)
    get_target_property(linked ${library} INTERFACE_LINK_LIBRARIES)
    if(NOT imported AND linked)
      list(APPEND pending ${linked})
    endif()
  endwhile()
  set(${variable} OFF PARENT_SCOPE)
endfunction()

# kelbo_test_precompiled_headers(<target> [GUI]): the carrier whose flags the test's are;
# a test without Qt needs none of its code generators either.
function(kelbo_test_precompiled_headers target)
  cmake_parse_arguments(ARG "GUI" "" "" ${ARGN})
  get_target_property(libraries ${target} LINK_LIBRARIES)
  kelbo_links_qt(qt ${libraries})
  if(ARG_GUI)
    kelbo_precompiled_headers(kelbo_pch_tests_widgets ${target})
  elseif(qt)
    kelbo_precompiled_headers(kelbo_pch_tests_qt ${target})
  else()
    kelbo_precompiled_headers(kelbo_pch_tests ${target})
    kelbo_without_qt_tools(${target})
  endif()
endfunction()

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
  kelbo_test_debug_info(${name})
  if(ARG_GUI)
    kelbo_test_precompiled_headers(${name} GUI)
  else()
    kelbo_test_precompiled_headers(${name})
  endif()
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
