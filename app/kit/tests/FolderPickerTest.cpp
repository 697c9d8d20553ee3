// The folder picker: what OK, Cancel, Escape and the close box leave in FolderName, and New
// Folder.

#include "kit/frmSelectFolder2.h"

#include "kit/FileSystemTreeModel.h"

#include "kit/tests/ScriptedPrompts.h"

#include "testsupport/QtPrinters.h"
#include "testsupport/TempTree.h"
#include "testsupport/WaitFor.h"

#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

using namespace quorin;

namespace {

void press(QDialog &dialog, const char *button)
{
    QTest::mouseClick(dialog.findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
}

} // namespace

TEST(FolderPicker, OkKeepsTheLastFolderPickedAndCancelGivesNothing)
{
    test::TempTree tree(test::TempTree::Home::Leave);
    const QString a = tree.folder(QStringLiteral("a"));
    test::ScriptedPrompts prompts;
    QWidget owner;
    owner.show();
    kit::frmSelectFolder2 picker(prompts, &owner);

    picker.Show();
    EXPECT_TRUE(picker.isVisible());
    press(picker, "cmdOK");
    EXPECT_TRUE(picker.FolderName().isEmpty()); // nothing picked yet

    picker.Show();
    picker.PickFolder(a);
    press(picker, "cmdOK");
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.FolderName(), a);

    picker.Show();
    press(picker, "cmdOK"); // the previous choice again
    EXPECT_EQ(picker.FolderName(), a);

    picker.Show();
    press(picker, "cmdCancel");
    EXPECT_EQ(picker.result(), QDialog::Rejected);
    EXPECT_TRUE(picker.FolderName().isEmpty());

    // Escape, a real key event on the shown window, cancels as Cancel does.
    picker.Show();
    picker.PickFolder(a);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    picker.activateWindow();
    QTest::keyClick(picker.focusWidget() ? picker.focusWidget() : &picker, Qt::Key_Escape);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.result(), QDialog::Rejected);
    EXPECT_TRUE(picker.FolderName().isEmpty());

    // So does the close box.
    picker.Show();
    picker.PickFolder(a);
    EXPECT_TRUE(picker.close());
    EXPECT_EQ(picker.result(), QDialog::Rejected);
    EXPECT_TRUE(picker.FolderName().isEmpty());
}

TEST(FolderPicker, NewFolderInTheFolderPicked)
{
    test::TempTree tree;
    const QString a = tree.folder(QStringLiteral("a"));
    tree.folder(QStringLiteral("a/taken"));
    test::ScriptedPrompts prompts;
    QWidget owner;
    owner.show();
    kit::frmSelectFolder2 picker(prompts, &owner);
    picker.Show();

    // Offered only once a folder is picked: never made at the root by accident.
    auto *newFolder = picker.findChild<QPushButton *>("cmdNewFolder");
    EXPECT_FALSE(newFolder->isEnabled());
    picker.PickFolder(a);
    EXPECT_TRUE(newFolder->isEnabled());

    struct Case
    {
        std::optional<QString> answer;
        QString message; // how the message begins; empty: no message
    };
    const QString badName =
        QStringLiteral("A folder name must not contain \"/\" and must not be \".\" or \"..\".");
    const Case cases[] = {
        {QStringLiteral("New one"), {}},
        {std::nullopt, {}}, // cancelled
        {QString(), {}},    // nothing typed
        {QStringLiteral("x/y"), badName},
        {QStringLiteral(".."), badName},
        {QStringLiteral("."), badName},
        {QStringLiteral("taken"),
         QStringLiteral("The folder \"%1/taken\" could not be made: ").arg(a)},
    };
    for (const Case &c : cases) {
        const size_t toldBefore = prompts.told().size();
        press(picker, "cmdNewFolder");
        ASSERT_NE(prompts.current(), nullptr);
        EXPECT_EQ(prompts.current()->message.title, QStringLiteral("New Folder"));
        EXPECT_EQ(prompts.current()->message.text, QStringLiteral("Please input folder name."));
        ASSERT_TRUE(prompts.answerText(c.answer));
        const auto told = prompts.told();
        const QString shown = told.size() > toldBefore ? told.back().text : QString();
        EXPECT_EQ(shown.left(c.message.size()), c.message)
            << c.answer.value_or(QStringLiteral("(cancelled)")).toStdString();
        EXPECT_EQ(shown.isEmpty(), c.message.isEmpty());
    }
    EXPECT_EQ(QDir(a).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{"New one", "taken"}));
    EXPECT_FALSE(QFileInfo::exists(tree.path("x")));
    EXPECT_EQ(picker.FolderName(), a); // the choice stays on the parent
}

