// Names and descriptions of the host result codes.
#include "host/dxerr.h"
#include "host/sound.h"

namespace {

// One result code with its two texts. Both point at string literals, so the pointers that the
// lookups return stay valid for the whole run and must not be freed.
struct DxerrEntry {
    HResult code;
    const char* name;
    const char* description;
};

// A code without a row here is reported as "Unknown" by both lookups. The name is typed by hand
// beside its constant, so renaming a constant means changing its text as well.
const DxerrEntry DXERR_TABLE[] = {
    {HR_OK, "HR_OK", "The call succeeded."},
    {HR_FALSE, "HR_FALSE", "The call succeeded but did nothing (false)."},
    {HR_E_FAIL, "HR_E_FAIL", "Unspecified failure."},
    {HR_E_OUTOFMEMORY, "HR_E_OUTOFMEMORY", "Out of memory."},
    {HR_E_INVALIDARG, "HR_E_INVALIDARG", "An argument is not valid."},
    {HR_E_NOTIMPL, "HR_E_NOTIMPL", "Not implemented."},
    {HR_GFX_INVALIDCALL, "HR_GFX_INVALIDCALL", "The graphics call is not valid: a bad argument or a call out of order."},
    {HR_GFX_NOTAVAILABLE, "HR_GFX_NOTAVAILABLE", "The graphics adapter does not offer what was asked for."},
    {HR_GFX_DEVICELOST, "HR_GFX_DEVICELOST", "The graphics device is lost and must be reset."},
    {HR_GFX_NOTFOUND, "HR_GFX_NOTFOUND", "The graphics object asked for does not exist."},
    {HR_GFX_OUTOFVIDMEM, "HR_GFX_OUTOFVIDMEM", "Out of video memory."},
    {HR_INPUT_NOTACQUIRED, "HR_INPUT_NOTACQUIRED", "The input device is not acquired."},
    {HR_INPUT_INPUTLOST, "HR_INPUT_INPUTLOST", "Access to the input device was lost; acquire it again."},
    {HR_INPUT_NOTFOUND, "HR_INPUT_NOTFOUND", "The input device is not present."},
    {HR_E_NOINTERFACE, "HR_E_NOINTERFACE", "The object does not offer that interface."},
    {HR_SOUND_NODRIVER, "HR_SOUND_NODRIVER", "No sound output device is available."},
    {HR_SOUND_INVALIDCALL, "HR_SOUND_INVALIDCALL", "The sound call is not valid in the object's present state."},
    {HR_SOUND_CONTROLUNAVAIL, "HR_SOUND_CONTROLUNAVAIL", "The sound buffer was not created with that control."},
    {HR_SOUND_BADFORMAT, "HR_SOUND_BADFORMAT", "The wave format is not supported."},
    {HR_SOUND_PRIOLEVELNEEDED, "HR_SOUND_PRIOLEVELNEEDED", "The cooperative level is too low for that call."},
};

// Walks the table from the top and returns the first match, so a second row with an equal code
// would not be found. Null means that the code has no row.
const DxerrEntry* dxerrFind(HResult hr) {
    for (const DxerrEntry& e : DXERR_TABLE)
        if (e.code == hr) return &e;
    return nullptr;
}

}  // namespace

// The result is never null, so it can go straight into a formatted message.
const char* dxerrName(HResult hr) {
    const DxerrEntry* e = dxerrFind(hr);
    return e ? e->name : "Unknown";
}

// Falls back to the same word as dxerrName, so an unlisted code prints "Unknown" for both texts.
const char* dxerrDescription(HResult hr) {
    const DxerrEntry* e = dxerrFind(hr);
    return e ? e->description : "Unknown";
}
