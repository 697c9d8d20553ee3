#pragma once
// Image lists for the program's own drawing.
//  - cVBALImageList: a list of same-sized images, each with an optional unique key, filled from
//    icon or picture files or from drawn icons, and drawn by key or 1-based index. The status
//    banners of the main window and the page headers of the wizards draw from it.
//  - cVBALSysImageList: the desktop's icon for a file, from QFileIconProvider, with the style's
//    plain file icon as its first image and the fallback for files the provider has no icon for.
//
// Nothing here throws: a file that cannot be read adds nothing and returns false; a key that is
// not in the list draws nothing.

#include <QIcon>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class QFileIconProvider;
class QPainter;

namespace quorin::kit {

class cVBALImageList
{
public:
    int IconSizeX() const { return m_width; }
    void setIconSizeX(int pixels) { m_width = pixels; }
    int IconSizeY() const { return m_height; }
    void setIconSizeY(int pixels) { m_height = pixels; }
    // Kept for the callers' sake (the program uses 32); Qt images always carry their alpha.
    int ColourDepth() const { return m_colourDepth; }
    void setColourDepth(int bits) { m_colourDepth = bits; }

    // Starts an empty list at the icon size set; false for a size below one pixel.
    bool Create();
    // Adds the picture in the file (an icon or any image Qt reads) at the list's icon size, under
    // `key`. False without a list or when the file cannot be read. A key another image already
    // holds is not stored: the image is added without a key.
    bool AddFromFile(const QString &fileName, const QString &key = {});
    // The same with an icon drawn by the program.
    bool AddIcon(const QIcon &icon, const QString &key = {});

    int ImageCount() const { return int(m_images.size()); }
    bool KeyExists(const QString &key) const;
    // The 1-based index of a key (a text) or of an index (a number from 1 to ImageCount());
    // std::nullopt for anything else.
    std::optional<int> ItemIndex(const QVariant &keyOrIndex) const;
    QPixmap Picture(const QVariant &keyOrIndex) const;

    // Draws the image at x, y (pixels); `disabled` greys it, `selected` shades it with the
    // palette's highlight. Nothing for an unknown key.
    void DrawImage(const QVariant &keyOrIndex, QPainter &painter, int x, int y,
                   bool selected = false, bool disabled = false) const;
    // The position the program draws banner icons at: 4 pixels from the left and centred in a box
    // of the given height (integer division).
    QPoint BannerPosition(int boxHeight) const { return {4, (boxHeight - m_height) / 2}; }

private:
    bool add(const QPixmap &picture, const QString &key);

    bool m_created = false;
    int m_width = 16;
    int m_height = 16;
    int m_colourDepth = 0;
    std::vector<QPixmap> m_images;
    QStringList m_keys;
};

class cVBALSysImageList
{
public:
    cVBALSysImageList();
    ~cVBALSysImageList();
    cVBALSysImageList(const cVBALSysImageList &) = delete;
    cVBALSysImageList &operator=(const cVBALSysImageList &) = delete;

    void setIconSizeX(int pixels) { m_size = pixels; }
    void setIconSizeY(int pixels) { m_size = pixels; }

    // Starts the list with the plain file icon as image 0. False without a GUI application.
    bool Create();
    // The index of the icon for the file: with `forceLoadFromDisk` the file is looked at (a path
    // that no longer exists gives 0); without it only the name counts.
    int ItemIndex(const QString &path, bool forceLoadFromDisk);
    QIcon Icon(int index) const;
    // The icon at the list's icon size.
    QPixmap Picture(int index) const { return Icon(index).pixmap(m_size, m_size); }
    int ImageCount() const { return int(m_icons.size()); }

private:
    int indexOf(const QIcon &icon);

    int m_size = 16;
    std::unique_ptr<QFileIconProvider> m_provider;
    std::vector<QIcon> m_icons;
    QStringList m_iconKeys;
};

} // namespace quorin::kit
