# quorin_add_test(<name> [GUI] SOURCES <files...> LIBS <targets...> [LABELS <label>])
# Builds one GoogleTest executable and registers its cases with CTest. The test main
# creates a QCoreApplication (a QApplication with GUI) before the cases run, selects the
# offscreen Qt platform and points QUORIN_INSTALL_DIR at the build's bin folder.
function(quorin_add_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    set(test_main qorTestMainGui)
  else()
    set(test_main qorTestMain)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} qorTestSupport ${test_main} GTest::gtest GTest::gmock Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(test_props TIMEOUT 600)
  if(ARG_LABELS)
    # gtest_discover_tests cannot pass a list through PROPERTIES: one label per test binary.
    list(GET ARG_LABELS 0 first_label)
    list(APPEND test_props LABELS ${first_label})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${test_props})
endfunction()
