/*
 * Saves PNG pictures of a widget, or of a screen area around its frame, into one folder kept in a
 * function-local static that SetScreenshotFolder sets. RunScreenshotSteps chains the steps through
 * single-shot timers. Each step acts, waits settleMs for the windows to settle, takes its picture
 * and moves on, and the application quits after the last step.
 */
#include "kit/tests/ScreenshotSteps.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace quorin::test {

namespace {

QString &folder()
{
    static QString path;
    return path;
}

} // namespace

void SetScreenshotFolder(const QString &path)
{
    folder() = path;
    QDir().mkpath(path);
}

void SaveScreenshot(const QPixmap &picture, const QString &name)
{
    const QString path = QDir(folder()).filePath(name + QStringLiteral(".png"));
    if (!picture.save(path))
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

void Shoot(QWidget &window, const QString &name)
{
    SaveScreenshot(window.grab(), name);
}

void ShootScreen(QWidget &window, const QString &name, int margin)
{
    // The frame is widened by margin on every side, so a 300x200 frame with the default 40 gives a
    // 380x280 area. Grabbing window 0 takes the screen itself, so windows floating above are
    // included.
    const QRect area = window.frameGeometry().adjusted(-margin, -margin, margin, margin);
    SaveScreenshot(window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
                   name);
}

void RunScreenshotSteps(std::vector<ScreenshotStep> steps, int settleMs)
{
    // Shared pointers keep the steps and the step function alive after this function returns,
    // while the timers still run. The function captures its own pointer so each step can schedule
    // the next.
    auto all = std::make_shared<std::vector<ScreenshotStep>>(std::move(steps));
    auto next = std::make_shared<std::function<void(size_t)>>();
    *next = [all, next, settleMs](size_t i) {
        if (i >= all->size()) {
            QApplication::quit();
            return;
        }
        (*all)[i].act();
        // The picture is taken in a later timer, after act's changes have had settleMs to be
        // drawn.
        QTimer::singleShot(settleMs, [all, next, i] {
            (*all)[i].shoot();
            (*next)(i + 1);
        });
    };
    QTimer::singleShot(settleMs, [next] { (*next)(0); });
}

} // namespace quorin::test
