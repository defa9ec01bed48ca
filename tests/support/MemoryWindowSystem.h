// A window system of the tests' own, all in memory: a screen of the test's
// size, windows whose pictures are pixels nobody shows, events a test queues
// and notices from any thread, each frame and message box recorded. No SDL:
// what runs on it needs no video driver.
#pragma once

#include "core/SysUtils.h"
#include "graphics/Pixels.h"
#include "windowsystem/WindowSystem.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class TMemoryWindowSystem : public TWindowSystem {
public:
    struct TOptions {
        int ScreenWidth = 1024;
        int ScreenHeight = 768;
        std::string ProgramPath;  // empty: the real program file
    };
    struct TBox {
        std::string Caption;
        std::string Text;
    };

    explicit TMemoryWindowSystem(TOptions Options) : FOptions(std::move(Options)) {}

    bool Start(std::string&) override { return true; }
    TScreenInfo Screen() const override
    {
        TScreenInfo Info;
        Info.DeviceWidth = FOptions.ScreenWidth;
        Info.DeviceHeight = FOptions.ScreenHeight;
        return Info;
    }
    std::unique_ptr<TNativeWindow> CreateWindow() override { return std::make_unique<TWindow>(*this, ++FLastId); }
    bool WaitEvent(TWindowEvent& Event) override
    {
        std::unique_lock<std::mutex> Lock(FMutex);
        FQueued.wait(Lock, [this] { return !FEvents.empty(); });
        return Take(Event);
    }
    bool PollEvent(TWindowEvent& Event) override
    {
        std::lock_guard<std::mutex> Lock(FMutex);
        return !FEvents.empty() && Take(Event);
    }
    std::uint32_t RegisterNotice() override { return ++FLastNotice; }
    void PostNotice(std::uint32_t Notice, std::uintptr_t Data) override
    {
        TWindowEvent E;
        E.Kind = TEventKind::Notice;
        E.Notice = Notice;
        E.Data = Data;
        Queue(E);
    }
    void ShowMessageBox(const std::string& Caption, const std::string& Text, TNativeWindow*) override
    {
        Boxes.push_back(TBox{Caption, Text});
    }
    std::string ProgramPath() const override
    {
        return FOptions.ProgramPath.empty() ? ProgramFile() : FOptions.ProgramPath;
    }

    // An event as the window system would deliver it next; from any thread.
    void Queue(const TWindowEvent& Event)
    {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FEvents.push_back(Event);
        }
        FQueued.notify_one();
    }

    // Each frame presented, as its rectangles in device pixels.
    std::vector<std::vector<TRect>> Frames;
    std::vector<TBox> Boxes;

private:
    // Its picture is as large as it was last made (the screen's size at
    // first); full screen is only noted, as a window manager that leaves a
    // screen-sized window as it is.
    class TWindow : public TNativeWindow {
    public:
        TWindow(TMemoryWindowSystem& Owner, std::uint32_t Id)
            : FOwner(Owner), FId(Id), FWidth(Owner.FOptions.ScreenWidth), FHeight(Owner.FOptions.ScreenHeight)
        {
        }
        std::uint32_t Id() const override { return FId; }
        void SetTitle(const std::string&) override {}
        void SetFrame(bool, bool) override {}
        void Move(int, int) override {}
        void Resize(int Width, int Height) override
        {
            FWidth = std::max(1, Width);
            FHeight = std::max(1, Height);
        }
        void SetFullScreen(bool) override {}
        void Show() override {}
        void Hide() override {}
        bool PictureOutdated() override { return FPicture.Width() != FWidth || FPicture.Height() != FHeight; }
        TPixels Picture() override
        {
            if (PictureOutdated())
                FPicture = TPixels(FWidth, FHeight);
            return TPixels::View(FPicture.Row(0), FWidth, FHeight, FPicture.Stride());
        }
        void Present(const std::vector<TRect>& Rects) override { FOwner.Frames.push_back(Rects); }

    private:
        TMemoryWindowSystem& FOwner;
        std::uint32_t FId;
        int FWidth, FHeight;
        TPixels FPicture;
    };

    bool Take(TWindowEvent& Event)
    {
        Event = FEvents.front();
        FEvents.pop_front();
        return true;
    }

    TOptions FOptions;
    std::uint32_t FLastId = 0;
    std::uint32_t FLastNotice = 0;
    std::mutex FMutex;
    std::condition_variable FQueued;
    std::deque<TWindowEvent> FEvents;
};
