// The starting keyword catalogue that the setup writes into a new database: four root
// topics for describing photographs (recording technique, place, time, picture content)
// and their subtopics, 68 nodes in call order. Words are Windows-1252 bytes, stored exactly
// as listed, misspellings included.
#pragma once

#include <array>

struct SeedNode {
  const char* word;
  // 1-based position of the parent node in the list; 0 for a root.
  int parent;
};

inline constexpr std::size_t kSeedNodeCount = 68;

// Parents always come before their children, so one pass in list order can register
// every node under the id its parent's registration returned.
const std::array<SeedNode, kSeedNodeCount>& SeedTree();
