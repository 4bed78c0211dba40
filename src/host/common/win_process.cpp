// Process start, backend choice, the message queue, the one window and the
// low-level keyboard hook chain.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "host/common/backend.h"
#include "host/common/host_internal.h"
#include "host/win.h"

// Keeps the process-wide host state in file-level variables: the backend kind, the joined command
// line, the single window, the message queue and the keyboard hooks. The backend is picked from an
// environment variable in hostInit, or on the first call that needs it. Messages flow from
// hostPostMessage through the queue to hostPeekMessage, and hostDispatchMessage passes them to the
// window's procedure. No lock guards any of this state.
struct HostWindow {
    bool open;
    std::string title;
    i32 width, height;
    bool fullScreen;
    HostWndProc proc;
};

struct HostHook {
    bool used;
    HostHookProc proc;
    u32 serial;  // larger = installed later; the chain runs newest first
};

namespace {

constexpr u32 MAX_HOOKS = 16;
constexpr u32 COMMAND_LINE_SIZE = 4096;

bool g_inited = false;
bool g_commandLineKept = false;
// Set while hostDestroyWindow runs, so that a WM_DESTROY handler calling it again returns at once
// and the backend window is closed one time.
bool g_destroying = false;
HostBackendKind g_kind = HOST_BACKEND_SDL;
char g_commandLine[COMMAND_LINE_SIZE] = "";
// Only its address matters: it gives hostInstance a non-null handle to return.
int g_instanceDummy = 0;

HostWindow g_window = {false, "", 0, 0, false, nullptr};

std::deque<HostMsg> g_queue;
bool g_quitPending = false;
i32 g_quitCode = 0;

HostHook g_hooks[MAX_HOOKS] = {};
// Not reset by hostRemoveAllHooks, so a hook put into a reused slot still ranks as newer than the
// earlier ones.
u32 g_hookSerial = 0;

void hostChooseBackend() {
    const char* v = std::getenv("ORVANE_HOST");
    if (!v || !*v || std::strcmp(v, "sdl") == 0) {
        g_kind = HOST_BACKEND_SDL;
    } else if (std::strcmp(v, "null") == 0) {
        g_kind = HOST_BACKEND_NULL;
    } else {
        std::fprintf(stderr, "ORVANE_HOST=%s is not a host backend (sdl, null): using sdl\n", v);
        g_kind = HOST_BACKEND_SDL;
    }
}

void hostEnsureInit() {
    if (!g_inited) {
        g_inited = true;
        hostChooseBackend();
    }
}

// Newest hook first; returns the number of hooks written to `order`.
u32 hostHookOrder(HostHook** order) {
    u32 n = 0;
    for (HostHook& h : g_hooks)
        if (h.used) order[n++] = &h;
    // Insertion sort by falling serial, since freed slots can be refilled out of order: slots with
    // serials 3, 5, 4 become 5, 3, 4 and then 5, 4, 3. The caller's array needs room for MAX_HOOKS
    // entries.
    for (u32 i = 1; i < n; ++i)
        for (u32 j = i; j > 0 && order[j - 1]->serial < order[j]->serial; --j) {
            HostHook* t = order[j - 1];
            order[j - 1] = order[j];
            order[j] = t;
        }
    return n;
}

}  // namespace

// ---- Process ------------------------------------------------------------------------

void hostJoinArgs(int argc, char** argv, char* out, u32 size) {
    if (size == 0) return;
    u32 len = 0;
    out[0] = 0;
    for (int i = 1; i < argc && argv; ++i) {
        const char* a = argv[i] ? argv[i] : "";
        // Testing len + 1 keeps one byte for the terminator. With size 6, the arguments "ab" and
        // "cde" give "ab cd". The loop starts at 1 to leave out the program name.
        if (i > 1 && len + 1 < size) out[len++] = ' ';
        for (const char* c = a; *c && len + 1 < size; ++c) out[len++] = *c;
    }
    out[len] = 0;
}

void hostInit(int argc, char** argv) {
    // A repeated call chooses the backend again but leaves the first command line in place.
    if (!g_commandLineKept) hostJoinArgs(argc, argv, g_commandLine, COMMAND_LINE_SIZE);
    g_commandLineKept = true;
    g_inited = true;
    hostChooseBackend();
}

HostBackendKind hostBackend() {
    hostEnsureInit();
    return g_kind;
}

const char* hostCommandLine() { return g_commandLine; }

void* hostInstance() { return &g_instanceDummy; }

HostBackend* hostCurrentBackend() {
    return hostBackend() == HOST_BACKEND_NULL ? hostNullBackend() : hostSdlBackend();
}

// ---- Windows ------------------------------------------------------------------------

HostWindow* hostMainWindow() { return g_window.open ? &g_window : nullptr; }

HostWindow* hostCreateWindow(const char* title, i32 width, i32 height, HostWndProc proc) {
    if (g_window.open) return nullptr;  // one window per process
    // The backend goes first: if it fails, g_window is untouched and still counts as closed.
    if (!hostCurrentBackend()->openWindow(title ? title : "", width, height)) return nullptr;
    g_window.open = true;
    g_window.title = title ? title : "";
    g_window.width = width;
    g_window.height = height;
    g_window.fullScreen = false;
    g_window.proc = proc;
    return &g_window;
}

