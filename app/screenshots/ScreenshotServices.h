#pragma once
// The services of the windows in the screenshots: real dialogs and balloons, a sample disc
// writer and a sample USB stick, so every kind of destination can be shown on any machine.

#include "jobeditor/EditorServices.h"

namespace quorin::screenshots {

jobeditor::EditorServices services();

} // namespace quorin::screenshots
