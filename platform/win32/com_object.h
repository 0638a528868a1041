// The IUnknown part that every object of the platform layer shares. Not for the system.
#pragma once

#include <windows.h>

// Implements Interface's IUnknown methods: the count starts at one for the creator, and the last
// Release deletes the object. QueryInterface hands the object out (adding a reference) for *OwnIID
// only; without one it answers E_NOINTERFACE to every IID.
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

    ULONG AddRef() override { return ++mRefs; }

    ULONG Release() override
    {
        ULONG refs = --mRefs;
        if (refs == 0) delete this;
        return refs;
    }

private:
    ULONG mRefs = 1;
};
