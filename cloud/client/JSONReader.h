#pragma once
// Reads JSON text into the client's JSON type (members kept in their order). The JSON library's
// own reader looks up every new member of an object among the members already read, which makes
// an object of many members (a realtime-database node with thousands of children) quadratic; this
// reader appends the members as they come and, once an object is complete, looks for repeated
// names pair by pair in a small object and by sorting the names of a large one. The result equals
// the library's: a member named twice keeps its first place and its last value.
#include "cloud/client/FirebaseHelpers.h"

#include <optional>
#include <string_view>

// Nothing when the text is not valid JSON.
std::optional<TJSON> ReadJSON(std::string_view Text);
