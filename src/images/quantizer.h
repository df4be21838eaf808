#pragma once
// Colour quantiser: chooses a palette of at most 256 colours for an image
// from a 15-bit colour histogram. Colours that occur often enough become
// candidates; when more remain than wanted, a well-spread subset is picked,
// starting from the candidate nearest to white.
//
// Pure function of the image's pixels; safe to run on any thread as long as
// the image is not changed meanwhile.

#include <cstdint>
#include <vector>

#include "images/dib_graphic.h"

namespace plenor {

// A candidate colour: the key's 5-bit components times 8.
struct TCandidateColour {
  uint8_t Blue = 0;
  uint8_t Green = 0;
  uint8_t Red = 0;
  friend bool operator==(const TCandidateColour&, const TCandidateColour&) = default;
};

uint16_t ColourKey15(TRgbValue rgb);
TCandidateColour KeyToColour(uint16_t key);
int ColourDistance2(const TCandidateColour& a, const TCandidateColour& b);
int ColourDistance2(const TCandidateColour& a, TRgbValue b);
// Index of the first candidate nearest to rgb (-1 for an empty list).
int NearestCandidate(const TCandidateColour* list, int count, TRgbValue rgb);
// Index in [first, end) of the candidate least like the chosen ones
// list[0 .. first-1]: the smallest sum of 2^30 div d^2 below 2^30, the first
// of equal ones; first itself when none is below 2^30.
int MostDistinctCandidate(const TCandidateColour* list, int first, int end);
// Reorders list so that its first `wanted` entries are the spread selection,
// reporting progress (position i of wanted) through event.
void SelectSpreadColours(std::vector<TCandidateColour>& list, int wanted, int& lastPercent,
                         const TPercentDoneEvent& event);

// Fills palette with min(maxColours, 256) entries chosen for image; entries
// beyond the candidates stay black. An image in which no colour occurs often
// enough takes its distinct colours as candidates instead (never an
// all-black palette). Event (Sender none) receives the selection's progress;
// lastPercent is the caller's, as with ReportPercent.
void Quantize(const TDibGraphic& image, TLogPalette& palette, int maxColours, int& lastPercent,
              const TPercentDoneEvent& event = {});

}  // namespace plenor
