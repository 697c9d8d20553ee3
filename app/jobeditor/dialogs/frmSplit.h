#pragma once
// The split dialog of a destination: whether the archive is split into parts and how large they
// are. The destination page owns two (Folder and CD/DVD; only the CD/DVD one offers "Use
// available space"); they keep their settings between showings and OK only hides them. Setting
// a control from outside brings the enabled states in line just as the user's click does.

#include "jobeditor/JobValues.h"

#include <QDialog>

#include <cstdint>
#include <memory>

namespace Ui {
class frmSplit;
}

namespace quorin::jobeditor {

class frmSplit : public QDialog
{
    Q_OBJECT
public:
    static constexpr int OtherIndex = 10; // "Other" in the size list

    frmSplit(bool spanningAvailable, QWidget *parent = nullptr);
    ~frmSplit() override;

    int Split() const;
    void setSplit(int value);
    bool FixedSize() const;
    void setFixedSize(bool selected);
    bool AvailableSpace() const;
    void setAvailableSpace(bool selected);
    int SizeIndex() const;
    void setSizeIndex(int index);
    QString OtherSize() const;
    void setOtherSize(const QString &size);
    int MetricIndex() const;
    void setMetricIndex(int index);
    bool SpanningAvailable() const { return m_spanningAvailable; }
    void setSpanningAvailable(bool available);

    SplitValues values() const;
    void setValues(const SplitValues &values);

private:
    void SplitChange();
    void pUpdateSplitSizeControls();
    void optSplitAvailSpace_Click();

    std::unique_ptr<Ui::frmSplit> ui;
    bool m_spanningAvailable;
};

} // namespace quorin::jobeditor
