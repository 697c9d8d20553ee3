#include "jobeditor/pages/PageStandIns.h"

#include <QStringList>

namespace quorin::jobeditor {

void SplitValues::setFixedSize(bool selected)
{
    // Ticking one split choice clears the other. Clearing it leaves the other as it is, so both
    // can be false.
    m_fixed = selected;
    if (selected)
        m_available = false;
}

void SplitValues::setAvailableSpace(bool selected)
{
    m_available = selected;
    if (selected)
        m_fixed = false;
}

void TimeStampValues::select(Option option, bool selected)
{
    // Selecting an option replaces whichever one was chosen. Deselecting clears only the current
    // option, so setKeepDays(false) while Versions is chosen keeps Versions.
    if (selected)
        m_option = option;
    else if (m_option == option)
        m_option = Option::None;
}

void DestinationValues::setDestination(int value)
{
    // A value outside 0 to 3 is ignored, and the previous destination stays.
    if (value >= 0 && value <= 3)
        m_destination = value;
}

void DestinationValues::SelectCDBurnerDrive(const QString &drive)
{
    m_cdDrive = QStringLiteral("CD/DVD writer,") + drive;
}

QString DestinationValues::Summary() const
{
    switch (m_destination) {
    case 0:
        return QStringLiteral("Folder %1").arg(m_folder);
    case 1:
        return QStringLiteral("FTP server %1, location %2").arg(m_host, m_ftpFolder);
    case 2:
        return QStringLiteral("CD/DVD");
    case 3:
        return QStringLiteral("Removable disk %1").arg(m_removable);
    default:
        return QString();
    }
}

MethodValues::MethodValues(WindowsVersionCode version)
    : m_shadow(version == WindowsVersionCode::XP || version == WindowsVersionCode::Server2003 ? 1
                                                                                              : 0)
{}

QString MethodValues::Summary() const
{
    static const QStringList methods{QStringLiteral("Copy"), QStringLiteral("Full"),
                                     QStringLiteral("Differential"), QStringLiteral("Incremental")};
    static const QStringList levels{QStringLiteral("Store only"), QStringLiteral("Fastest"),
                                    QStringLiteral("Normal"), QStringLiteral("Maximum (portable)"),
                                    QStringLiteral("Maximum (enhanced)")};
    QStringList parts;
    if (m_method >= 0 && m_method < methods.size())
        parts << methods[m_method] + QStringLiteral(" backup");
    // The level is one-based: level 4 reads levels[3], "Maximum (portable)", and 0 or anything
    // above 5 adds nothing. Method 1, level 4 and verify 1 give "Full backup, compression Maximum
    // (portable), verified".
    if (m_level >= 1 && m_level <= levels.size())
        parts << QStringLiteral("compression ") + levels[m_level - 1];
    if (m_verify == 1)
        parts << QStringLiteral("verified");
    if (m_selfRestore == 1)
        parts << QStringLiteral("self-restorable");
    return parts.join(QStringLiteral(", "));
}

void EncryptionValues::setEncryptionMethod(int method)
{
    // Method 0 only unsecures and keeps the last nonzero level, so a later setSecured(true) brings
    // that level back.
    m_secured = method != 0;
    if (method != 0)
        m_level = method;
}

QString EncryptionValues::Summary() const
{
    switch (EncryptionMethod()) {
    case 0:
        return QStringLiteral("No encryption");
    case 1:
        return QStringLiteral("Zip encryption");
    case 2:
        return QStringLiteral("Strong encryption (128-bit AES)");
    case 3:
        return QStringLiteral("Strong encryption (192-bit AES)");
    case 4:
        return QStringLiteral("Strong encryption (256-bit AES)");
    default:
        return QString();
    }
}

} // namespace quorin::jobeditor
