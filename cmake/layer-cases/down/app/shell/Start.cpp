#include "kit/ImageLists.h"
#include "jobeditor/JobEditorEntry.h"
#include "job/cJobStore.h"
