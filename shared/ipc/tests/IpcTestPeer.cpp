// A second process for the message tests.
//
//   ipc_test_peer echo <endpoint>
//       Opens <endpoint>, prints "listening" (or "taken" and ends with 3, or "failed" and
//       ends with 4), then sends every text it receives back to its sender's endpoint.
//       The text "quit" ends it.
//   ipc_test_peer send <endpoint> <target> <count>
//       Sends "seq|0" .. "seq|<count-1>" to <target> and ends at once, without running an
//       event loop and without any clean-up, like a program that exits right after sending.
//   ipc_test_peer sendfile <endpoint> <target> <file>
//       Sends the UTF-8 text of <file> to <target> and ends the same way.

#include "ipc/InterProc.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>

using quorin::InterProc;

namespace {

int usage()
{
    std::fputs("usage: ipc_test_peer echo|send|sendfile ...\n", stderr);
    return 2;
}

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void endAtOnce()
{
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return usage();
    const QString mode = args.at(0);
    InterProc endpoint(args.at(1));

    if (mode == QLatin1String("echo")) {
        switch (endpoint.listenResult()) {
        case InterProc::ListenResult::Listening:
            break;
        case InterProc::ListenResult::NameTaken:
            say("taken");
            return 3;
        case InterProc::ListenResult::Failed:
            say("failed");
            return 4;
        }
        QObject::connect(&endpoint, &InterProc::MessageReceived, &app,
                         [&](const QString &sender, const QString &text) {
                             if (text == QLatin1String("quit")) {
                                 app.quit();
                                 return;
                             }
                             endpoint.setMessageText(text);
                             endpoint.setTargetName(sender);
                             endpoint.setSendOption(0);
                             endpoint.Send();
                         });
        say("listening");
        return app.exec();
    }

    if (mode == QLatin1String("send") && args.size() == 4) {
        const int count = args.at(3).toInt();
        for (int i = 0; i < count; ++i) {
            endpoint.setMessageText(QStringLiteral("seq|%1").arg(i));
            endpoint.setTargetName(args.at(2));
            endpoint.setSendOption(0);
            endpoint.Send();
        }
        endAtOnce();
    }

    if (mode == QLatin1String("sendfile") && args.size() == 4) {
        QFile file(args.at(3));
        if (!file.open(QIODevice::ReadOnly))
            return 5;
        endpoint.setMessageText(QString::fromUtf8(file.readAll()));
        endpoint.setTargetName(args.at(2));
        endpoint.setSendOption(0);
        endpoint.Send();
        endAtOnce();
    }

    return usage();
}