// A folder tree walked down a long path with the arrow keys, in a view much narrower than the
// path's rows: each Right opens the folder, the next goes into it, and the current folder is
// never lost on the way.
TEST(FolderTree, ArrowKeysWalkDownALongPath)
{
    test::TempTree tree(test::TempTree::Home::Leave);
    QStringList levels;
    QString relative = QStringLiteral("deep");
    for (int level = 0; level < 14; ++level) {
        relative += QLatin1Char('/') + QString(200, QLatin1Char('a' + level));
        levels << tree.folder(relative);
    }
    kit::FileSystemTreeModel folders(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    QTreeView view;
    kit::ShowFolderTree(view, folders);
    view.resize(300, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QString top = tree.path(QStringLiteral("deep"));
    QTRY_VERIFY_WITH_TIMEOUT(folders.index(top).isValid(), 10000);
    view.setCurrentIndex(folders.index(top));
    view.setFocus();
    for (const QString &next : levels) {
        SCOPED_TRACE(next.size());
        const QModelIndex here = view.currentIndex();
        ASSERT_TRUE(here.isValid());
        QTest::keyClick(&view, Qt::Key_Right); // opens the folder
        QTRY_VERIFY_WITH_TIMEOUT(folders.rowCount(here) > 0, 10000);
        QTest::keyClick(&view, Qt::Key_Right); // goes into it
        ASSERT_EQ(folders.filePath(view.currentIndex()), next);
    }
}

// A folder tree opened at a path follows the path's folders as they are read only until the
// user takes the tree over: after a click or the wheel, a folder read later moves nothing.
TEST(FolderTree, TheUserTakesTheTreeOverFromTheOpening)
{
    const struct
    {
        const char *what;
        std::function<void(QTreeView &)> act;
    } cases[] = {
        {"a click, then the bar to the top",
         [](QTreeView &view) {
             QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(20, 5));
             view.verticalScrollBar()->setValue(0);
         }},
        {"wheel up to the top",
         [](QTreeView &view) {
             // A turn of the wheel scrolls a page at most.
             for (int turn = 0; turn < 100 && view.verticalScrollBar()->value() > 0; ++turn) {
                 const QPointF at = view.viewport()->rect().center();
                 QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), {}, {0, 120 * 10},
                                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                 QApplication::sendEvent(view.viewport(), &wheel);
             }
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::TempTree tree(test::TempTree::Home::Leave);
        // Deep enough that the path's own rows, the only ones the model has at once, need the
        // tree scrolled to show the path whatever the model's thread has read so far.
        QString relative = QStringLiteral("far");
        for (int level = 0; level < 16; ++level)
            relative += QStringLiteral("/d%1").arg(level);
        const QString folder = tree.folder(relative);
        for (int i = 0; i < 30; ++i)
            tree.folder(relative + QStringLiteral("/%1").arg(i, 2, 10, QLatin1Char('0')));
        const QString path = folder + QStringLiteral("/15");
        kit::FileSystemTreeModel folders(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
        QTreeView view;
        kit::ShowFolderTree(view, folders);
        view.resize(300, 200);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QStringList loaded;
        QObject::connect(&folders, &QFileSystemModel::directoryLoaded,
                         [&loaded](const QString &read) { loaded << read; });

        // The user acts before the model's thread has read the path's folder.
        kit::OpenTreeAt(view, folders, path);
        ASSERT_FALSE(loaded.contains(folder));
        ASSERT_GT(view.verticalScrollBar()->value(), 0);
        c.act(view);
        ASSERT_EQ(view.verticalScrollBar()->value(), 0);
        ASSERT_TRUE(test::waitFor([&] { return loaded.contains(folder); }));
        EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    }
}
