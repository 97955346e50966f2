#pragma once

#include <vector>

class AudioTap;

/** Reads the tap's newest n frames (n limited to 1..32768), oldest first, into left and right,
    and their mid, (left + right) × 0.5, into mid; each vector is resized to n, so it keeps its
    capacity from tick to tick. A tap that never had audio gives zeros. [[ any_thread ]]
*/
void readMono (const AudioTap& tap, std::vector<float>& left, std::vector<float>& right, std::vector<float>& mid, int n);
