# Writer sources and tests: target_sources(qorZip PRIVATE ...) and quorin_add_test(...).
target_sources(qorZip PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ZipFormat.h
  ${CMAKE_CURRENT_LIST_DIR}/ZipOutputFile.h ${CMAKE_CURRENT_LIST_DIR}/ZipOutputFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipSourceFile.h ${CMAKE_CURRENT_LIST_DIR}/ZipSourceFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipSink.h ${CMAKE_CURRENT_LIST_DIR}/ZipSink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipRecords.h ${CMAKE_CURRENT_LIST_DIR}/ZipRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipPieceCoder.h ${CMAKE_CURRENT_LIST_DIR}/ZipPieceCoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipDeflateWalk.h ${CMAKE_CURRENT_LIST_DIR}/ZipDeflateWalk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipBzip2Joiner.h ${CMAKE_CURRENT_LIST_DIR}/ZipBzip2Joiner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipWriterSettings.h
  ${CMAKE_CURRENT_LIST_DIR}/ZipExclusions.h ${CMAKE_CURRENT_LIST_DIR}/ZipExclusions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipWriterEvents.h ${CMAKE_CURRENT_LIST_DIR}/ZipWriterEvents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipEntryWriter.h ${CMAKE_CURRENT_LIST_DIR}/ZipEntryWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipEventQueue.h ${CMAKE_CURRENT_LIST_DIR}/ZipEventQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipPiecePool.h ${CMAKE_CURRENT_LIST_DIR}/ZipPiecePool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipStopToken.h
  ${CMAKE_CURRENT_LIST_DIR}/ZipPlanner.h ${CMAKE_CURRENT_LIST_DIR}/ZipPlanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipPieceWork.h ${CMAKE_CURRENT_LIST_DIR}/ZipPieceWork.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipWriterEntry.h
  ${CMAKE_CURRENT_LIST_DIR}/ZipWriterThread.h ${CMAKE_CURRENT_LIST_DIR}/ZipWriterThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipWriterRun.h ${CMAKE_CURRENT_LIST_DIR}/ZipWriterRun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipWriter.h ${CMAKE_CURRENT_LIST_DIR}/ZipWriter.cpp
)

find_package(PkgConfig REQUIRED)
pkg_check_modules(QORZIP_LIBZIP REQUIRED IMPORTED_TARGET libzip)

add_library(qorZipWriterTestTools STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tests/ZipWriterTestTools.h ${CMAKE_CURRENT_LIST_DIR}/tests/ZipWriterTestTools.cpp)
target_link_libraries(qorZipWriterTestTools PUBLIC qorZip qorTestSupport PkgConfig::QORZIP_LIBZIP)

quorin_add_test(zip_writer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ZipWriterRoundTripTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ZipWriterBehaviourTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ZipDeflatePathTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ZipEventQueueTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ZipPiecePoolTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ZipWriterThreadTest.cpp
  LIBS qorZipWriterTestTools ZLIB::ZLIB OpenSSL::Crypto PkgConfig::QORZIP_LIBDEFLATE
  LABELS zip)

# Zip64 with 70,000 entries, a file over 4 GiB stored and a 5 GiB one deflated: each takes longer than the default run
# allows, so they carry the label "slow" (ctest -LE slow leaves them out). One label
# only: quorin_add_test passes its labels on as a list that the test discovery splits.
quorin_add_test(zip_writer_slow_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ZipWriterZip64Test.cpp
  LIBS qorZipWriterTestTools
  LABELS slow)
