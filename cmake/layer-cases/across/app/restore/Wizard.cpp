#include "jobeditor/cBackupUI.h"
