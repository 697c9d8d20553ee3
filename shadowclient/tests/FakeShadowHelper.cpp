// A stand-in for the snapshot helper, started by the tests with the helper's command line.
// Its behaviour for each try comes from the environment:
//   FAKE_SHADOW_STORE  a folder for its records and its "snapshots"
//   FAKE_SHADOW_MODES  one mode per try, comma-separated (the last one repeats):
//     stay           makes an empty snapshot folder for every volume, writes the device
//                    lines, starts the client and stays until the client ends
//     stay:N         the same with device lines for the first N symbols only (N may be 0)
//     stay:skip1     the same with device lines for every volume but the first
//     stay:foreign   device lines that name folders not made for this run
//     stay:keep      writes no script at all
//     late:MS        waits MS milliseconds, then as "stay"
//     exit           ends at once, before any "ready"
//     never          never starts the client; stays until it is ended
//     readyexit      writes device lines for every volume and ends at once; a child it
//                    leaves behind starts the client only after that, so "ready" always
//                    comes from a helper that has already ended
//     copy           the real helper's run with copies of the volumes as snapshots
//     copyheld       the same, but each snapshot first writes "snapshotting" into the store
//                    and waits (up to 20 s) until the test puts a file "go" there
// Each try writes "try-<n>.txt" into the store: its arguments, its process id, whether the
// previous try's helper was still alive and whether a script was there when it started.
#include "shadowclient/tests/CopySnapshotter.h"
#include "shadow/ShadowScript.h"
#include "shadowclient/cShadowHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstdio>

#include <unistd.h>

using namespace quorin::shadow;

