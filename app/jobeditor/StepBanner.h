#pragma once
// The banner of a wizard step or an editor tab: icon, title and description.

#include "kit/ImageLists.h"
#include "kit/PageBanner.h"

namespace quorin::jobeditor {

class StepBanner
{
public:
    // The banner icons come from the install folder's icon files; a missing one is drawn.
    StepBanner();

    // A wizard step 2..10 (the editor's tabs use 2, 4, 5, 7, 8, 9, 10); another step changes
    // nothing.
    void DisplayTitle(int step, kit::PageBanner &banner) const;

private:
    kit::cVBALImageList m_banners; // 24 x 24, by key: "NAME", "SOURCE", ...
};

} // namespace quorin::jobeditor
