#pragma once

// The "reduce animations" switch of the kit: when on, nothing shakes or fades; what an
// animation would end in happens at once. Tests run with it on.
class KitMotion {
public:
    static bool reduced();
    static void setReduced(bool reduced);
};
