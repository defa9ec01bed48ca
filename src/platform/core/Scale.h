// Every conversion between the three kinds of pixel a window has: the
// logical pixels the program lays out and draws in, the screen's device
// pixels, and the window system's own units (device pixels, or whole
// groups of them where the window system scales, as a scaled Wayland
// output does). Rounding lives here too.
#pragma once

#include "core/Types.h"

class TScale {
public:
    constexpr TScale() = default;
    // Device pixels per logical pixel, and per window-system unit; 1 at least.
    constexpr TScale(int DevicePerLogical, int DevicePerUnit = 1)
        : FDevice(DevicePerLogical < 1 ? 1 : DevicePerLogical), FUnit(DevicePerUnit < 1 ? 1 : DevicePerUnit)
    {
    }

    constexpr int Device() const { return FDevice; }
    constexpr int Unit() const { return FUnit; }

    constexpr int ToDevice(int Logical) const { return Logical * FDevice; }
    constexpr TRect ToDevice(const TRect& R) const
    {
        return TRect{R.Left * FDevice, R.Top * FDevice, R.Right * FDevice, R.Bottom * FDevice};
    }
    // Logical pixels that cover Device pixels whole, and the nearest count.
    constexpr int Covering(int Device) const { return (Device + FDevice - 1) / FDevice; }
    constexpr int Nearest(int Device) const { return (Device + FDevice / 2) / FDevice; }

    // A logical length or position in the window system's units.
    constexpr int ToUnits(int Logical) const { return Logical * FDevice / FUnit; }
    // The logical pixel under a point given in the window system's units,
    // rounded down also left of and above the window.
    constexpr TPoint FromUnits(int X, int Y) const { return TPoint{Down(X * FUnit), Down(Y * FUnit)}; }
    // The window system's units of a length in device pixels.
    constexpr int DeviceToUnits(int Device) const { return Device / FUnit; }
    constexpr int UnitsToDevice(int Units) const { return Units * FUnit; }

    // The largest whole s with Width >= 800 s and Height >= 600 s, at least 1:
    // a large screen shows the window as a smaller one would, s times as sharp.
    static constexpr int ForScreen(int DeviceWidth, int DeviceHeight)
    {
        int S = DeviceWidth / 800 < DeviceHeight / 600 ? DeviceWidth / 800 : DeviceHeight / 600;
        return S < 1 ? 1 : S;
    }

    constexpr bool operator==(const TScale&) const = default;

private:
    constexpr int Down(int Device) const { return Device >= 0 ? Device / FDevice : -((-Device + FDevice - 1) / FDevice); }
    int FDevice = 1;
    int FUnit = 1;
};