namespace {

QString g_store;

QString storePath(const QString &name)
{
    return QDir(g_store).filePath(name);
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void appendLine(const QString &path, const QString &line)
{
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write((line + QLatin1Char('\n')).toUtf8());
}

bool alive(qint64 pid)
{
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    const QString stat = readText(QStringLiteral("/proc/%1/stat").arg(pid));
    const auto close = stat.lastIndexOf(QLatin1Char(')'));
    return close < 0 || stat.mid(close + 2, 1) != QLatin1String("Z");
}

QString recordValue(const QString &record, const QString &key)
{
    for (const QString &line : record.split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return {};
}

bool writeScript(const cShadowHelper::Options &options, const QString &devices);

// Copies that take as long as the test wants: the moment to tell the helper to end.
class HeldSnapshotter : public test::CopySnapshotter
{
public:
    using CopySnapshotter::CopySnapshotter;
    std::optional<QString> snapshot(const QString &volume, const QString &folderName,
                                    QString &why) override
    {
        appendLine(storePath(QStringLiteral("snapshotting")), volume);
        for (int i = 0; i < 2000 && !QFileInfo::exists(storePath(QStringLiteral("go"))); ++i)
            QThread::msleep(10);
        return CopySnapshotter::snapshot(volume, folderName, why);
    }
};

int stay(const cShadowHelper::Options &options, const QString &devices, const QString &record)
{
    if (devices != QLatin1String("keep") && !writeScript(options, devices))
        return 5;

    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(options.clientPath, {});
    if (!client.waitForStarted(10000))
        return 6;
    appendLine(record, QStringLiteral("client_pid=%1").arg(client.processId()));
    client.waitForFinished(-1);
    appendLine(record,
               QStringLiteral("client_exit=%1")
                   .arg(client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1));
    return 0;
}

bool writeScript(const cShadowHelper::Options &options, const QString &devices)
{
    const QString token = ShadowScript::runTokenOf(options.scriptPath);
    QStringList lines;
    auto addDevice = [&](int index) {
        const auto symbol = ShadowScript::symbolFor(index);
        if (!symbol)
            return;
        const QString folder = storePath(ShadowScript::deviceFolderName(token, *symbol));
        QDir().mkpath(folder);
        lines << ShadowScript::deviceLine(*symbol, folder);
    };
    const auto volumeCount = static_cast<int>(options.volumes.size());
    if (devices.isEmpty()) {
        for (int i = 0; i < volumeCount; ++i)
            addDevice(i);
    } else if (devices == QLatin1String("skip1")) {
        for (int i = 1; i < volumeCount; ++i)
            addDevice(i);
    } else if (devices == QLatin1String("foreign")) {
        // A link with the right name, a folder with a wrong name, a line in lower case.
        const QString real = storePath(QStringLiteral("elsewhere"));
        QDir().mkpath(real);
        const QString link = storePath(ShadowScript::deviceFolderName(token, QLatin1Char('1')));
        QFile::link(real, link);
        lines << ShadowScript::deviceLine(QLatin1Char('1'), link);
        const QString wrongName = storePath(QStringLiteral("run-other-2"));
        QDir().mkpath(wrongName);
        lines << ShadowScript::deviceLine(QLatin1Char('2'), wrongName);
        lines << QStringLiteral("set shadow_device_1=") + real;
    } else {
        const int count = devices.toInt();
        for (int i = 0; i < count; ++i)
            addDevice(i);
    }
    QFile script(options.scriptPath);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    script.write((QStringLiteral("REM made by the test helper\n") + lines.join(QLatin1Char('\n')) +
                  QLatin1Char('\n'))
                     .toUtf8());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    g_store = qEnvironmentVariable("FAKE_SHADOW_STORE");
    if (g_store.isEmpty())
        return 9;
    QString error;
    const auto options = cShadowHelper::parse(app.arguments().mid(1), error);
    if (!options) {
        std::fprintf(stderr, "fake helper: %s\n", qPrintable(error));
        return 1;
    }

    const int tryNumber = readText(storePath(QStringLiteral("tries"))).toInt() + 1;
    {
        QFile counter(storePath(QStringLiteral("tries")));
        if (counter.open(QIODevice::WriteOnly))
            counter.write(QByteArray::number(tryNumber));
    }
    const QStringList modes = qEnvironmentVariable("FAKE_SHADOW_MODES").split(QLatin1Char(','));
    const QString mode = modes.at(std::min<qsizetype>(tryNumber - 1, modes.size() - 1));

    const QString record = storePath(QStringLiteral("try-%1.txt").arg(tryNumber));
    const QString previous = readText(storePath(QStringLiteral("try-%1.txt").arg(tryNumber - 1)));
    const bool previousAlive =
        alive(recordValue(previous, QStringLiteral("pid")).toLongLong()) ||
        alive(recordValue(previous, QStringLiteral("client_pid")).toLongLong());
    appendLine(record, QStringLiteral("mode=") + mode);
    appendLine(record, QStringLiteral("args=") + app.arguments().mid(1).join(QLatin1Char('|')));
    appendLine(record, QStringLiteral("pid=%1").arg(QCoreApplication::applicationPid()));
    appendLine(record, QStringLiteral("previous_alive=%1").arg(previousAlive ? 1 : 0));
    appendLine(
        record,
        QStringLiteral("script_existed=%1").arg(QFileInfo::exists(options->scriptPath) ? 1 : 0));

    if (mode == QLatin1String("exit"))
        return 3;
    if (mode == QLatin1String("never")) {
        for (;;)
            QThread::sleep(1);
    }
    if (mode == QLatin1String("readyexit")) {
        writeScript(*options, {});
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return 7;
        const QByteArray client = QFile::encodeName(options->clientPath);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[1]);
            char byte;
            while (::read(pipeFds[0], &byte, 1) > 0) {
            }
            // The helper has ended: only now does the client start and say "ready".
            ::execl(client.constData(), client.constData(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(pipeFds[0]);
        appendLine(record, QStringLiteral("client_pid=%1").arg(child));
        return 0;
    }
    if (mode == QLatin1String("copy") || mode == QLatin1String("copyheld")) {
        test::CopySnapshotter copies(g_store);
        HeldSnapshotter held(g_store);
        VolumeSnapshotter &snapshotter =
            mode == QLatin1String("copy") ? static_cast<VolumeSnapshotter &>(copies) : held;
        cShadowHelper helper(*options, snapshotter, QStringLiteral("fake helper"));
        const auto result = helper.run();
        appendLine(record, QStringLiteral("helper_exit=%1").arg(static_cast<int>(result)));
        return static_cast<int>(result);
    }
    if (mode.startsWith(QLatin1String("late:"))) {
        QThread::msleep(mode.mid(5).toULong());
        return stay(*options, {}, record);
    }
    if (mode == QLatin1String("stay") || mode.startsWith(QLatin1String("stay:")))
        return stay(*options, mode.mid(5), record);
    return 8;
}
