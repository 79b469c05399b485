// The directory in the store. Its keys, after the prefix:
//   servers           sorted set: each live server's id, scored by when its entry lapses (ms)
//   server:ID         hash: link, port, region, version, sessions, most, machines; it lapses too
//   waiting           sorted set: the public sessions on their titles, scored by when they lapse
//   session:CODE      hash: server, kind (public/private), waiting (1/0), machines, revision,
//                     opened (ms), kept (1 while its server has not opened it yet)
//   seats:CODE        sorted set: a seat held for a machine on its way, "ADDRESS|NONCE", scored
//                     by when the hold lapses
//   listing:VERSION   the last listing made, as JSON, kept for a second
// Time is the store's own (TIME), so the servers' clocks never need to agree. Every sorted set
// is trimmed of what lapsed whenever a script reads it, and every hash lapses by itself.
#include "platform/redis/directory_scripts.h"

#include <string>

namespace korva::directory_scripts {
namespace {

// What every script begins with.
constexpr const char* kPrelude = R"lua(
local p = ARGV[1]
local life = tonumber(ARGV[2])
local hold = tonumber(ARGV[3])
local listingLife = tonumber(ARGV[4])
local clock = redis.call('TIME')
local now = tonumber(clock[1]) * 1000 + math.floor(tonumber(clock[2]) / 1000)
local seatCount = 4
local listedAtMost = 100

local function trim(index)
  redis.call('ZREMRANGEBYSCORE', index, '-inf', now)
end

-- The seats held for machines on their way to a session, the lapsed ones dropped.
local function held(code)
  local seats = p .. 'seats:' .. code
  trim(seats)
  return redis.call('ZCARD', seats)
end

local function holdSeat(code, address, nonce)
  local seats = p .. 'seats:' .. code
  redis.call('ZADD', seats, now + hold, address .. '|' .. nonce)
  redis.call('PEXPIRE', seats, hold)
end

local function forget(code)
  redis.call('DEL', p .. 'session:' .. code, p .. 'seats:' .. code)
  redis.call('ZREM', p .. 'waiting', code)
end

-- The live servers of a version, in the order of their index, each as
-- {id, link, region, sessions, most, machines, port}.
local function liveServers(version)
  trim(p .. 'servers')
  local found = {}
  for _, id in ipairs(redis.call('ZRANGE', p .. 'servers', 0, -1)) do
    local s = redis.call('HMGET', p .. 'server:' .. id, 'link', 'region', 'version', 'sessions',
                         'most', 'machines', 'port')
    if s[1] and s[3] == version then
      table.insert(found, {id, s[1], s[2], tonumber(s[4]), tonumber(s[5]), tonumber(s[6]),
                           tonumber(s[7])})
    end
  end
  return found
end

-- The public sessions waiting with room on those servers, as quick play takes them: the most
-- machines (with the seats held) first, then the longest waiting, each as
-- {code, server, link, region, machines, waited, port}.
local function waitingSessions(servers)
  local byId = {}
  for _, s in ipairs(servers) do byId[s[1]] = s end
  trim(p .. 'waiting')
  local found = {}
  for _, code in ipairs(redis.call('ZRANGE', p .. 'waiting', 0, -1)) do
    local s = redis.call('HMGET', p .. 'session:' .. code, 'server', 'kind', 'waiting',
                         'machines', 'opened')
    if not s[1] then
      redis.call('ZREM', p .. 'waiting', code)
    else
      local server = byId[s[1]]
      if server and s[2] == 'public' and s[3] == '1' then
        local taken = tonumber(s[4]) + held(code)
        if taken < seatCount then
          table.insert(found, {code, s[1], server[2], server[3], taken, now - tonumber(s[5]),
                               server[7]})
        end
      end
    end
  end
  table.sort(found, function(a, b)
    if a[5] ~= b[5] then return a[5] > b[5] end
    if a[6] ~= b[6] then return a[6] > b[6] end
    return a[1] < b[1]
  end)
  return found
end

-- The server with the least load (sessions against its most) that has room, the asking one
-- first among the least; nil when every one is full.
local function leastLoaded(servers, asking, excluded)
  local chosen, chosenLoad
  for _, s in ipairs(servers) do
    if s[1] ~= excluded and s[4] < s[5] then
      local load = s[4] / s[5]
      if chosen == nil or load < chosenLoad or (load == chosenLoad and s[1] == asking) then
        chosen, chosenLoad = s, load
      end
    end
  end
  return chosen
end

-- A session kept for a server that has not opened it yet, with the first seat held. False when
-- the code is taken already.
local function keepSession(code, server, kind, address, nonce)
  local key = p .. 'session:' .. code
  if redis.call('EXISTS', key) == 1 then return false end
  redis.call('HSET', key, 'server', server[1], 'kind', kind,
             'waiting', kind == 'public' and '1' or '0', 'machines', 0, 'revision', 0,
             'opened', now, 'kept', '1')
  redis.call('PEXPIRE', key, hold)
  if kind == 'public' then redis.call('ZADD', p .. 'waiting', now + hold, code) end
  holdSeat(code, address, nonce)
  -- Counted at once, so that the next new session goes elsewhere if this one tipped the load.
  redis.call('HINCRBY', p .. 'server:' .. server[1], 'sessions', 1)
  return true
end
)lua";

// ARGV[5..]: id, link, port, region, version, sessions, most, machines, the count of sessions,
// each as code, kind, waiting, machines, revision, age (ms); then the count of codes gone and
// the codes.
constexpr const char* kAnnounce = R"lua(
local id = ARGV[5]
local server = p .. 'server:' .. id
redis.call('HSET', server, 'link', ARGV[6], 'port', ARGV[7], 'region', ARGV[8],
           'version', ARGV[9], 'sessions', ARGV[10], 'most', ARGV[11], 'machines', ARGV[12])
redis.call('PEXPIRE', server, life)
redis.call('ZADD', p .. 'servers', now + life, id)
local at = 14
for _ = 1, tonumber(ARGV[13]) do
  local code, kind, waiting, machines = ARGV[at], ARGV[at + 1], ARGV[at + 2], ARGV[at + 3]
  local revision, age = tonumber(ARGV[at + 4]), tonumber(ARGV[at + 5])
  at = at + 6
  local key = p .. 'session:' .. code
  local known = redis.call('HMGET', key, 'server', 'revision')
  if not known[1] or known[1] == id then
    if not known[1] then redis.call('HSET', key, 'opened', now - age) end
    if not known[2] or tonumber(known[2]) < revision then
      redis.call('HSET', key, 'server', id, 'kind', kind, 'waiting', waiting,
                 'machines', machines, 'revision', revision, 'kept', '0')
    end
    redis.call('PEXPIRE', key, life)
    local stands = redis.call('HMGET', key, 'kind', 'waiting', 'kept')
    if stands[1] == 'public' and stands[2] == '1' then
      redis.call('ZADD', p .. 'waiting', now + life, code)
    else
      redis.call('ZREM', p .. 'waiting', code)
    end
  end
end
for _ = 1, tonumber(ARGV[at]) do
  at = at + 1
  if redis.call('HGET', p .. 'session:' .. ARGV[at], 'server') == id then forget(ARGV[at]) end
end
return 1
)lua";

