// The IUnknown part that every object of the platform layer shares. Not for the system.
#pragma once

#include <windows.h>

#include <atomic>

// Implements Interface's IUnknown methods: the count starts at one for the creator, and the last
// Release deletes the object. The count is atomic, so a reference may be taken or dropped on any
// thread; what the object holds is not thereby made safe to use from two threads at once.
// QueryInterface hands the object out (adding a reference) for *OwnIID only; without one it
// answers E_NOINTERFACE to every IID.
template <class Interface, const IID* OwnIID = nullptr>
class ComObject : public Interface {
public:
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override
    {
        if constexpr (OwnIID != nullptr) {
            if (!ppvObject) return E_POINTER;
            if (riid == *OwnIID) {
                AddRef();
                *ppvObject = static_cast<Interface*>(this);
                return S_OK;
            }
        }
        if (ppvObject) *ppvObject = nullptr;
        return E_NOINTERFACE;
    }

    ULONG AddRef() override { return mRefs.fetch_add(1, std::memory_order_relaxed) + 1; }

    ULONG Release() override
    {
        // The last release sees every write made before the others' releases.
        ULONG refs = mRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (refs == 0) delete this;
        return refs;
    }

private:
    std::atomic<ULONG> mRefs{1};
};