void hostDestroyWindow(HostWindow* window) {
    if (window != &g_window || !g_window.open || g_destroying) return;
    g_destroying = true;
    // Messages still queued for it would reach a later window otherwise.
    for (auto it = g_queue.begin(); it != g_queue.end();)
        it = it->window == window ? g_queue.erase(it) : it + 1;
    // Runs while the window still counts as open, so the handler can use it and hostMainWindow
    // still returns it.
    if (g_window.proc) g_window.proc(window, WM_DESTROY, 0, 0);
    hostCurrentBackend()->closeWindow();
    g_window.open = false;
    g_window.proc = nullptr;
    g_destroying = false;
}

void hostSetWindowSize(HostWindow* window, i32 width, i32 height, bool fullScreen) {
    if (window != &g_window || !g_window.open) return;
    g_window.width = width;
    g_window.height = height;
    g_window.fullScreen = fullScreen;
    hostCurrentBackend()->setWindowMode(width, height, fullScreen);
}

// ---- Messages -----------------------------------------------------------------------

void hostPostMessage(HostWindow* window, u32 message, u64 wParam, i64 lParam) {
    g_queue.push_back(HostMsg{window, message, wParam, lParam});
}

void hostPostQuitMessage(i32 exitCode) {
    // A flag instead of a queue entry: a second request before delivery just replaces the exit
    // code.
    g_quitPending = true;
    g_quitCode = exitCode;
}

// WM_QUIT comes once every message queued before it has been taken, as a quit
// request is the last thing a loop should see.
bool hostPeekMessage(HostMsg* out, bool remove) {
    // Pumping comes before the queue test, so a message the backend posts here can be returned by
    // this same call.
    hostCurrentBackend()->pumpEvents();
    if (!g_queue.empty()) {
        if (out) *out = g_queue.front();
        if (remove) g_queue.pop_front();
        return true;
    }
    if (g_quitPending) {
        // A negative exit code is sign-extended into wParam, so its low 32 bits still read back as
        // the same i32. The null window makes hostDispatchMessage ignore the message.
        if (out) *out = HostMsg{nullptr, WM_QUIT, static_cast<u64>(static_cast<i64>(g_quitCode)), 0};
        if (remove) g_quitPending = false;
        return true;
    }
    return false;
}

void hostTranslateMessage(const HostMsg* msg) {
    // The sdl backend posts WM_CHAR from its text input itself.
    if (!msg || msg->message != WM_KEYDOWN || hostBackend() == HOST_BACKEND_SDL) return;
    u64 vk = msg->wParam;
    u64 ch = 0;
    if (vk >= 'A' && vk <= 'Z') ch = vk - 'A' + 'a';  // no shift state is known here
    else if ((vk >= '0' && vk <= '9') || vk == 0x20 || vk == 0x08 || vk == 0x0D) ch = vk;
    // Expects the key message to have been removed already; after a peek that left it queued,
    // WM_CHAR would come out ahead of it.
    if (ch) g_queue.push_front(HostMsg{msg->window, WM_CHAR, ch, msg->lParam});  // taken next
}

i64 hostDispatchMessage(const HostMsg* msg) {
    if (!msg || !msg->window || msg->window != &g_window || !g_window.open || !g_window.proc)
        return 0;
    return g_window.proc(msg->window, msg->message, msg->wParam, msg->lParam);
}

i64 hostDefWindowProc(HostWindow* window, u32 message, u64, i64) {
    switch (message) {
    // Closing ends the loop in steps: hostDestroyWindow sends WM_DESTROY to the window's
    // procedure, and if that passes it on to here, the quit request is posted.
    case WM_CLOSE: hostDestroyWindow(window); return 0;
    case WM_DESTROY: hostPostQuitMessage(0); return 0;
    default: return 0;
    }
}

void hostClearMessages() {
    g_queue.clear();
    g_quitPending = false;
    g_quitCode = 0;
}

// A pending quit is not counted, as it isn't in the queue.
u32 hostQueuedMessageCount() { return static_cast<u32>(g_queue.size()); }

// ---- Low-level keyboard hooks ----------------------------------------------------------

HostHook* hostSetWindowsHook(i32 idHook, HostHookProc proc, void*, u32) {
    if (idHook != WH_KEYBOARD_LL || !proc) return nullptr;
    for (HostHook& h : g_hooks)
        if (!h.used) {
            h = HostHook{true, proc, ++g_hookSerial};
            // The handle points into the table, so it stays valid until hostRemoveAllHooks clears
            // the slot.
            return &h;
        }
    std::fprintf(stderr, "host: keyboard hook table full (%u hooks)\n", MAX_HOOKS);
    return nullptr;
}

i64 hostCallNextHook(HostHook* hook, i32 code, u64 wParam, i64 lParam) {
    HostHook* order[MAX_HOOKS];
    u32 n = hostHookOrder(order);
    for (u32 i = 0; i < n; ++i)
        if (order[i] == hook) return i + 1 < n ? order[i + 1]->proc(code, wParam, lParam) : 0;
    return 0;
}

bool hostRunKeyboardHooks(u32 message, const HostKeyboardEvent* ev) {
    HostHook* order[MAX_HOOKS];
    if (hostHookOrder(order) == 0) return false;
    // Only the newest hook is called directly; older ones run if it calls hostCallNextHook. A
    // nonzero result is reported as true.
    return order[0]->proc(HC_ACTION, message, reinterpret_cast<i64>(ev)) != 0;
}

void hostRemoveAllHooks() {
    for (HostHook& h : g_hooks) h = HostHook{false, nullptr, 0};
}
