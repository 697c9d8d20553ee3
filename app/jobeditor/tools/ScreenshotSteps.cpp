/*
 * Saves widget and screen pictures as PNG files into one output folder and runs a list of
 * picture-taking steps on timers. setOutputFolder sets the folder that save writes to; shoot and
 * shootScreen both end in save. runSteps only schedules the work, so the caller's event loop must
 * run for anything to happen. It quits the application after the last picture.
 */
#include "ScreenshotSteps.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace quorin::screenshots {

namespace {
// Empty until setOutputFolder is called; an empty QDir path means the current directory.
QString g_out;
}

void setOutputFolder(const QString &folder)
{
    g_out = folder;
    // Makes any missing parent folders as well.
    QDir().mkpath(g_out);
}

void save(const QPixmap &picture, const QString &name)
{
    const QString path = QDir(g_out).filePath(name + QStringLiteral(".png"));
    if (!picture.save(path))
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

void shoot(QWidget &window, const QString &name)
{
    save(window.grab(), name);
}

void shootScreen(QWidget &window, const QString &name, int margin)
{
    // The frame is widened by margin on every side. An 800x600 frame at (100,100) with margin 40
    // becomes 880x680 at (60,60).
    const QRect area = window.frameGeometry().adjusted(-margin, -margin, margin, margin);
    save(window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()), name);
}

void runSteps(std::vector<Step> steps, int settleMs)
{
    // Shared, so the steps and the chaining function outlive this call. next holds its own pointer
    // so later timers can call it again.
    auto all = std::make_shared<std::vector<Step>>(std::move(steps));
    auto next = std::make_shared<std::function<void(size_t)>>();
    *next = [all, next, settleMs](size_t i) {
        // Past the last step the application quits.
        if (i >= all->size()) {
            QApplication::quit();
            return;
        }
        (*all)[i].act();
        // Each picture is taken settleMs after its step acts, and the next step acts right after.
        // Three steps at 700 ms give pictures at about 1400, 2100 and 2800 ms, then quit.
        QTimer::singleShot(settleMs, [all, next, i] {
            (*all)[i].shoot();
            (*next)(i + 1);
        });
    };
    // Even the first step waits settleMs, so windows shown before the event loop started can
    // appear.
    QTimer::singleShot(settleMs, [next] { (*next)(0); });
}

} // namespace quorin::screenshots
