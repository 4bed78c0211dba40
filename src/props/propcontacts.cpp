#include "props/propcontacts.h"

// Stand-ins until objects offer their collision boxes to moving bodies: no contact.
i32 propContactsSphere(PropRecord*, const Vector3*, f32, i32, PropRecord*, MotionContactList*) { return 0; }
i32 propContactsBox(PropRecord*, const Vector3*, const Vector3*, const Matrix4*, i32, PropRecord*,
                    MotionContactList*) {
    return 0;
}
i32 propContactsCapsule(PropRecord*, const Vector3*, const CapsuleDims*, const Matrix4*, i32, PropRecord*,
                        MotionContactList*) {
    return 0;
}
