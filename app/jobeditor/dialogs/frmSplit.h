#pragma once
// The split dialog of a destination: whether the archive is split into parts and how large they
// are. The destination page owns two (Folder and CD/DVD; only the CD/DVD one offers "Use
// available space"); they keep their settings between showings and OK only hides them. Setting
// a control from outside brings the enabled states in line just as the user's click does.

#include "jobeditor/pages/PageInterfaces.h"

#include <QDialog>

#include <cstdint>
#include <memory>

namespace Ui {
class frmSplit;
}

namespace quorin::jobeditor {

class frmSplit : public QDialog, public SplitDialog
{
    Q_OBJECT
public:
    static constexpr int OtherIndex = 10; // "Other" in the size list

    frmSplit(bool spanningAvailable, QWidget *parent = nullptr);
    ~frmSplit() override;

    int Split() const override;
    void setSplit(int value) override;
    bool FixedSize() const override;
    void setFixedSize(bool selected) override;
    bool AvailableSpace() const override;
    void setAvailableSpace(bool selected) override;
    int SizeIndex() const override;
    void setSizeIndex(int index) override;
    QString OtherSize() const override;
    void setOtherSize(const QString &size) override;
    int MetricIndex() const override;
    void setMetricIndex(int index) override;
    bool SpanningAvailable() const override { return m_spanningAvailable; }
    void setSpanningAvailable(bool available) override;

    // Why the settings cannot be used, or none: a part size of "Other" must be a number of at
    // least 64 KiB that the archive writer can count.
    CheckResult Check() const;
    // The same for a size text and a unit position (0 bytes, 1 KB, 2 MB).
    static std::optional<QString> OtherSizeProblem(const QString &size, int metricIndex);

private:
    void SplitChange();
    void pUpdateSplitSizeControls();
    void optSplitAvailSpace_Click();

    std::unique_ptr<Ui::frmSplit> ui;
    bool m_spanningAvailable;
};

} // namespace quorin::jobeditor
