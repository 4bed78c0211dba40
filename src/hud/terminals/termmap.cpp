// The terminal map viewer: a terminal mode that draws the level's building as a small model
// into the screen, eased from location to location, turned and raised with the stick, with a
// pulsing marker where the terminal stands and the current location blinking. The stick
// steps to a neighbouring location (browse), turns the view (rotate), or picks between the two
// in a menu that also shows the location's description.
#include "hud/terminals/termint.h"

#include "camera/camera.h"
#include "core/ctrl.h"
#include "core/font.h"
#include "core/gui.h"
#include "core/lang.h"
#include "core/maths.h"
#include "core/view.h"
#include "game/save.h"
#include "hud/pda.h"
#include "model/ob.h"
#include "model/obdraw.h"
#include "model/obinstance.h"
#include "model/obpreview.h"
#include "platform/win32_dl.h"
#include "props/prop.h"

#include <cmath>
#include <cstring>

namespace {

constexpr f32 PI = 3.14159265f;
constexpr f32 DEG = 0.017453292f;
constexpr i32 MAP_RIG = 2;             // the preview light rig the map and marker use
constexpr u32 JOY_MAP_MENU = 0x80;
constexpr i32 TEXT_ROTATE = 5149, TEXT_BROWSE = 5150, TEXT_IDLE_HINT = 4510;
constexpr u32 PROP_FRAME_KEEP_ACTIVE_MAP = 0x102;

const TermMapDesc* s_desc;
// One map and one marker object for each mode slot, kept as prop handles with 0 for none. They are
// resolved again at each use, so no prop pointer outlives a call.
u32 s_mapHandle[TERM_MODE_SLOTS], s_markerHandle[TERM_MODE_SLOTS];

// The slot's raw bytes are read as this mode's own state. termModeOpen zeroes them first, so a
// field that termMapOpen leaves alone starts at 0.
TermMapState* stateIn(i32 slot) { return reinterpret_cast<TermMapState*>(termModeSlotState(slot)); }

// Null for a missing descriptor, a missing table or an index out of range, so a caller can pass a
// raw index and test the result alone.
const TermMapLocation* locationRow(i32 i) {
    return s_desc && s_desc->locations && i >= 0 && i < s_desc->locationCount ? &s_desc->locations.get()[i] : nullptr;
}

PropRecord* objectOf(u32* handle) { return *handle ? propResolveHandle(handle) : nullptr; }

// Any missing link on the way from prop to model header gives null, as does a part index the model
// does not have.
const ModelPart* partOf(PropRecord* map, i32 index) {
    const ModelInstance* in = map ? map->model.get() : nullptr;
    const ModelHeader* h = in ? in->model.get() : nullptr;
    return h && index >= 0 && index < h->partCount ? obPart(h, index) : nullptr;
}

PropRecord* currentMap() { return objectOf(&s_mapHandle[termModeCurrentSlot()]); }

// A location's focus: its model part's centre in map space.
bool focusOf(i32 location, f32 out[3]) {
    const TermMapLocation* row = locationRow(location);
    const ModelPart* part = row ? partOf(currentMap(), row->part) : nullptr;
    if (!part) return false;
    for (i32 k = 0; k < 3; ++k) out[k] = part->centre[k];
    return true;
}

// Clears the whole record first, so the lights and colour entries not filled in below stay at
// zero.
void lightRig() {
    ModelPreviewRecord* r = obPreviewRig(MAP_RIG);
    if (!r) return;
    std::memset(r, 0, sizeof *r);
    for (f32& a : r->ambient) a = 0.3f;
    static const f32 COLOURS[5] = {1.0f, 0.7f, 0.35f, 0.6f, 1.0f};
    std::memcpy(&r->colour[0][0], COLOURS, sizeof COLOURS);
    const f32 yaw[3] = {3.5779f, 0.5236f, 0.0f}, pitch[3] = {4.1015f, 3.4907f, 0.0f};
    std::memcpy(r->yaw, yaw, sizeof yaw);
    std::memcpy(r->pitch, pitch, sizeof pitch);
    for (f32& d : r->distance) d = 10.0f;
}

// The map objects live outside the world: hidden from the room lists, lit by their own rig.
u32 makeObject(i32 definition, u32 fixedHandle) {
    // Handle 0 stands for no object throughout, so a descriptor without a map or marker definition
    // just leaves that entry empty.
    if (definition <= 0) return 0;
    const f32 origin[3] = {0.0f, 0.0f, 0.0f};
    // A saved handle is given back to the new prop, so that anything restored with the old handle
    // still finds it. With no saved handle the prop system picks one.
    PropRecord* p = fixedHandle ? propCreateOfType(propDefGetType(definition), definition, origin, origin, nullptr, 0,
                                                   fixedHandle)
                                : propCreate(definition, origin, origin, 0, 0);
    if (!p) return 0;
    p->flags |= PROP_FLAG_HIDDEN;
    p->word88 = MAP_RIG;
    return p->handle;
}

// Null arrays ask for fresh handles, as at level start. A load passes the saved ones, and a saved
// 0 takes the fresh path for that entry.
void makeObjects(const u32* mapHandles, const u32* markerHandles) {
    for (i32 s = 0; s < TERM_MODE_SLOTS; ++s) {
        s_mapHandle[s] = makeObject(s_desc->mapDefinition, mapHandles ? mapHandles[s] : 0);
        s_markerHandle[s] = makeObject(s_desc->markerDefinition, markerHandles ? markerHandles[s] : 0);
    }
}

// Writes both matrices into the state, where toScreen and drawModel pick them up. It has to run
// again after a change to focus, heading or height, or picking and drawing use a stale view.
void rebuildView(TermMapState* m) {
    Matrix4 proj, view;
    mtxPerspective(&proj, 1.0f, 1.0472f, 0.002f, 6.0f);
    const f32 h = m->heading * DEG;
    // The eye circles the focus at a level distance of 0.6 and sits m->height above it. Heading 0
    // puts it on the +z side and heading 90 on the +x side. Because the 0.6 does not shrink, the
    // line of sight is never vertical and the fixed up vector stays usable.
    const Vector3 eye = {m->focus[0] + std::sin(h) * 0.6f, m->focus[1] + m->height, m->focus[2] + std::cos(h) * 0.6f};
    const Vector3 at = {m->focus[0], m->focus[1], m->focus[2]}, up = {0.0f, 1.0f, 0.0f};
    mtxLookAt(&view, &eye, &at, &up);
    std::memcpy(m->projection, proj.m, sizeof m->projection);
    std::memcpy(m->view, view.m, sizeof m->view);
}

// A point of map space on the 256 x 256 screen; false behind the eye.
bool toScreen(const TermMapState* m, const f32 p[3], f32* x, f32* y) {
    Matrix4 view;
    std::memcpy(view.m, m->view, sizeof view.m);
    Vector3 v = {p[0], p[1], p[2]};
    mtxTransformPoint(&view, &v);
    // View space looks down -z, so a visible point has a negative z. The small margin also keeps
    // the divisions below away from zero. On false, x and y are left unwritten.
    if (v.z > -0.0001f) return false;
    // One scale serves both axes because the screen is square. With cot at 1.732, a point at x 0.5
    // and z -1 lands at 128 + 128 * 1.732 * 0.5, about 239. The y term is subtracted since screen
    // y grows downwards.
    const f32 cot = m->projection[5];
    *x = 128.0f + 128.0f * cot * v.x / -v.z;
    *y = 128.0f - 128.0f * cot * v.y / -v.z;
    return true;
}

void placeNeighbours(TermMapState* m) {
    for (i32 i = 0; i < m->neighbourCount; ++i) {
        TermMapNeighbour& n = m->neighbours[i];
        // A neighbour behind the eye is parked far off screen, and browse skips it by testing for
        // x below -1.0e5.
        if (!toScreen(m, n.focus, &n.x, &n.y)) n.x = n.y = -1.0e6f;
    }
}

// Stick input against the cooldown: true when a push may act now.
bool stickPush(TermMapState* m, f32 sx, f32 sy, i32 ticks) {
    // Letting the stick return to the middle clears the wait, so quick separate pushes act at once
    // while a held stick repeats slowly.
    if (std::fabs(sx) < 0.2f && std::fabs(sy) < 0.2f) {
        m->cooldown = 0;
        return false;
    }
    // Nothing is armed here: the caller sets the cooldown when the push had an effect. With 20 set
    // and one tick per update, the next 20 updates return false and the 21st acts.
    if (m->cooldown == 0) return true;
    m->cooldown = m->cooldown > ticks ? m->cooldown - ticks : 0;
    return false;
}

void browse(TermMapState* m, f32 sx, f32 sy) {
    f32 cx, cy;
    // Directions are measured from the selected location's target, not from the focus, which may
    // still be gliding towards it.
    if (!toScreen(m, m->target, &cx, &cy)) return;
    // Stick y and screen y both grow downwards, so the two angles can be compared without a flip.
    const f32 want = std::atan2(sy, sx);
    i32 best = -1;
    // A neighbour must lie within 1 radian, about 57 degrees, of the push to be taken at all.
    f32 bestD = 1.0f;
    for (i32 i = 0; i < m->neighbourCount; ++i) {
        const TermMapNeighbour& n = m->neighbours[i];
        if (n.x < -1.0e5f) continue;
        f32 d = std::fabs(std::atan2(n.y - cy, n.x - cx) - want);
        // Folds the difference across the seam of atan2. Angles 3.0 and -3.0 differ by 6.0, which
        // becomes 0.28, so neighbours to the left are matched properly.
        if (d > PI) d = 2.0f * PI - d;
        if (d <= bestD) best = n.location, bestD = d;
    }
    // No cooldown is set when nothing matches, so a stick that is still held is tried again on the
    // next update.
    if (best < 0) return;
    // Selecting rebuilds the neighbour list that was just searched, which is why the loop kept a
    // location index and not a reference.
    termMapSelect(best);
    m->cooldown = 20;
}

void idleHint(TermMapState* m, f32 sx, f32 sy, i32 ticks) {
    // Idle time builds up while the stick rests and the menu is closed; a touch of the stick or an
    // open menu starts it again from zero.
    if (std::fabs(sx) < 0.01f && std::fabs(sy) < 0.01f && m->input != 0) m->idleTicks += ticks;
    else m->idleTicks = 0;
    // The hint number is 0 for the first 180 ticks, then 1, then 2 from tick 360. At 540 it would
    // be 3, so 360 is taken off and it is 1 again: texts 4511 and 4512 take turns.
    i32 n = m->idleTicks / 180;
    if (n > 2) m->idleTicks -= 360, n -= 2;
    const i32 wanted = n ? TEXT_IDLE_HINT + n : 0;
    // The text is swapped when the old one has faded out, at 8 per tick, so a full 255 takes 32
    // ticks. The new one then fades in at the same rate.
    if (m->hint != wanted) {
        m->hintAlpha -= 8 * ticks;
        if (m->hintAlpha <= 0) m->hintAlpha = 0, m->hint = wanted;
    } else if (m->hint) {
        m->hintAlpha = m->hintAlpha + 8 * ticks > 255 ? 255 : m->hintAlpha + 8 * ticks;
    }
}

// Top of the map's bounding box, or 0 without a map; termMapUpdate builds its lower limit for the
// eye height on it.
f32 mapTop(PropRecord* map) {
    return map ? map->position[1] + map->centreOffset[1] + map->halfExtents[1] : 0.0f;
}

void drawModel(TermMapState* m, PropRecord* map, PropRecord* marker) {
    if (!currentCamera) return;
    Viewport* saved = g_viewCurrent;
    // Works on a copy, so the caller's viewport keeps its own rectangle and can simply be made
    // current again at the end.
    Viewport local = *saved;
    viewSetRect(&local, 0, 0, TERM_SCREEN - 1, TERM_SCREEN - 1);
    viewSetCurrent(&local);
    viewApplyCurrent();
    Matrix4* proj = reinterpret_cast<Matrix4*>(m->projection);
    Matrix4* view = reinterpret_cast<Matrix4*>(m->view);
    // The camera is lent pointers into this mode's slot state. They must be put back before
    // returning, since the slot can be cleared or reused while the camera lives on.
    const Ptr32<Matrix4> oldProj = currentCamera->projection, oldView = currentCamera->view;
    currentCamera->projection = proj;
    currentCamera->view = view;
    dlSetProjection(proj);
    dlSetModelView(view);
    const i32 depth = dlSetDepthMode(0), blend = dlSetBlendMode(2);
    if (map && map->model) {
        const TermMapLocation* row = locationRow(m->location);
        // Bit 0 stays on, and the current location's part joins it for 16 ticks out of every 32,
        // which makes it blink. Part 0 is already covered, and parts from 32 up have no bit in the
        // mask.
        u32 mask = 1u;
        if (row && !(m->ticks & 0x10) && row->part > 0 && row->part < 32) mask |= 1u << row->part;
        map->model->partMask = mask;
        // Cleared before preparing and again after drawing, so matrices marked as built for one
        // view are not taken over by the other.
        map->viewMatrixMask = 0;
        map->viewMask &= ~PROP_VIEW_LIGHTS_DONE;
        propPrepareDraw(map);
        obDrawInstance(map->model, 0, 0, 0);
        obDrawInstance(map->model, 1, 0, 0);
        map->viewMatrixMask = 0;
    }
    if (marker && marker->model && marker->model->model) {
        marker->viewMatrixMask = 0;
        marker->viewMask &= ~PROP_VIEW_LIGHTS_DONE;
        propPrepareDraw(marker);
        // The marker grows about its own place: its built matrices are scaled in model space.
        Matrix4 scale;
        // The sine runs from -1 to 1, so the marker swells between 1 and 2 times its size.
        mtxScalingUniform(&scale, std::sin(m->pulse) * 0.5f + 1.5f);
        const ModelHeader* h = marker->model->model.get();
        // The block holds a matrix per skin slot or per part, whichever count is larger, and each
        // one has to be scaled to keep the model in one piece.
        const i32 slots = h->skin > h->partCount ? h->skin : h->partCount;
        // The block is looked up after propPrepareDraw, because scaling earlier would be lost when
        // the matrices are built. Without a block the marker is drawn at its plain size.
        if (Matrix4* block = reinterpret_cast<Matrix4*>(static_cast<uptr>(marker->model->frameWords[0])))
            for (i32 k = 0; k < slots; ++k) mtxPreMul(&block[k], &scale);
        obDrawInstance(marker->model, 0, 0, 0);
        obDrawInstance(marker->model, 1, 0, 0);
        marker->viewMatrixMask = 0;
    }
    dlSetBlendMode(blend);
    dlSetDepthMode(depth);
    currentCamera->projection = oldProj;
    currentCamera->view = oldView;
    if (oldProj) dlSetProjection(oldProj.get());
    if (oldView) dlSetModelView(oldView.get());
    viewSetCurrent(saved);
    viewApplyCurrent();
}

void drawCompass(const TermMapState* m) {
    if (!s_desc || s_desc->compassSprite < 0) return;
    const i32 texture = guiGetSpriteTexture(s_desc->compassSprite);
    // Texture coordinates count sixteenths of a texel, so a 32 texel texture spans 512. A missing
    // texture is treated as 16 texels wide and high.
    const i16 tw = static_cast<i16>((texture >= 0 ? dlGetTextureWidth(texture) : 16) * 16);
    const i16 th = static_cast<i16>((texture >= 0 ? dlGetTextureHeight(texture) : 16) * 16);
    const f32 a = (s_desc->baseHeading - m->heading) * DEG;
    // Half the diagonal of a 30 unit square, so the corners turn on a circle around (40, 230) and
    // the sprite keeps its size at any angle.
    const f32 r = 15.0f * std::sqrt(2.0f);
    f32 x[4], y[4];
    for (i32 k = 0; k < 4; ++k) {
        const f32 c = a + PI * (0.75f + 0.5f * static_cast<f32>(k));  // from the top left, clockwise
        x[k] = 40.0f + std::cos(c) * r;
        y[k] = 230.0f + std::sin(c) * r;
    }
    dlSetTexture(texture);
    dlDrawVavQuadF(0.001f, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], 0, 0, tw, 0, tw, th, 0, th, 0x7F7F7F7Fu,
                   0x7F7F7F7Fu, 0x7F7F7F7Fu, 0x7F7F7F7Fu);
}

