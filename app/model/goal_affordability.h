#pragma once

#include <QtGlobal>

// Whether a child's gems buy a goal, and what that leaves. The balance is a real number
// (pending movements counted, possibly below zero), the price whole; both are compared
// in thousandths, so 2.5 gems against a price of 4 leave exactly 1.5 missing.
struct GoalAffordability {
    bool canUnlock = false;
    // The gems after the unlock; below zero by what is missing.
    double remaining = 0;

    // What is missing, as a positive amount (0 when the child can unlock).
    double missing() const { return canUnlock ? 0.0 : -remaining; }

    // A balance that is no number (a broken record) buys nothing.
    static GoalAffordability of(double gems, qint64 cost);
};
