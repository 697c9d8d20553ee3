// Image lists: keyed images from files and drawn icons, drawn at the banner position; the file
// icon list with its fallback.

#include "kit/BannerIcons.h"
#include "kit/ImageLists.h"
#include "kit/PageBanner.h"

#include "testsupport/TempTree.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>

using namespace quorin;
using namespace quorin::kit;

namespace {

// Writes a 32x32 picture filled with one colour into the temp tree and returns its path. A failed
// save fails the calling test but does not stop it.
QString pictureFile(const test::TempTree &tree, const QString &name, QColor colour)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(colour);
    const QString path = tree.path(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

TEST(ImageLists, KeyedImagesDrawnAtTheBannerPosition)
{
    test::TempTree tree;
    cVBALImageList list;
    // Before Create the list refuses any image.
    EXPECT_FALSE(list.AddFromFile(pictureFile(tree, QStringLiteral("a.png"), Qt::red),
                                  QStringLiteral("STATUS")));
    // The size and depth must be set before Create. Added pictures are then scaled to 24x24, as
    // checked below.
    list.setIconSizeX(24);
    list.setIconSizeY(24);
    list.setColourDepth(32);
    ASSERT_TRUE(list.Create());

    // Indices start at 1: STATUS is 1, PROGRESS is 2, and the unkeyed green picture is 3.
    EXPECT_TRUE(list.AddFromFile(pictureFile(tree, QStringLiteral("status.png"), Qt::red),
                                 QStringLiteral("STATUS")));
    EXPECT_TRUE(list.AddFromFile(pictureFile(tree, QStringLiteral("progress.png"), Qt::blue),
                                 QStringLiteral("PROGRESS")));
    // A key that is taken: the image comes in without a key.
    EXPECT_TRUE(list.AddFromFile(pictureFile(tree, QStringLiteral("other.png"), Qt::green),
                                 QStringLiteral("STATUS")));
    // A missing file and a file that is not a picture are both refused, and the count stays at 3.
    EXPECT_FALSE(
        list.AddFromFile(tree.path(QStringLiteral("missing.ico")), QStringLiteral("MISSING")));
    tree.file(QStringLiteral("broken.ico"), "not a picture");
    EXPECT_FALSE(
        list.AddFromFile(tree.path(QStringLiteral("broken.ico")), QStringLiteral("BROKEN")));

    EXPECT_EQ(list.ImageCount(), 3);
    EXPECT_EQ(list.ItemIndex(QStringLiteral("STATUS")), 1);
    EXPECT_EQ(list.ItemIndex(QStringLiteral("PROGRESS")), 2);
    // A number in the range 1 to ImageCount comes back as it is; 4 is past the end.
    EXPECT_EQ(list.ItemIndex(3), 3);
    EXPECT_EQ(list.ItemIndex(4), std::nullopt);
    EXPECT_EQ(list.ItemIndex(QStringLiteral("MISSING")), std::nullopt);
    EXPECT_EQ(list.Picture(QStringLiteral("PROGRESS")).size(), QSize(24, 24));

    // Drawn 4 pixels from the left, centred in a 33-pixel box: y = (33 - 24) / 2 = 4.
    QImage banner(40, 33, QImage::Format_ARGB32);
    banner.fill(Qt::white);
    {
        QPainter painter(&banner);
        // For a height of 33, x is 4 and y is (33 - 24) / 2 = 4 in integer division. The 24-pixel
        // image then covers pixels 4 to 27 in each direction, so pixels 3 and 28 stay white.
        const QPoint at = list.BannerPosition(banner.height());
        list.DrawImage(QStringLiteral("PROGRESS"), painter, at.x(), at.y());
        // An unknown key draws nothing, so pixel (0, 0) stays white.
        list.DrawImage(QStringLiteral("MISSING"), painter, 0, 0); // nothing
    }
    EXPECT_EQ(banner.pixelColor(3, 10), QColor(Qt::white));
    EXPECT_EQ(banner.pixelColor(4, 4), QColor(Qt::blue));
    EXPECT_EQ(banner.pixelColor(27, 27), QColor(Qt::blue));
    EXPECT_EQ(banner.pixelColor(28, 10), QColor(Qt::white));
    EXPECT_EQ(banner.pixelColor(10, 3), QColor(Qt::white));
    EXPECT_EQ(banner.pixelColor(0, 0), QColor(Qt::white));
}

TEST(ImageLists, FileIconsWithTheirFallback)
{
    test::TempTree tree;
    cVBALSysImageList icons;
    icons.setIconSizeX(16);
    icons.setIconSizeY(16);
    ASSERT_TRUE(icons.Create());
    // Index 0 is the fallback icon and exists as soon as Create succeeds.
    EXPECT_FALSE(icons.Icon(0).isNull());

    const QString gone = tree.path(QStringLiteral("gone.txt"));
    // A file that is not on disk, checked against the disk, gets the fallback at index 0.
    EXPECT_EQ(icons.ItemIndex(gone, true), 0);
    const QString text = tree.file(QStringLiteral("a.txt"), "text");
    const int index = icons.ItemIndex(text, true);
    ASSERT_GE(index, 0);
    ASSERT_LT(index, icons.ImageCount());
    EXPECT_FALSE(icons.Icon(index).isNull());
    // The same kind of file gives the same index; a name alone is enough without the disk.
    EXPECT_EQ(icons.ItemIndex(tree.file(QStringLiteral("b.txt"), "more text"), true), index);
    // Without the disk check, the name alone gives a valid index even for a missing file.
    EXPECT_GE(icons.ItemIndex(gone, false), 0);
    // An index equal to ImageCount is past the end and gives a null icon.
    EXPECT_TRUE(icons.Icon(icons.ImageCount()).isNull());
}

} // namespace

TEST(PageBanner, ShowsThePageIconAndItsTextsAsPlainText)
{
    cVBALImageList icons;
    // Fills the list with the banner icons at 24 pixels; the "SOURCE" key used below comes from
    // it.
    FillBannerImageList(icons, 24);
    PageBanner banner;
    auto *picture = banner.findChild<QLabel *>(QStringLiteral("picBanner"));
    auto *title = banner.findChild<QLabel *>(QStringLiteral("lblTitle"));
    auto *description = banner.findChild<QLabel *>(QStringLiteral("lblDescription"));
    ASSERT_TRUE(picture && title && description);
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(banner.backgroundRole(), QPalette::Base);

    const QString markup = QStringLiteral("<b>Docs</b> & more");
    // The description contains markup and an ampersand; both must be shown as typed.
    banner.showPage(icons, QStringLiteral("SOURCE"), QStringLiteral("Backup Source"), markup);

    EXPECT_EQ(title->text(), QStringLiteral("Backup Source"));
    EXPECT_EQ(banner.description(), markup);
    EXPECT_EQ(description->textFormat(), Qt::PlainText) << "a job's text is never markup";
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_FALSE(picture->pixmap().isNull());
    // The picture's indent uses the same left offset as BannerPosition gives for the label's
    // height.
    EXPECT_EQ(picture->indent(), icons.BannerPosition(picture->height()).x());
}
