#pragma once
// The window's client area in logical pixels, the same on every system: the size it opens with
// and the smallest it can be made (the page's layout is drawn for at least this much).

namespace qv::shell {

inline constexpr int kInitialClientWidth = 960;
inline constexpr int kInitialClientHeight = 600;
inline constexpr int kMinimumClientWidth = 800;
inline constexpr int kMinimumClientHeight = 520;

}  // namespace qv::shell