i32 modeName(i32 input) { return input == 1 ? TEXT_ROTATE : TEXT_BROWSE; }

void drawMenu(TerminalState* state, const TermMapState* m) {
    const TermMapLocation* row = locationRow(m->location);
    const i32 font = textSetFont(29);
    const f32 lh = textLineHeight();
    if (row && row->description) {
        const char* text = textWrap(textGet(row->description), 208.0f);
        const f32 h = textHeight(text);
        // The panel is centred on the middle of the screen and grows both ways with the wrapped
        // text: a height of 60 gives 98 to 158.
        const i32 y0 = static_cast<i32>(128.0f - h * 0.5f), y1 = static_cast<i32>(128.0f + h * 0.5f);
        termDrawZoneFrame(state, 20, y0, 236, y1, s_desc->panelTitle, 0.0f);
        textDraw(25.0f, static_cast<f32>(y0), text, termGetTextColour());
    }
    const f32 top = 128.0f + 64.0f;
    termDrawZoneFrame(state, 28, static_cast<i32>(top), 228, static_cast<i32>(top + 2.0f * lh + 4.0f), s_desc->panelTitle,
                      0.0f);
    for (i32 choice = 1; choice <= 2; ++choice) {
        // The chosen entry gets 0x8080287F and the other 0x2828287F, so the highlight lies in the
        // first two colour bytes alone.
        const u32 rg = choice == m->choice ? 0x80u : 0x28u;
        termDrawTextCentred(textGet(modeName(choice)), top + 2.0f + (choice - 1) * lh, rg << 24 | rg << 16 | 0x287Fu);
    }
    textSetFont(font);
}

}  // namespace

