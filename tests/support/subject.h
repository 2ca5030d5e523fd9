#pragma once

// The subject's side of the test as the tests know it, written out here once and apart from
// the program's own tables. Free of Qt: the desktop key helper uses it too.

// Virtual-key code of Escape, which stops a run.
constexpr short Escape = 27;

// Virtual-key code of each lamp's key with skill rebuild unticked: 8, P, J, T, Alt, Space,
// Shift, Tab.
constexpr short keyOf[8] = {56, 80, 74, 84, 18, 32, 16, 9};

// The partner of each lamp: the decoy it lights with, the key it swaps with.
constexpr int partnerOf[8] = {2, 3, 0, 1, 5, 4, 7, 6};
