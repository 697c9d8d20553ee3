#pragma once
// The start-up module of Ferrovale.

namespace quorin::mFerrovale {

// The program's entry: the main window's start-up sequence runs here. Until the main window
// exists, the program starts its application object, says that there is no window yet on
// stderr and ends with 0.
int Main(int argc, char **argv);

} // namespace quorin::mFerrovale
