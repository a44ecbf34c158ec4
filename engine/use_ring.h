// engine/use_ring.h: a ring of elements ordered by use, threaded through a vector.
//
// `ringHead` is the index of the least recently used member (-1: an empty ring); each member's
// `newer` link leads towards the most recent one, whose `newer` link returns to the head. T has
// int members `older` and `newer`; a member's links are -1 while it is outside the ring.
#pragma once

#include <cstddef>
#include <vector>

namespace lettrium::engine {

// Puts element i (outside the ring) in as the most recent.
template <class T>
void RingAdd(std::vector<T>& v, int& ringHead, int i) {
  T& n = v[static_cast<std::size_t>(i)];
  if (ringHead < 0) {
    ringHead = i;
    n.older = n.newer = i;
    return;
  }
  const int mru = v[static_cast<std::size_t>(ringHead)].older;
  n.older = mru;
  n.newer = ringHead;
  v[static_cast<std::size_t>(mru)].newer = i;
  v[static_cast<std::size_t>(ringHead)].older = i;
}

// Takes member i out.
template <class T>
void RingRemove(std::vector<T>& v, int& ringHead, int i) {
  T& n = v[static_cast<std::size_t>(i)];
  if (n.newer == i) {
    ringHead = -1;
  } else {
    v[static_cast<std::size_t>(n.older)].newer = n.newer;
    v[static_cast<std::size_t>(n.newer)].older = n.older;
    if (ringHead == i) ringHead = n.newer;
  }
  n.older = n.newer = -1;
}

// Makes member i the most recent.
template <class T>
void RingTouch(std::vector<T>& v, int& ringHead, int i) {
  if (v[static_cast<std::size_t>(ringHead)].older == i) return;
  if (i == ringHead) {
    ringHead = v[static_cast<std::size_t>(ringHead)].newer;
    return;
  }
  RingRemove(v, ringHead, i);
  RingAdd(v, ringHead, i);
}

}  // namespace lettrium::engine
