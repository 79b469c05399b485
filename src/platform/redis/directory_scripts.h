// The directory's Lua scripts, each run whole inside the store, so that what one server reads and
// writes there no other server's call comes between.
#pragma once

#include "platform/redis/redis_link.h"

namespace korva::directory_scripts {

// Every script takes the keys' prefix, the entries' lifetime, the seats' hold and the listing's
// (ms) first.
const RedisScript& announce();
const RedisScript& withdraw();
const RedisScript& listing();
const RedisScript& quickPlay();
const RedisScript& newSessionElsewhere();
const RedisScript& find();
const RedisScript& arrive();

}  // namespace korva::directory_scripts
