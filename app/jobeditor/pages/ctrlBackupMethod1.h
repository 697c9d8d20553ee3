#pragma once
// The method page: backup method (copy, full, differential, incremental) with pictures rating
// each, compression level, verification, a self-restorable archive and shadow copies of open
// files. It owns the time-stamp dialog, offered for the copy and full methods only. The shadow
// copy box can be changed where the platform makes shadow copies (version codes 8 and 9) and
// starts ticked there.

#include "jobeditor/JobValues.h"
#include "jobeditor/dialogs/frmTimeStamp.h"

#include "core/ValueCodes.h"

#include <QWidget>

#include <array>
#include <memory>

namespace Ui {
class ctrlBackupMethod1;
}

namespace quorin::jobeditor {

// The name of a method (0..3) and of a compression level (1..5); empty outside.
QString methodName(int method);
QString compressionLevelName(int level);

class ctrlBackupMethod1 : public QWidget
{
    Q_OBJECT
public:
    explicit ctrlBackupMethod1(WindowsVersionCode version, QWidget *parent = nullptr);
    ~ctrlBackupMethod1() override;

    // The page's values with those of its time-stamp dialog.
    MethodValues values() const;
    void setValues(const MethodValues &values);

    int Method() const;
    void setMethod(int method);
    int ShadowCopy() const;
    void setShadowCopy(int value);
    int CompressionLevel() const;
    void setCompressionLevel(int level);
    int VerifyBackup() const;
    void setVerifyBackup(int value);
    int SelfRestore() const;
    void setSelfRestore(int value);
    frmTimeStamp &TimeStamp() { return *m_timeStamp; }
    frmTimeStamp &TimeStampWindow() { return *m_timeStamp; }

    // The rating of backup time, restore time and backup space now shown, quarters 1..4.
    std::array<int, 3> Ratings() const { return m_ratings; }

private:
    void pShowMethodInfo(int method);
    void pShowCompressionLevel(int level);
    void cmdTimeStamp_Click();

    std::unique_ptr<Ui::ctrlBackupMethod1> ui;
    frmTimeStamp *m_timeStamp;
    std::array<int, 3> m_ratings{};
};

} // namespace quorin::jobeditor