// ARGV[5..]: id, then the server's codes.
constexpr const char* kWithdraw = R"lua(
local id = ARGV[5]
redis.call('DEL', p .. 'server:' .. id)
redis.call('ZREM', p .. 'servers', id)
for at = 6, #ARGV do
  if redis.call('HGET', p .. 'session:' .. ARGV[at], 'server') == id then forget(ARGV[at]) end
end
return 1
)lua";

// ARGV[5]: the version. Returns {servers, sessions}. Every server asks for it every few seconds,
// so it is made once a second at most and kept that long for all of them.
constexpr const char* kListing = R"lua(
local kept = p .. 'listing:' .. ARGV[5]
local made = listingLife > 0 and redis.call('GET', kept)
if made then return cjson.decode(made) end
local servers = liveServers(ARGV[5])
local sessions = waitingSessions(servers)
-- No lobby shows more than the fullest of them.
for at = #sessions, listedAtMost + 1, -1 do sessions[at] = nil end
local listing = {servers, sessions}
if listingLife > 0 then redis.call('SET', kept, cjson.encode(listing), 'PX', listingLife) end
return listing
)lua";

// ARGV[5..]: id, version, address, nonce, the code a new session takes. Returns
// {'waiting', code, server, link, port}, {'new', code, server, link, port}, {'nowhere'} or
// {'again'} (the new code is taken).
constexpr const char* kQuickPlay = R"lua(
local id, version, address, nonce, code = ARGV[5], ARGV[6], ARGV[7], ARGV[8], ARGV[9]
local servers = liveServers(version)
local best = waitingSessions(servers)[1]
if best then
  holdSeat(best[1], address, nonce)
  local key = p .. 'session:' .. best[1]
  if redis.call('HGET', key, 'kept') == '1' then
    -- A session its server has not opened yet lives as long as the seats held in it.
    redis.call('PEXPIRE', key, hold)
    redis.call('ZADD', p .. 'waiting', now + hold, best[1])
  end
  return {'waiting', best[1], best[2], best[3], best[7]}
