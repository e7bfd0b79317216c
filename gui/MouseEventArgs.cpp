/*
 * Derives a mouse event from a new sample and the event before it. The constructor takes the
 * differences in position and buttons, classifies them into a kind, and compares that kind with
 * the previous one to find where a drag starts or ends. Events must therefore be built in the
 * order of their samples, each from its direct predecessor.
 */
#include "gui/MouseEventArgs.h"

int32_t ClassifyMouseEvent(bool left, bool right, bool middle, bool leftChanged, bool rightChanged,
                           bool middleChanged) {
    if (left) {
        // Holding the left button alone, nothing else changing, is a drag even without movement.
        return !leftChanged && !right && !rightChanged && !middle && !middleChanged ? MouseLeftDrag : MouseMoveOrPress;
    }
    // A release is a click only while the other two buttons are up and unchanged.
    if (leftChanged && !right && !rightChanged && !middle && !middleChanged)
        return MouseLeftClick;
    // From here on the left button is known to be up, and a changed button that is not held has
    // just been released.
    if (!leftChanged && !right && rightChanged && !middle && !middleChanged)
        return MouseRightClick;
    if (!leftChanged && !right && !rightChanged && !middle && middleChanged)
        return MouseMiddleClick;
    if (!leftChanged && right && !rightChanged && !middle && !middleChanged)
        return MouseRightDrag;
    if (!leftChanged && !right && !rightChanged && middle && !middleChanged)
        return MouseMiddleDrag;
    // Reached by plain moves, by right or middle presses, and by mixed button states.
    return MouseMoveOrPress;
}

MouseEventArgs::MouseEventArgs(const MouseEventArgs& previous, const MouseSample& sample)
    : x(sample.x), y(sample.y), dx(sample.x - previous.x), dy(sample.y - previous.y), left(sample.left),
      right(sample.right), middle(sample.middle), leftChanged(sample.left != previous.left),
      rightChanged(sample.right != previous.right), middleChanged(sample.middle != previous.middle),
      wheel(sample.wheel), previousKind(previous.kind), modifiers(sample.modifiers) {
    kind = ClassifyMouseEvent(left, right, middle, leftChanged, rightChanged, middleChanged);
    // The range test relies on the three drag kinds being consecutive. A press has kind 0, the
    // next sample with the button held has kind 4 and starts the drag, and a further kind 4 does
    // not start it again.
    dragStart = kind >= MouseLeftDrag && kind <= MouseMiddleDrag && kind != previous.kind;
    dragEnd = (kind == MouseLeftClick && previous.kind == MouseLeftDrag) ||
              (kind == MouseRightClick && previous.kind == MouseRightDrag) ||
              (kind == MouseMiddleClick && previous.kind == MouseMiddleDrag);
}
