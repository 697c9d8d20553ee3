#include "app/shell/JobCommands.h"
