/*
 * Keeps two image lists. The first holds same-sized pixmaps with an optional key per image, found
 * by key or by a 1-based index. The second keeps desktop file icons, collapsing identical icons to
 * one index, with the style's plain file icon at index 0. Create must run before anything is
 * added. Without it, adds fail and the system list answers 0.
 */
#include "kit/ImageLists.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QStyle>

namespace quorin::kit {

// ------------------------------------------------------------------ cVBALImageList

bool cVBALImageList::Create()
{
    m_images.clear();
    m_keys.clear();
    // A size such as 16 by 0 leaves the list uncreated, so every later add returns false.
    m_created = m_width > 0 && m_height > 0;
    return m_created;
}

bool cVBALImageList::add(const QPixmap &picture, const QString &key)
{
    if (!m_created || picture.isNull())
        return false;
    // Each image is stretched to exactly the list's size, without keeping its aspect ratio; a
    // 32x16 picture becomes 16x16.
    m_images.push_back(
        picture.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // Keys stay parallel to the images: an empty or duplicate key is stored as an empty string, so
    // the first image with a key keeps it.
    m_keys << (key.isEmpty() || m_keys.contains(key) ? QString() : key);
    return true;
}

bool cVBALImageList::AddFromFile(const QString &fileName, const QString &key)
{
    if (!m_created || !QFileInfo(fileName).isFile())
        return false;
    QImageReader reader(fileName);
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    return add(QPixmap::fromImage(image), key);
}

bool cVBALImageList::AddIcon(const QIcon &icon, const QString &key)
{
    if (icon.isNull())
        return false;
    // The pixmap may come out smaller than asked; add() scales it to the list's size.
    return add(icon.pixmap(m_width, m_height), key);
}

bool cVBALImageList::KeyExists(const QString &key) const
{
    // Images without a key hold empty strings, so an empty key never counts as existing.
    return !key.isEmpty() && m_keys.contains(key);
}

std::optional<int> cVBALImageList::ItemIndex(const QVariant &keyOrIndex) const
{
    // A text is always a key, even "2". With keys ["NAME", "", "DEST"], "DEST" gives 3 and ""
    // gives std::nullopt.
    if (keyOrIndex.typeId() == QMetaType::QString) {
        const qsizetype at =
            keyOrIndex.toString().isEmpty() ? -1 : m_keys.indexOf(keyOrIndex.toString());
        return at < 0 ? std::nullopt : std::optional<int>(int(at) + 1);
    }
    bool ok = false;
    const int index = keyOrIndex.toInt(&ok);
    // With three images, 0 and 4 give std::nullopt.
    if (!ok || index < 1 || index > ImageCount())
        return std::nullopt;
    return index;
}

QPixmap cVBALImageList::Picture(const QVariant &keyOrIndex) const
{
    const auto index = ItemIndex(keyOrIndex);
    return index ? m_images[size_t(*index - 1)] : QPixmap();
}

void cVBALImageList::DrawImage(const QVariant &keyOrIndex, QPainter &painter, int x, int y,
                               bool selected, bool disabled) const
{
    QPixmap picture = Picture(keyOrIndex);
    if (picture.isNull())
        return;
    // Disabled wins when both flags are set.
    if (disabled)
        picture = QIcon(picture).pixmap(picture.size(), QIcon::Disabled);
    else if (selected)
        picture = QIcon(picture).pixmap(picture.size(), QIcon::Selected);
    painter.drawPixmap(x, y, picture);
}

// ------------------------------------------------------------------ cVBALSysImageList

cVBALSysImageList::cVBALSysImageList() = default;
cVBALSysImageList::~cVBALSysImageList() = default;

bool cVBALSysImageList::Create()
{
    m_icons.clear();
    m_iconKeys.clear();
    // The style's icons need a GUI application. Without one, m_provider stays null and ItemIndex
    // always gives 0.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    m_provider = std::make_unique<QFileIconProvider>();
    m_icons.push_back(QApplication::style()->standardIcon(QStyle::SP_FileIcon));
    m_iconKeys << QStringLiteral("<file>");
    return true;
}

int cVBALSysImageList::indexOf(const QIcon &icon)
{
    // A null or empty icon falls back to index 0, the plain file icon.
    if (icon.isNull() || (icon.availableSizes().isEmpty() && icon.name().isEmpty()))
        return 0;
    // Icons with the same theme name, or else the same cache key, share one index.
    const QString key = icon.name().isEmpty() ? QString::number(icon.cacheKey()) : icon.name();
    const qsizetype at = m_iconKeys.indexOf(key);
    if (at >= 0)
        return int(at);
    m_icons.push_back(icon);
    m_iconKeys << key;
    return int(m_icons.size()) - 1;
}

int cVBALSysImageList::ItemIndex(const QString &path, bool forceLoadFromDisk)
{
    if (!m_provider)
        return 0;
    const QFileInfo info(path);
    if (forceLoadFromDisk && !info.exists())
        return 0;
    if (!forceLoadFromDisk) {
        // Only the name counts: the provider's icon for a file of that type.
        return indexOf(m_provider->icon(QFileInfo(info.fileName())));
    }
    return indexOf(m_provider->icon(info));
}

QIcon cVBALSysImageList::Icon(int index) const
{
    // An index out of range gives a null icon.
    if (index < 0 || index >= ImageCount())
        return {};
    return m_icons[size_t(index)];
}

} // namespace quorin::kit
