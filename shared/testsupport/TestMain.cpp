// Test entry point: a Qt application object exists before any case runs, so cases may
// use event loops, timers, sockets and processes.
#include <gtest/gtest.h>

#ifdef QUORIN_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The programs and the self-restoring stub are found in the build's bin folder.
    if (qEnvironmentVariableIsEmpty("QUORIN_INSTALL_DIR"))
        qputenv("QUORIN_INSTALL_DIR", QUORIN_TEST_INSTALL_DIR);
    TestApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
