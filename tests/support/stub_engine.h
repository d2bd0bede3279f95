#pragma once
// The engine stand-in the tests of the engine's callers derive from: a plain counted object that
// answers every engine operation with nothing (no playlists, no wall, no desktop). A test
// double overrides what its test reaches.

#include "core/contracts/engine.h"
#include "core/contracts/playback_control.h"
#include "core/exceptions.h"
#include "core/ref_counted.h"

namespace kestrova::test {

class TStubEngine : public TRefCounted, public virtual IEngine {
public:
    // IObservable / IUpdateObject: no observers, no lock, no queue.
    void AddObserver(TMessageHandle) override {}
    void RemoveObserver(TMessageHandle) override {}
    TObjectID GetObjectID() override { return 0; }
    void BeginRead() override {}
    void EndRead() override {}
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void Invalidate() override {}
    void SetSharedLock(const TRef<IMutex>&) override {}
    int32_t GetUpdateState() override { return 0; }
    TMessageHandle GetMessageHandle() override { throw ELogicError("stub engine has no queue"); }
    TRef<IStrings> GetTempData() override { return nullptr; }
    std::string GetObjectClassID() override { return "StubEngine"; }
    std::string GetObjectClassDescription() override { return "StubEngine"; }

    // IEngine
    int32_t GetPlaybackControlCount() override { return 0; }
    TRef<IPlaybackControl> GetPlaybackControl(int32_t) override { return nullptr; }
    // The wall's type is the playout's, unknown here: a double that has a wall overrides this.
    TRef<ICartWallControl> GetCartwallControl() override { throw ELogicError("stub engine has no cart wall"); }
    TInterfaceList GetActivePlayers() override { return {}; }
    std::string GetDesktopFilename() override { return ""; }
    bool GetModified() override { return false; }
    void SetModified(bool) override {}
    void LoadDesktop(const std::string&) override {}
    void SaveDesktop() override {}
    void SaveDesktopAs(const std::string&) override {}
    void NewDesktop() override {}
    XmlElement SaveAsXML(const TRef<XmlDocument>&, bool) override { return {}; }
    void LoadFromXML(const XmlNode&) override {}
    void Initialize() override {}
    void Finalize() override {}
    void AddDesktopPlugin(const TRef<IEngineDesktopPlugin>&) override {}
    void RemoveDesktopPlugin(const TRef<IEngineDesktopPlugin>&) override {}
};

} // namespace kestrova::test
