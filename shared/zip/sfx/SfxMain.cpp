// qorsfx32.bin: the self-restoring stub. A self-restoring archive is this program with
// the archive appended; run, it restores the archive's files from its own file.
//
//   qorsfx32.bin                          windows: welcome, folder, password, progress
//   qorsfx32.bin --extract-to <folder> [--password-stdin]
//                                         no windows; exit code 0 when every file was restored

#include "zip/sfx/SfxConsolePrompts.h"
#include "zip/sfx/SfxRestorer.h"
#include "zip/sfx/SfxWindowPrompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cstring>
#include <memory>

using namespace quorin::zip;
using namespace quorin::zip::sfx;

int main(int argc, char *argv[])
{
    bool console = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--extract-to") == 0)
            console = true;

    std::unique_ptr<QCoreApplication> app = console ? std::make_unique<QCoreApplication>(argc, argv)
                                                    : std::make_unique<QApplication>(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    SfxRestorer restorer(QCoreApplication::applicationFilePath());
    restorer.open();

    if (console) {
        const qsizetype at = args.indexOf(QStringLiteral("--extract-to"));
        if (at + 1 >= args.size()) {
            QTextStream(stderr) << "usage: qorsfx32.bin --extract-to <folder> [--password-stdin]"
                                << Qt::endl;
            return 2;
        }
        SfxConsolePrompts prompts(args.contains(QStringLiteral("--password-stdin")));
        const ZipResult result = restorer.run(prompts, args[at + 1]);
        if (result != ZipResult::Success)
            QTextStream(stderr) << "result " << static_cast<int>(result) << Qt::endl;
        return result == ZipResult::Success ? 0 : 1;
    }

    QApplication::setApplicationDisplayName(restorer.texts().title);
    SfxWindowPrompts prompts(restorer.texts());
    const ZipResult result = restorer.run(prompts);
    return result == ZipResult::Success ? 0 : 1;
}
