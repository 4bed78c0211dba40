// The object record: creation with a model instance, the callback slots and the restart.
#include "model/obinstance_fixture.h"

#include "model/obinstance.h"
#include "props/prop.h"

#include <cstring>

namespace {

class Props : public ObInstanceFixture {
protected:
    void SetUp() override {
        ObInstanceFixture::SetUp();
        propReset();
    }
};

void callbackA(PropRecord*, i32) {}

TEST_F(Props, DefinitionWithAModelGivesThePropItsInstance) {
    ModelHeader* model = makeModel(1);
    propDefSetModel(100, model);
    const f32 at[3] = {1, 2, 3};
    PropRecord* p = propCreate(100, at, nullptr, 0, 0);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->model);
    EXPECT_EQ(p->model.get(), p->baseModel.get());
    EXPECT_EQ(p->model->owner.get(), p);
    EXPECT_EQ(p->model->model.get(), model);
    EXPECT_EQ(p->def, 100);
    EXPECT_EQ(p->position[2], 3.0f);
    EXPECT_EQ(p->heldWeapon, -1);
    EXPECT_EQ(p->loopSound, -1);
    // a definition without a model makes an object without an instance, and no log noise
    PropRecord* q = propCreate(101, at, nullptr, 0, 0);
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(q->model);
    EXPECT_EQ(obInstanceUsedCount(), 1);
    // a room object keeps its type so its instance is not marked resolved
    PropRecord* room = propCreateOfType(PROP_TYPE_ROOM, 100, at, nullptr, nullptr, 0, 0);
    ASSERT_TRUE(room && room->model);
    EXPECT_EQ(room->type, PROP_TYPE_ROOM);
    EXPECT_EQ(model->flags & OB_FLAG_TEXTURES_RESOLVED, OB_FLAG_TEXTURES_RESOLVED);  // from p
}

TEST_F(Props, CallbackSlotsAndRestart) {
    PropRecord* p = propCreate(5, nullptr, nullptr, 0, 0);
    propSetCallback(p, 2, callbackA);
    EXPECT_EQ(propGetCallback(p, 2), &callbackA);
    EXPECT_EQ(reinterpret_cast<const u8*>(&p->callbacks[2]) - reinterpret_cast<const u8*>(p), 424);
    propSetCallback(p, 19, callbackA);   // outside the 19 slots: nothing
    propSetCallback(p, -1, callbackA);
    EXPECT_EQ(propGetCallback(p, 19), nullptr);
    propSetCallback(p, 2, nullptr);
    EXPECT_EQ(propGetCallback(p, 2), nullptr);
    const u32 handle = p->handle;
    EXPECT_EQ(propFindByHandle(handle), p);
    propRestart();
    EXPECT_EQ(propGetCount(), 0);
    EXPECT_EQ(propFindByHandle(handle), nullptr);
}

// The definition rows of a level hold its models and skeleton records: a new level starts
// from static rows, a restart keeps them.
TEST_F(Props, NewLevelForgetsTheDefinitionsModelsRestartKeepsThem) {
    ModelHeader* model = makeModel(1);
    propDefSetModel(7, model);
    propGetDef(7)->skeleton = reinterpret_cast<SkeletonRecord*>(model);
    propRestart();
    EXPECT_EQ(propDefGetModel(7), model);
    propReset();
    EXPECT_EQ(propDefGetModel(7), nullptr);
    EXPECT_FALSE(propGetDef(7)->skeleton);
    EXPECT_EQ(propGetDef(7)->animation, PROPDEF_STATIC);
}

}  // namespace