// There is no step, so termModeClose empties the slot on its first call.
const TerminalMode g_termMapMode = {nullptr, termMapOpen, termMapUpdate, termMapDraw, nullptr, -1, 0, 0};

// Follows the current slot, so select the right one first. The bytes mean something here while the
// map mode is the one running in it.
TermMapState* termMapState() { return stateIn(termModeCurrentSlot()); }
PropRecord* termMapObject(i32 slot) {
    return slot >= 0 && slot < TERM_MODE_SLOTS ? objectOf(&s_mapHandle[slot]) : nullptr;
}
PropRecord* termMapMarker(i32 slot) {
    return slot >= 0 && slot < TERM_MODE_SLOTS ? objectOf(&s_markerHandle[slot]) : nullptr;
}

// Takes a point in map space and tests it against the part boxes of the current slot's map. Faces
// count as inside, and where boxes overlap the lower index wins. Gives -1 when no box holds the
// point.
i32 termMapLocationAt(const f32 point[3]) {
    PropRecord* map = currentMap();
    for (i32 i = 0; s_desc && i < s_desc->locationCount; ++i) {
        const ModelPart* part = partOf(map, locationRow(i)->part);
        if (!part) continue;
        bool inside = true;
        for (i32 k = 0; k < 3; ++k)
            if (std::fabs(point[k] - part->centre[k]) > part->halfExtents[k]) inside = false;
        if (inside) return i;
    }
    return -1;
}

