#pragma once
// Reads JSON text into the client's JSON type (members kept in their order) in time about linear
// in the text. The JSON library's own reader is slow on large answers in two ways: it looks up
// every new member of an object among the members already read (quadratic in an object of many
// members, such as a realtime-database node with thousands of children), and each time an
// object's store of members grows it copies every member's whole value (its member names are
// constant, so the members cannot be moved), which for a nested answer copies large parts of it
// again and again. This reader collects an object's members and stores them once, in a store of
// their final size, when the object is complete; repeated names are looked for then, pair by pair
// in a small object and by sorting the names of a large one. The result equals the library's: a
// member named twice keeps its first place and its last value.
#include "cloud/client/FirebaseHelpers.h"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// Nothing when the text is not valid JSON.
std::optional<TJSON> ReadJSON(std::string_view Text);
// The same for a text in pieces, read in place; PieceRead(i) is called once piece i has been read
// (its memory may go then).
std::optional<TJSON> ReadJSON(const std::vector<std::string_view> &Pieces,
                              const std::function<void(size_t)> &PieceRead = nullptr);
