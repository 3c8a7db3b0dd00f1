// The starting keyword catalogue, in call order.
#include "keywords/SeedTree.h"

namespace {

// Each row's parent is the 1-based list position of its parent row, and 0 marks a root. For
// example, "Berlin" at position 14 names 12 ("Deutschland"), which names 11 ("Europa"), which
// names 10 ("Aufnahmeort"), a root. The list is split into two literals in "Br\xFC" "cke" because
// a hex escape would otherwise swallow the following hex digit "c".
constexpr std::array<SeedNode, kSeedNodeCount> kTree{{
    {"Aufnahmetechnik", 0},         //  1
    {"Makro", 1},                   //  2
    {"Panorama", 1},                //  3
    {"Infrarot", 1},                //  4
    {"Lomographie", 1},             //  5
    {"Montage", 1},                 //  6
    {"Experiment", 1},              //  7
    {"Luftaufnahme", 1},            //  8
    {"Schwarz-Weiss", 1},           //  9
    {"Aufnahmeort", 0},             // 10
    {"Europa", 10},                 // 11
    {"Deutschland", 11},            // 12
    {"Mecklenburg-Vorpommern", 12}, // 13
    {"Berlin", 12},                 // 14
    {"Adlershof", 14},              // 15
    {"Tiergarten", 14},             // 16
    {"Potsdamer Platz", 16},        // 17
    {"Brandenburger Tor", 16},      // 18
    {"Mitte", 14},                  // 19
    {"Fernsehturm", 19},            // 20
    {"Rheinland-Pfalz", 12},        // 21
    {"Aufnahmezeit", 0},            // 22
    {"Fr\xFChling", 22},            // 23
    {"Sommer", 22},                 // 24
    {"Herbst", 22},                 // 25
    {"Winter", 22},                 // 26
    {"Nacht", 22},                  // 27
    {"Bildinhalt", 0},              // 28
    {"Tier", 28},                   // 29
    {"S\xE4ugetier", 29},           // 30
    {"Vogel", 29},                  // 31
    {"Fisch", 29},                  // 32
    {"Lurch", 29},                  // 33
    {"Molch", 33},                  // 34
    {"Kr\xF6te", 33},               // 35
    {"Frosch", 33},                 // 36
    {"Salamander", 33},             // 37
    {"Kriechtier", 29},             // 38
    {"Plfanze", 28},                // 39 (spelled so in the shipped catalogue)
    {"Landschaft", 28},             // 40
    {"See", 40},                    // 41
    {"Strand", 40},                 // 42
    {"D\xFCnen", 42},               // 43
    {"Deich", 42},                  // 44
    {"Berg", 40},                   // 45
    {"Fluss", 40},                  // 46
    {"Bach", 40},                   // 47
    {"Wald", 40},                   // 48
    {"Wiese", 40},                  // 49
    {"Moor", 40},                   // 50
    {"Feld", 40},                   // 51
    {"Himmel", 40},                 // 52
    {"Mensch", 28},                 // 53
    {"Port\xE4t", 28},              // 54 (spelled so in the shipped catalogue)
    {"Architektur", 28},            // 55
    {"Bahnhof", 55},                // 56
    {"Brunnen", 55},                // 57
    {"Burg", 55},                   // 58
    {"Schloss", 55},                // 59
    {"Br\xFC" "cke", 55},           // 60
    {"Turm", 55},                   // 61
    {"Technik", 28},                // 62
    {"Flugzeug", 62},               // 63
    {"Bus", 62},                    // 64
    {"Bahn", 62},                   // 65
    {"Auto", 62},                   // 66
    {"Zweirad", 62},                // 67
    {"Schiff", 62},                 // 68
}};

// Catch a misplaced row at compile time: every parent precedes its child.
constexpr bool ParentsComeFirst() {
  // Row index i is list position i+1, so a parent is valid only if it lies in 0..i. For example,
  // index 11 ("Deutschland") may name at most 11. A row naming itself (12) or a later row fails,
  // as does a negative value.
  for (std::size_t i = 0; i < kTree.size(); ++i)
    if (kTree[i].parent < 0 || static_cast<std::size_t>(kTree[i].parent) > i) return false;
  // Roots (parent 0) always pass, so only rows that point forward or below zero reach the false
  // branch.
  return true;
}
// A misplaced or mistyped parent stops the build here, instead of a seed run registering a node
// under an id not yet returned.
static_assert(ParentsComeFirst());

}  // namespace

// Hands out a reference to the namespace-scope constant, which lives for the whole program, so
// callers can keep it.
const std::array<SeedNode, kSeedNodeCount>& SeedTree() { return kTree; }
