// The snapshot helper, installed as "qorvscxp" and "qorvscadv": read-only btrfs snapshots of
// the volumes it is given, kept for as long as the shadow-copy client runs.
#include "shadowclient/BtrfsSnapshotter.h"
#include "shadowclient/cShadowHelper.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The name it was started under: qorvscxp or qorvscadv.
    const QString name = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    QString error;
    const auto options = quorin::shadow::cShadowHelper::parse(app.arguments().mid(1), error);
    if (!options) {
        std::fprintf(stderr,
                     "%s: %s\nusage: %s -script=<script> -runprog=<program> [-maxlife=<seconds>] "
                     "<volume>...\n",
                     qPrintable(name), qPrintable(error), qPrintable(name));
        return static_cast<int>(quorin::shadow::cShadowHelper::Exit::BadCommandLine);
    }
    quorin::shadow::BtrfsSnapshotter snapshotter;
    quorin::shadow::cShadowHelper helper(*options, snapshotter, name);
    return static_cast<int>(helper.run());
}
