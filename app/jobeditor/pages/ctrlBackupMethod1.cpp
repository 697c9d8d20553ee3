/*
 * Shows and edits the backup method page: a slider picks one of four methods from the Methods
 * table, which drives the method label, three rating pictures and whether the time-stamp button is
 * usable, and a second slider picks a compression level named from Levels. Slider signals feed
 * pShowMethodInfo and pShowCompressionLevel, so every change of position, whether from the user or
 * from setMethod and setCompressionLevel, refreshes the labels. values and setValues gather or
 * spread the whole page, including the time-stamp dialog the page creates with itself as parent.
 */
#include "jobeditor/pages/ctrlBackupMethod1.h"

#include "ui_ctrlBackupMethod1.h"

#include "jobeditor/dialogs/frmTimeStamp.h"
#include "jobeditor/pages/BoxValue.h"

#include <QPainter>

namespace quorin::jobeditor {

namespace {

// One backup method as the page shows it; timeStamps decides whether the time-stamp button is
// usable, and each rating is the number of filled quarters in its picture.
struct MethodRow
{
    const char *name;
    bool timeStamps;
    std::array<int, 3> ratings; // backup time, restore time, backup space
};

// Indexed by the backup-type slider's position 0..3; Incremental at 3, for example, shows one
// quarter for backup time, four for restore time and one for space.
constexpr std::array<MethodRow, 4> Methods = {{
    {"Copy Backup", true, {4, 1, 4}},
    {"Full Backup", true, {4, 1, 3}},
    {"Differential Backup", false, {2, 2, 2}},
    {"Incremental Backup", false, {1, 4, 1}},
}};

// Named by compression level 1..5 but stored from index 0, so level 1 reads Levels[0], "Store
// only".
constexpr std::array<const char *, 5> Levels = {"Store only", "Fastest", "Normal",
                                                "Maximum (portable)", "Maximum (enhanced)"};

// A circle filled by quarters, clockwise from the top.
QPixmap ratingPicture(int quarters)
{
    constexpr int Size = 20;
    QPixmap picture(Size, Size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(2, 2, Size - 4, Size - 4);
    painter.setPen(QPen(QColor(0x33, 0x55, 0x99), 1.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(circle);
    painter.setBrush(QColor(0x33, 0x66, 0xcc));
    // Qt takes angles in sixteenths of a degree: 90 * 16 starts at twelve o'clock and a negative
    // span runs clockwise, so 3 quarters sweeps -4320, that is 270 degrees.
    painter.drawPie(circle, 90 * 16, -quarters * 90 * 16);
    return picture;
}

} // namespace

QString methodName(int method)
{
    // Any index outside 0..3 gives an empty string instead of reading past the table.
    return method >= 0 && method < int(Methods.size()) ? QLatin1String(Methods[method].name)
                                                       : QString();
}

QString compressionLevelName(int level)
{
    // Level 0 or 6 gives an empty string, which pShowCompressionLevel takes as "keep the old
    // label".
    return level >= 1 && level <= int(Levels.size()) ? QLatin1String(Levels[level - 1]) : QString();
}

ctrlBackupMethod1::ctrlBackupMethod1(WindowsVersionCode version, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::ctrlBackupMethod1>()),
      m_timeStamp(new frmTimeStamp(this))
{
    ui->setupUi(this);
    // The shadow-copy box is usable only on these two version codes; everywhere else it is
    // disabled and unticked.
    const bool shadow =
        version == WindowsVersionCode::XP || version == WindowsVersionCode::Server2003;
    ui->chkVolShadowCopy->setEnabled(shadow);
    ui->chkVolShadowCopy->setChecked(shadow);
    connect(ui->sldBackupType, &QSlider::valueChanged, this, &ctrlBackupMethod1::pShowMethodInfo);
    connect(ui->sldCompressionLevel, &QSlider::valueChanged, this,
            &ctrlBackupMethod1::pShowCompressionLevel);
    connect(ui->cmdTimeStamp, &QPushButton::clicked, this, &ctrlBackupMethod1::cmdTimeStamp_Click);
    // setValue emits valueChanged only when the position really changes, so each label is also
    // filled by a direct call; level 4 then shows "Maximum (portable)" and method 1 "Full Backup"
    // even if the form already sat there.
    ui->sldCompressionLevel->setValue(4);
    pShowCompressionLevel(4);
    ui->sldBackupType->setValue(1);
    pShowMethodInfo(1);
}

ctrlBackupMethod1::~ctrlBackupMethod1() = default;

int ctrlBackupMethod1::Method() const
{
    return ui->sldBackupType->value();
}

void ctrlBackupMethod1::setMethod(int method)
{
    ui->sldBackupType->setValue(method);
}

int ctrlBackupMethod1::ShadowCopy() const
{
    return boxValue(*ui->chkVolShadowCopy);
}

void ctrlBackupMethod1::setShadowCopy(int value)
{
    setBoxValue(*ui->chkVolShadowCopy, value);
}

int ctrlBackupMethod1::CompressionLevel() const
{
    return ui->sldCompressionLevel->value();
}

void ctrlBackupMethod1::setCompressionLevel(int level)
{
    ui->sldCompressionLevel->setValue(level);
}

int ctrlBackupMethod1::VerifyBackup() const
{
    return boxValue(*ui->chkVerifyBackup);
}

void ctrlBackupMethod1::setVerifyBackup(int value)
{
    setBoxValue(*ui->chkVerifyBackup, value);
}

int ctrlBackupMethod1::SelfRestore() const
{
    return boxValue(*ui->chkSelfRestore);
}

void ctrlBackupMethod1::setSelfRestore(int value)
{
    setBoxValue(*ui->chkSelfRestore, value);
}

MethodValues ctrlBackupMethod1::values() const
{
    MethodValues values;
    // The slider position becomes the enum value directly, so this relies on slider positions
    // lining up with BackupMethod values.
    values.Method = static_cast<BackupMethod>(Method());
    // Only a box value of 1 counts as ticked, here and in the two fields below.
    values.ShadowCopy = ShadowCopy() == 1;
    values.level = static_cast<quorin::CompressionLevel>(ui->sldCompressionLevel->value());
    values.VerifyBackup = VerifyBackup() == 1;
    values.SelfRestore = SelfRestore() == 1;
    values.timeStamp = m_timeStamp->values();
    return values;
}

void ctrlBackupMethod1::setValues(const MethodValues &values)
{
    // Each setter goes through its widget, so a moved slider fires its signal and the method
    // label, ratings and time-stamp button follow.
    setMethod(toInt(values.Method));
    setShadowCopy(values.ShadowCopy ? 1 : 0);
    setCompressionLevel(toInt(values.level));
    setVerifyBackup(values.VerifyBackup ? 1 : 0);
    setSelfRestore(values.SelfRestore ? 1 : 0);
    m_timeStamp->setValues(values.timeStamp);
}

void ctrlBackupMethod1::pShowMethodInfo(int method)
{
    // Positions outside 0..3 leave the previous label, pictures and ratings in place.
    if (method < 0 || method >= int(Methods.size()))
        return;
    const MethodRow &row = Methods[method];
    ui->cmdTimeStamp->setEnabled(row.timeStamps);
    ui->cmdTimeStamp->setText(row.timeStamps ? QStringLiteral("Time Stamp...")
                                             : QStringLiteral("(no time stamp)"));
    ui->lblBackupType->setText(QLatin1String(row.name));
    // Kept so Ratings() reports exactly the pictures now shown.
    m_ratings = row.ratings;
    QLabel *const places[] = {ui->imgBackupTime, ui->imgRestoreTime, ui->imgBackupSpace};
    for (int i = 0; i < 3; ++i)
        places[i]->setPixmap(ratingPicture(row.ratings[i]));
}

void ctrlBackupMethod1::pShowCompressionLevel(int level)
{
    const QString name = compressionLevelName(level);
    if (!name.isEmpty())
        ui->lblCompressionLevel->setText(name);
}

void ctrlBackupMethod1::cmdTimeStamp_Click()
{
    m_timeStamp->setWindowModality(Qt::WindowModal);
    // WindowModal blocks only this page's window, and open() returns at once instead of waiting
    // for the dialog to close.
    m_timeStamp->open();
}

} // namespace quorin::jobeditor
