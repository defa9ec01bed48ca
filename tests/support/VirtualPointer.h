// Presses on a Wayland compositor without input devices: a client of
// wlroots' virtual-pointer protocol.
#pragma once

#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>

// A pointer of wlroots' virtual-pointer protocol: the headless backend has no
// input devices, so presses come from a client. The protocol's two interfaces
// written out by hand (zwlr_virtual_pointer_manager_v1 version 1).
namespace vp {
// Declared ahead of its definition because CreateTypes stores its address.
extern const wl_interface PointerInterface;
// One null per argument: libwayland looks up a type for every argument, and the longest signature
// here, "uuuuu", has five.
inline const wl_interface* NoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
inline const wl_interface* CreateTypes[] = {&wl_seat_interface, &PointerInterface};
inline const wl_message ManagerRequests[] = {{"create_virtual_pointer", "?on", CreateTypes}};
inline const wl_interface ManagerInterface = {"zwlr_virtual_pointer_manager_v1", 1, 1, ManagerRequests, 0, nullptr};
// Position is the opcode sent on the wire, so the order must not change: "motion" is 0 and
// "destroy" is 8.
inline const wl_message PointerRequests[] = {
    {"motion", "uff", NoTypes},      {"motion_absolute", "uuuuu", NoTypes}, {"button", "uuu", NoTypes},
    {"axis", "uuf", NoTypes},        {"frame", "", NoTypes},                {"axis_source", "u", NoTypes},
    {"axis_stop", "uu", NoTypes},    {"axis_discrete", "uufi", NoTypes},    {"destroy", "", NoTypes},
};
inline const wl_interface PointerInterface = {"zwlr_virtual_pointer_v1", 1, 9, PointerRequests, 0, nullptr};
// Opcodes of the first five entries of PointerRequests, in the same order.
enum { Motion, MotionAbsolute, Button, Axis, Frame };
} // namespace vp

// MoveTo and Click use the connection unchecked, so call them only after Open has returned true.
class TVirtualPointer {
public:
    // Connects to the compositor's socket; false if it has no such protocol.
    bool Open(const std::filesystem::path& Socket, int Width, int Height)
    {
        W = Width;
        H = Height;
        D = wl_display_connect(Socket.c_str());
        if (!D)
            return false;
        wl_registry* R = wl_display_get_registry(D);
        static const wl_registry_listener Listener = {
            [](void* Self, wl_registry* Reg, uint32_t Name, const char* Interface, uint32_t) {
                if (std::strcmp(Interface, vp::ManagerInterface.name) == 0)
                    static_cast<TVirtualPointer*>(Self)->Manager =
                        static_cast<wl_proxy*>(wl_registry_bind(Reg, Name, &vp::ManagerInterface, 1));
            },
            [](void*, wl_registry*, uint32_t) {}};
        wl_registry_add_listener(R, &Listener, this);
        // The listener runs inside this round trip, so Manager is set by the time it is tested
        // below.
        wl_display_roundtrip(D);
        wl_registry_destroy(R);
        if (!Manager)
            return false;
        // Opcode 0 with no seat; the second null only holds the place of the new object's id,
        // which libwayland fills in.
        Pointer = wl_proxy_marshal_constructor(Manager, 0, &vp::PointerInterface, nullptr, nullptr);
        return wl_display_roundtrip(D) >= 0 && Pointer;
    }
    // Copes with an Open that stopped halfway. Proxies go before their display, and the flush
    // sends the queued destroy request, which disconnecting alone would not.
    ~TVirtualPointer()
    {
        if (Pointer) {
            wl_proxy_marshal(Pointer, 8); // destroy
            wl_proxy_destroy(Pointer);
        }
        if (Manager)
            wl_proxy_destroy(Manager);
        if (D) {
            wl_display_flush(D);
            wl_display_disconnect(D);
        }
    }

    // The position is sent as a fraction of the extent given to Open: X = 512 with W = 1024 is
    // halfway across. Negative values would wrap to huge unsigned ones.
    void MoveTo(int X, int Y)
    {
        wl_proxy_marshal(Pointer, vp::MotionAbsolute, Time(), uint32_t(X), uint32_t(Y), uint32_t(W), uint32_t(H));
        wl_proxy_marshal(Pointer, vp::Frame);
        wl_display_roundtrip(D);
    }
    void Click(int X, int Y)
    {
        constexpr uint32_t Left = 0x110; // BTN_LEFT
        MoveTo(X, Y);
        // Press, then release, each in its own frame and round trip, so the compositor has
        // processed the press before the release is sent.
        for (uint32_t State : {1u, 0u}) {
            wl_proxy_marshal(Pointer, vp::Button, Time(), Left, State);
            wl_proxy_marshal(Pointer, vp::Frame);
            wl_display_roundtrip(D);
        }
    }

private:
    // Milliseconds cut to 32 bits, so the value wraps about every 49.7 days.
    static uint32_t Time()
    {
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
    }
    wl_display* D = nullptr;
    wl_proxy* Manager = nullptr;
    wl_proxy* Pointer = nullptr;
    int W = 0, H = 0;
};

