# Reader sources, the self-restoring stub and tests: target_sources(qorZip PRIVATE ...) and quorin_add_test(...).
target_sources(qorZip PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ZipCrypto.h ${CMAKE_CURRENT_LIST_DIR}/ZipCrypto.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WinZipAes.h ${CMAKE_CURRENT_LIST_DIR}/WinZipAes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipEntryInfo.h ${CMAKE_CURRENT_LIST_DIR}/ZipReaderEvents.h
  ${CMAKE_CURRENT_LIST_DIR}/ZipEntryName.h ${CMAKE_CURRENT_LIST_DIR}/ZipEntryName.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipPartSet.h ${CMAKE_CURRENT_LIST_DIR}/ZipPartSet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipDecompressor.h ${CMAKE_CURRENT_LIST_DIR}/ZipDecompressor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipRestoredFile.h ${CMAKE_CURRENT_LIST_DIR}/ZipRestoredFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipReader.h ${CMAKE_CURRENT_LIST_DIR}/ZipReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipExtraction.h ${CMAKE_CURRENT_LIST_DIR}/ZipExtraction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SfxTexts.h ${CMAKE_CURRENT_LIST_DIR}/SfxTexts.cpp
)

# The self-restoring stub "qorsfx32.bin", installed beside the programs. Its parts sit in a
# library of their own so that the tests can drive its windows.
add_library(qorSfxParts STATIC
  ${CMAKE_CURRENT_LIST_DIR}/sfx/SfxPrompts.h
  ${CMAKE_CURRENT_LIST_DIR}/sfx/SfxRestorer.h ${CMAKE_CURRENT_LIST_DIR}/sfx/SfxRestorer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sfx/SfxFolderDialog.h ${CMAKE_CURRENT_LIST_DIR}/sfx/SfxFolderDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sfx/SfxPasswordDialog.h ${CMAKE_CURRENT_LIST_DIR}/sfx/SfxPasswordDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sfx/SfxProgressDialog.h ${CMAKE_CURRENT_LIST_DIR}/sfx/SfxProgressDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sfx/SfxWindowPrompts.h ${CMAKE_CURRENT_LIST_DIR}/sfx/SfxWindowPrompts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sfx/SfxConsolePrompts.h ${CMAKE_CURRENT_LIST_DIR}/sfx/SfxConsolePrompts.cpp
)
target_link_libraries(qorSfxParts PUBLIC qorZip Qt6::Widgets)

add_executable(qorsfx32 ${CMAKE_CURRENT_LIST_DIR}/sfx/SfxMain.cpp)
target_link_libraries(qorsfx32 PRIVATE qorSfxParts)
set_target_properties(qorsfx32 PROPERTIES OUTPUT_NAME "qorsfx32.bin" SUFFIX "")
# The stub travels in front of every self-restoring archive: no symbols outside debug builds.
target_link_options(qorsfx32 PRIVATE $<$<NOT:$<CONFIG:Debug>>:-s>)

quorin_add_test(zip_reader_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/CryptoKnownAnswerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ZipReaderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ZipExtractionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ZipTestTools.h ${CMAKE_CURRENT_LIST_DIR}/tests/ZipTestTools.cpp
  LIBS qorZip ZLIB::ZLIB
  LABELS zip)

quorin_add_test(zip_sfx_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/SfxStubTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ZipTestTools.h ${CMAKE_CURRENT_LIST_DIR}/tests/ZipTestTools.cpp
  LIBS qorSfxParts qorCore
  LABELS zip)
add_dependencies(zip_sfx_tests qorsfx32)

# Round trips through the module's own writer.
quorin_add_test(zip_roundtrip_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/WriterReaderRoundTripTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ZipTestTools.h ${CMAKE_CURRENT_LIST_DIR}/tests/ZipTestTools.cpp
  LIBS qorZip qorCore
  LABELS zip)
add_dependencies(zip_roundtrip_tests qorsfx32)