void termMapSelect(i32 index) {
    TermMapState* m = termMapState();
    const TermMapLocation* row = locationRow(index);
    if (!m || !row) return;
    m->location = index;
    // Moves the target alone; termMapUpdate brings the focus over to it, so the view glides
    // instead of jumping.
    focusOf(index, m->target);
    m->neighbourCount = 0;
    for (i32 i = 0; i < s_desc->locationCount && m->neighbourCount < TERM_MAP_NEIGHBOURS; ++i) {
        const TermMapLocation* n = locationRow(i);
        // Neighbours are named by bits: this row's mask is tested against the bit of each other
        // row. Matches beyond TERM_MAP_NEIGHBOURS are dropped in table order.
        if (!(row->neighbours & n->bit)) continue;
        TermMapNeighbour& e = m->neighbours[m->neighbourCount];
        // The entry is counted at the end of the loop body, so a location without a model part
        // leaves it free for the next match.
        if (!focusOf(i, e.focus)) continue;
        // Shifts the neighbour by how far its offset differs from this row's. Offsets of 10 and 4
        // on an axis move it by 6 times TERM_MAP_SCALE.
        for (i32 k = 0; k < 3; ++k) e.focus[k] += (n->offset[k] - row->offset[k]) * TERM_MAP_SCALE;
        e.location = i;
        e.x = e.y = -1.0e6f;
        ++m->neighbourCount;
    }
}

