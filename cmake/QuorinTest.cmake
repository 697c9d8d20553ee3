# quorin_add_test(<name> [GUI] SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# Builds one GoogleTest executable and registers its cases with CTest. The test main
# creates a QCoreApplication (a QApplication with GUI) before the cases run. Every case
# runs with the offscreen Qt platform and the build's bin folder as the install folder.
function(quorin_add_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    set(test_main quorin_testmain_gui)
  else()
    set(test_main quorin_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quorin_testsupport ${test_main} GTest::gtest GTest::gmock Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUORIN_INSTALL_DIR=${CMAKE_BINARY_DIR}/bin"
      LABELS "${ARG_LABELS}"
      TIMEOUT 600)
endfunction()
