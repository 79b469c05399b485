// Compiled as platform code, this must fail: the platform's include root has no game headers.
// The layer test builds it and expects the build to break.
#include "platform/display.h"
#include "round/round.h"
