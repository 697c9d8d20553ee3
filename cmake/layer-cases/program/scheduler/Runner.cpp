#include "engine/cQuorinBackup.h"