u32 termMapShow(PropRecord* object) {
    if (!s_desc || !object) return 0;
    // The clock flag doubles as the slot index.
    const i32 slot = static_cast<i32>(termIsUiClock());
    const f32 point[3] = {(object->position[0] + object->centreOffset[0]) * TERM_MAP_SCALE,
                          (object->position[1] + object->centreOffset[1]) * TERM_MAP_SCALE,
                          (object->position[2] + object->centreOffset[2]) * TERM_MAP_SCALE};
    // The lookup below reads the map of the current slot, so the slot is selected first. Looking
    // up before opening also means that an object outside the map leaves the screen as it was.
    termModeSelect(slot);
    const i32 location = termMapLocationAt(point);
    if (location < 0) return 0;
    if (!termModeOpen(&g_termMapMode, slot)) return 0;
    termModeSelect(slot);
    if (PropRecord* marker = termMapMarker(slot))
        for (i32 k = 0; k < 3; ++k) marker->position[k] = point[k];
    // Has to follow termModeOpen, which wipes the slot state and with it any location chosen
    // earlier.
    termMapSelect(location);
    return 1;
}

void termMapOpen(TerminalState* state) {
    TermMapState* m = termMapState();
    if (!m) return;
    if (state) state->cursorX = state->cursorY = 128.0f;
    m->cooldown = 10;
    // With easing at 1 the first update puts the focus straight on the target. After that it drops
    // to 0.01 for a slow glide.
    m->easing = 1.0f;
    m->height = 1.26f;
    m->heading = (s_desc ? s_desc->baseHeading : 0.0f) + 190.0f;
    m->input = 2;
    m->choice = 2;
    // Holds drawing back until an update with ticks has placed the focus.
    m->ready = 0;
    pdaSetFeature(1);  // the device's locate icon works from now on
}

