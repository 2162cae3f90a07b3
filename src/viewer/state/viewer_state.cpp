#include "viewer/state/viewer_state.h"

ViewerState viewer;

char** expandedArgs;
int expandedArgsCapacity;
