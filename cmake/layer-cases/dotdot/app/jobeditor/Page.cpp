#include "../shell/JobCommands.h"
