/*
 * Builds the front end's style sets 0 to 4 and shows the menu texture on the model of a world
 * object. frontendMenuStylesCreate makes that object, keeps its pointer in a level-memory cell and
 * hangs it, with two callbacks, on layouts 0 to 3. menuSceneDraw gets the object back from the
 * widget's layout style, while the hide and draw-end functions reach it through the cell. The
 * default styles must exist first, because the definitions copy from record -1.
 */
#include "frontend/menuscene.h"

#include "core/mem.h"
#include "core/view.h"
#include "frontend/frontend.h"
#include "frontend/menustyle.h"
#include "frontend/widget.h"
#include "model/ob.h"
#include "model/obdraw.h"
#include "model/obinstance.h"
#include "platform/win32_dl.h"
#include "props/prop.h"

Ptr32<PropRecord>* g_frontendSceneCell;

namespace {

void scissorViewport() {
    const Viewport* v = g_viewCurrent;
    dlSetScissor(v->x0, v->y0, v->x1, v->y1);
}

// The scene object and both hooks, on the layout style being defined.
void sceneHooks(PropRecord* object) {
    // These setters act on the layout being defined, so menuStyleDefineLayout must come first.
    menuStyleSetModelHook(object, 0);
    menuStyleSetBackground(menuBackgroundFill);
    menuStyleSetTextureQuad(menuSceneDraw);
}

}  // namespace

PropRecord* frontendSceneObject() { return g_frontendSceneCell ? g_frontendSceneCell->get() : nullptr; }

void frontendSceneObjectPreload() { propPreloadDef(FRONTEND_SCENE_OBJECT_DEF); }

void frontendMenuStylesCreate() {
    g_frontendSceneCell = static_cast<Ptr32<PropRecord>*>(memAlloc(sizeof(Ptr32<PropRecord>), MEM_LEVEL));
    const f32 origin[3] = {0.0f, 0.0f, 0.0f}, rotation[3] = {0.0f, 0.0f, 0.0f};
    PropRecord* object = propCreate(FRONTEND_SCENE_OBJECT_DEF, origin, rotation, 0, 0);
    *g_frontendSceneCell = object;

    menuStyleDefineLayout(0, MENU_STYLE_DEFAULT);
    menuStyleSetFlags(0x850);
    menuStyleSetMargins(1.5f, 1.5f);
    menuStyleSetSpacer(2.0f, 0.0f);
    menuStyleSetCorners(0.0f, 0.0f);
    menuStyleSetTimes(0.2f, 0.2f, 0.2f, 1.0f);
    menuStyleSetFonts(22, 24, 25);
    menuStyleSetScrolling(0.2f, 0.9f, 0.9f, 0.0f, 0.0f);
    sceneHooks(object);
    // Layouts 1 and 2 copy the values of layout 0 under their own ids.
    for (i32 id : {1, 2}) {
        menuStyleDefineLayout(id, 0);
        sceneHooks(object);
    }
    menuStyleDefineLayout(3, 0);
    // This is 0x850 without bit 0x10, so the second select key slot does not activate items here.
    menuStyleSetFlags(0x840);
    sceneHooks(object);

    // No panel fill: the backdrop shows through.
    menuStyleDefineColours(0, MENU_STYLE_DEFAULT);
    for (i32 n : {2, 3, 4}) menuStyleSetWidgetColour(n, 0);

    // Set n uses layout n at all eight levels, with the default colours.
    for (i32 id = 0; id < 4; ++id) {
        menuStyleDefineSet(id, MENU_STYLE_DEFAULT);
        menuStyleSetLayoutId(-1, id);
        menuStyleSetColourId(-1, MENU_STYLE_DEFAULT);
    }
    // Set 4 pairs layout 0 with colour set 0, the one without a panel fill.
    menuStyleDefineSet(4, MENU_STYLE_DEFAULT);
    menuStyleSetLayoutId(-1, 0);
    menuStyleSetColourId(-1, 0);
    menuStyleEndDefinitions();
}

// The bit stays set until frontendSceneObjectDrawEnd clears it.
void frontendSceneObjectHide() {
    if (PropRecord* o = frontendSceneObject()) o->frameFlags |= FRONTEND_SCENE_HIDDEN;
}

void frontendSceneObjectDrawEnd() {
    const i32 depth = dlSetDepthMode(4);
    const i32 blend = dlSetBlendMode(1);
    scissorViewport();
    if (PropRecord* o = frontendSceneObject()) o->frameFlags &= ~FRONTEND_SCENE_HIDDEN;
    dlSetBlendMode(blend);
    dlSetDepthMode(depth);
}

void menuBackgroundFill(Widget* w) { menuStyleDefaultBackground(w); }

// The scene object's model shows the menu texture. Without the object or its model the
// texture is shown flat over the viewport, so that the menus never go missing.
void menuSceneDraw(Widget* w, const f32*, const f32*, u32) {
    // A null widget leaves the object null too, which leads to the flat path with
    // widgetRenderTexture.
    const MenuLayoutStyle* ls = w ? w->layoutStyle.get() : nullptr;
    PropRecord* object = ls ? static_cast<PropRecord*>(ls->modelHook.get()) : nullptr;
    const i32 depth = dlSetDepthMode(2);
    const i32 blend = dlSetBlendMode(1);
    scissorViewport();
    if (object && object->model) {
        // The model's first material shows the panel's render texture this frame.
        if (ModelMaterial* rows = obCopyInstanceMaterials(object->model.get())) {
            rows[0].flags |= OB_MAT_TEXTURE_INDEX;
            rows[0].stage[0] = w ? w->renderTexture : widgetRenderTexture;
        }
        propPrepareDraw(object);
        obDrawInstance(object->model, 0, 0, 0);
    } else {
        // The far edges get 1 added: x0 = 0 and x1 = 639 give a quad 640 wide.
        const Viewport* v = g_viewCurrent;
        dlSetTexture(w ? w->renderTexture : widgetRenderTexture);
        dlDrawVavRectF(static_cast<f32>(v->x0), static_cast<f32>(v->y0), static_cast<f32>(v->x1 + 1),
                       static_cast<f32>(v->y1 + 1), 0, 0, WIDGET_TEXTURE_SIZE * 16, WIDGET_TEXTURE_LAYOUT_HEIGHT * 16,
                       FRONTEND_PRESENT_COLOUR);
    }
    dlSetBlendMode(blend);
    dlSetDepthMode(depth);
}