void termMapUpdate(TerminalState* state, i32, i32 ticks) {
    TermMapState* m = termMapState();
    if (!m || !s_desc) return;
    const f32 sx = ctrlAxis(0, 1), sy = ctrlAxis(0, 2);
    // browse compares screen positions, so the view and the neighbours are brought up to date
    // before the stick is read. The view is built again at the end, once focus and height have
    // moved.
    rebuildView(m);
    placeNeighbours(m);
    if (ctrlButtonsPressed(0) & JOY_MAP_MENU) {
        // The first press opens the menu with the present mode preselected, and the second applies
        // the choice. Input 0 therefore means menu open, 1 rotate and 2 browse.
        if (m->input != 0) m->choice = m->input, m->input = 0;
        else m->input = m->choice;
        m->cooldown = 20;
    } else if (m->input == 0) {
        if (stickPush(m, sx, sy, ticks)) {
            // Any push that is not upwards counts as down, even a sideways one. The list does not
            // wrap, and a push past its end sets no cooldown.
            const i32 next = m->choice + (sy < 0.0f ? -1 : 1);
            if (next >= 1 && next <= 2) {
                m->choice = next;
                m->cooldown = 20;
            }
        }
    } else if (m->input == 1) {
        m->height += sy * 0.02f;
        m->heading -= sx;
    } else if (stickPush(m, sx, sy, ticks)) {
        browse(m, sx, sy);
    }
    idleHint(m, sx, sy, ticks);
    PropRecord* map = currentMap();
    const f32 low = mapTop(map) + 0.06f;
    m->height = m->height < low ? low : (m->height > 2.4f ? 2.4f : m->height);

    // The counter wraps at 256, a multiple of the 32 tick blink, so the blinking runs on evenly.
    m->ticks = static_cast<u8>(m->ticks + ticks);
    // One blend per tick keeps the glide the same however the ticks are split over frames. At 0.01
    // the remaining distance halves in about 69 ticks.
    for (i32 t = 0; t < ticks; ++t)
        for (i32 k = 0; k < 3; ++k) m->focus[k] = m->focus[k] * (1.0f - m->easing) + m->target[k] * m->easing;
    if (ticks > 0) {
        m->easing = 0.01f;
        m->ready = 1;
    }

    if (state) state->cursorX = state->cursorY = 128.0f;
    if (map) map->frameFlags |= PROP_FRAME_KEEP_ACTIVE_MAP;
    const TermMapLocation* row = locationRow(m->location);
    // Called on each update, not just on a change, with 1 while the menu is open.
    if (s_desc->callback && row) s_desc->callback.get()(row->name, m->input == 0 ? 1u : 0u);

    m->panel += static_cast<f32>(row && row->description ? ticks : -ticks);
    m->panel = m->panel < 0.0f ? 0.0f : (m->panel > 16.0f ? 16.0f : m->panel);
    // A full swell of the marker takes about 63 ticks. Wrapping at a whole turn keeps the angle
    // small without a visible jump.
    m->pulse += static_cast<f32>(ticks) * 0.1f;
    while (m->pulse >= 2.0f * PI) m->pulse -= 2.0f * PI;
    rebuildView(m);
}

