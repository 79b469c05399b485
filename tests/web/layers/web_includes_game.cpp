// Compiled as web backend code, this must fail: the backend's include root has no game headers.
// The layer test builds it and expects the build to break.
#include "platform/web/page_platform.h"
#include "session/game.h"
