/*
 * Fills the table of tracks in one pass over the positions, then corrects a single pair.
 */
#include "graph/track_assignment.h"

namespace qv {

std::array<int, kChannelCount> AssignTracks(const std::array<const TChanel*, kChannelCount>& channels,
                                            const std::array<PropChan, kChannelCount>& props) {
  std::array<int, kChannelCount> tracks{};
  int k = 0;
  for (int pos = 0; pos < kChannelCount; ++pos) {
    const TChanel* ch = channels[static_cast<size_t>(pos)];
    if (ch == nullptr || ch->number < 0) continue;
    int preferred = -1;
    // The record is found by channel number, not by position; a number beyond the table has no
    // preference.
    if (ch->number < kChannelCount) preferred = props[static_cast<size_t>(ch->number)].track;
    // A channel with a preference uses up a turn too. For k = 4 without one, 4 / 3 % 3 + 1 gives
    // track 2.
    tracks[static_cast<size_t>(pos)] = (preferred >= 1 && preferred <= kTrackCount) ? preferred : (k / 3) % 3 + 1;
    ++k;
  }
  // The collar locator's maximum and minimum on one track.
  constexpr int kMax = 23, kMin = 24;
  if (tracks[kMax] != 0 && tracks[kMin] != 0 && tracks[kMax] != tracks[kMin]) tracks[kMax] = tracks[kMin];
  return tracks;
}

int HighestTrack(const std::array<int, kChannelCount>& tracks) {
  int n = 0;
  for (int t : tracks)
    if (t > n) n = t;
  return n;
}

}  // namespace qv
