// A page that reads a backend record with a reader that throws on a wrong type: the check of
// lenient reads must reject it.
#include "models/json.h"

inline QString friendName(const Json& entry) { return json::string(entry, "friend_username"); }