end
local chosen = leastLoaded(servers, id, nil)
if not chosen then return {'nowhere'} end
if not keepSession(code, chosen, 'public', address, nonce) then return {'again'} end
return {'new', code, chosen[1], chosen[2], chosen[7]}
)lua";

// ARGV[5..]: id, version, address, nonce, the new session's code.
constexpr const char* kNewSessionElsewhere = R"lua(
local id, version, address, nonce, code = ARGV[5], ARGV[6], ARGV[7], ARGV[8], ARGV[9]
local chosen = leastLoaded(liveServers(version), nil, id)
if not chosen then return {'nowhere'} end
if not keepSession(code, chosen, 'private', address, nonce) then return {'again'} end
return {'new', code, chosen[1], chosen[2], chosen[7]}
)lua";

// ARGV[5..]: id, code. Returns {'unknown'}, {'kept', kind} or {'elsewhere', kind, link, port}.
constexpr const char* kFind = R"lua(
local id, code = ARGV[5], ARGV[6]
local s = redis.call('HMGET', p .. 'session:' .. code, 'server', 'kind', 'kept')
if not s[1] then return {'unknown'} end
if s[1] == id then
  if s[3] == '1' then return {'kept', s[2]} end
  return {'unknown'}
end
local there = redis.call('HMGET', p .. 'server:' .. s[1], 'link', 'port')
if not there[1] then return {'unknown'} end
return {'elsewhere', s[2], there[1], tonumber(there[2])}
)lua";

// ARGV[5..]: id, code, address, the machines placed before this one, the revision. Returns
// 'seated', 'full' or 'unknown'.
constexpr const char* kArrive = R"lua(
local id, code, address = ARGV[5], ARGV[6], ARGV[7]
local placed, revision = tonumber(ARGV[8]), tonumber(ARGV[9])
local key = p .. 'session:' .. code
local s = redis.call('HMGET', key, 'server', 'kept', 'revision')
if s[1] ~= id then return 'unknown' end
local seats = p .. 'seats:' .. code
trim(seats)
local mine
local start = address .. '|'
for _, seat in ipairs(redis.call('ZRANGE', seats, 0, -1)) do
  if string.sub(seat, 1, #start) == start then
    mine = seat
    break
  end
end
local others = redis.call('ZCARD', seats)
if mine then others = others - 1 end
if not mine and placed + others >= seatCount then return 'full' end
if mine then redis.call('ZREM', seats, mine) end
if tonumber(s[3]) < revision then
  redis.call('HSET', key, 'machines', placed + 1, 'revision', revision)
end
if s[2] == '1' then
  -- Opened now: it lives as its server's other sessions do, renewed with them.
  redis.call('HSET', key, 'kept', '0')
  redis.call('PEXPIRE', key, life)
  if redis.call('HGET', key, 'kind') == 'public' then
    redis.call('ZADD', p .. 'waiting', now + life, code)
  end
end
return 'seated'
)lua";

// A script: its prelude and its body, made once and kept for the program's life.
struct Made {
  std::string source;
  RedisScript script;
  explicit Made(const char* body) : source(std::string{kPrelude} + body), script{source} {}
};

}  // namespace

// Made at first use, by whichever thread comes first (a static's start is made once).
const RedisScript& announce() {
  static const Made made{kAnnounce};
  return made.script;
}
const RedisScript& withdraw() {
  static const Made made{kWithdraw};
  return made.script;
}
const RedisScript& listing() {
  static const Made made{kListing};
  return made.script;
}
const RedisScript& quickPlay() {
  static const Made made{kQuickPlay};
  return made.script;
}
const RedisScript& newSessionElsewhere() {
  static const Made made{kNewSessionElsewhere};
  return made.script;
}
const RedisScript& find() {
  static const Made made{kFind};
  return made.script;
}
const RedisScript& arrive() {
  static const Made made{kArrive};
  return made.script;
}

}  // namespace korva::directory_scripts
