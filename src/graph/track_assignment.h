#pragma once
// Which track of the graph window shows each displayable channel when the
// graph window opens: the channel's preferred track, else three channels per
// track in turn; the collar locator's maximum and minimum share one track.
#include <array>

#include "data/channel_series.h"
#include "settings/settings.h"

namespace qv {

constexpr int kTrackCount = 3;

// Track (1..3) of the channel at every position, 0 where no channel with a
// number >= 0 stands. Channels are counted k = 0, 1, ... in position order;
// a channel whose PropChan record names track 1, 2 or 3 goes there, any
// other to (k div 3) mod 3 + 1. Then, when positions 23 and 24 both have a
// track and they differ, position 23 takes the track of position 24.
std::array<int, kChannelCount> AssignTracks(const std::array<const TChanel*, kChannelCount>& channels,
                                            const std::array<PropChan, kChannelCount>& props);

// The highest track number used (0 when none).
int HighestTrack(const std::array<int, kChannelCount>& tracks);

}  // namespace qv