void termMapDraw(TerminalState* state) {
    TermMapState* m = termMapState();
    if (!m || !s_desc || !m->ready) return;
    const i32 slot = termModeCurrentSlot();
    termDrawZoneFrame(state, 8, 20, 248, 248, s_desc->frameTitle, -1.0f);
    const i32 font = textSetFont(29);
    termFillRect(8.0f, 20.0f, 248.0f, 248.0f, s_desc->backgroundColour);
    rebuildView(m);
    drawModel(m, termMapObject(slot), termMapMarker(slot));
    drawCompass(m);
    textSetFont(28);
    const TermMapLocation* row = locationRow(m->location);
    if (row) textDrawShadowed(12.0f, 24.0f, textGet(row->name), 0x78782800u, 0xFF);
    if (m->panel > 0.0f && s_desc->infoSprite >= 0) {
        const u32 g = (m->ticks & 0x10) ? 0x64u : 0x80u;
        termDrawSpriteColour(230.0f, 230.0f, s_desc->infoSprite, g << 24 | g << 16 | g << 8 | 0x80u, 16.0f);
    }
    if (m->hint && m->hintAlpha > 0) {
        char text[256];
        // While the menu is open input is 0, so the hint names the highlighted choice instead.
        textFormat(text, sizeof text, textGet(m->hint), "s", textGet(modeName(m->input ? m->input : m->choice)));
        textDrawShadowed(12.0f, 245.0f - textLineHeight(), text, termGetTextColour(), static_cast<u32>(m->hintAlpha));
    }
    if (m->input == 0) drawMenu(state, m);
    textSetFont(font);
    termResetScissor();
}

void termMapPreload(const void* descriptor) {
    // The descriptor is kept by pointer, so it has to stay in memory for as long as the viewer is
    // used.
    s_desc = static_cast<const TermMapDesc*>(descriptor);
    if (!s_desc) return;
    propPreloadDef(s_desc->mapDefinition);
    propPreloadDef(s_desc->markerDefinition);
    if (s_desc->compassSprite >= 0) guiLoadSprite(s_desc->compassSprite);
    if (s_desc->infoSprite >= 0) guiLoadSprite(s_desc->infoSprite);
}

void termMapReset(const void* descriptor) {
    s_desc = static_cast<const TermMapDesc*>(descriptor);
    for (i32 s = 0; s < TERM_MODE_SLOTS; ++s) s_mapHandle[s] = s_markerHandle[s] = 0;
    lightRig();
    // When a save is about to be restored, termMapSave makes the objects, because it alone knows
    // the handles they must have.
    if (!s_desc || saveCanRestore(1)) return;
    makeObjects(nullptr, nullptr);
}

void termMapSave(SaveContext* ctx) {
    if (!ctx) return;
    u32 maps[TERM_MODE_SLOTS], markers[TERM_MODE_SLOTS];
    // The save fields work on copies. On a load they receive the saved handles while the live ones
    // still lead to the present objects, which have to be freed first.
    for (i32 s = 0; s < TERM_MODE_SLOTS; ++s) maps[s] = s_mapHandle[s], markers[s] = s_markerHandle[s];
    for (i32 s = 0; s < TERM_MODE_SLOTS; ++s) {
        saveField(ctx, &maps[s]);
        saveField(ctx, &markers[s]);
    }
    // Mode 0 is the loading direction; in the others the fields have been passed on and the
    // objects stay as they are.
    if (ctx->mode != 0 || !s_desc) return;
    // The objects are made again under their saved handles.
    for (i32 s = 0; s < TERM_MODE_SLOTS; ++s) {
        // The old props go before the new ones are made, so a saved handle that equals a live one
        // is free to be taken again.
        if (PropRecord* p = objectOf(&s_mapHandle[s])) propFree(p);
        if (PropRecord* p = objectOf(&s_markerHandle[s])) propFree(p);
    }
    makeObjects(maps, markers);
}
