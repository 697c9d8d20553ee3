#pragma once
// Records validation messages with the object name of the box each points at, for the pages'
// and windows' tests; nothing is shown.

#include "kit/mPopUpBalloon.h"

#include <QWidget>

#include <vector>

namespace quorin::test {

class RecordingValidation : public kit::ValidationMessages
{
public:
    struct Shown
    {
        QString box;
        QString title;
        QString text;
        bool boxVisible = false;
    };
    void ShowValidationMessage(QWidget *box, const QString &title, const QString &text) override
    {
        shown.push_back(
            {box ? box->objectName() : QString(), title, text, box && box->isVisible()});
    }
    std::vector<Shown> shown;
};

} // namespace quorin::test
