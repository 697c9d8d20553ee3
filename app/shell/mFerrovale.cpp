#include "shell/mFerrovale.h"

#include <QApplication>

#include <cstdio>

namespace quorin::mFerrovale {

int Main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ferrovale"));
    std::fprintf(stderr, "Ferrovale: the main window is not built yet.\n");
    return 0;
}

} // namespace quorin::mFerrovale
